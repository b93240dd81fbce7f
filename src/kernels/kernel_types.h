// Types that the kernels of both engines share: the dot thresholds of one level, one
// horizontal segment of a call, and the number of channel slots a kernel serves.
#pragma once

#include <cstdint>

namespace dotgen {

inline constexpr int32_t kKernelSlots = 10;  // channel slots (output channels) at most

// Dot thresholds of one level: small, medium, large.
struct ToneTriple {
  int32_t small;
  int32_t medium;
  int32_t large;
};

// One horizontal segment of a call: [startX, endX), its length and whether it is flat.
struct HSegment {
  int32_t startX;
  int32_t endX;
  int32_t length;
  int32_t flat;
};

}  // namespace dotgen
