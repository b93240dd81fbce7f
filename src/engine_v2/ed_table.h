// The error-diffusion threshold table: 256 thresholds indexed by a block's level sum
// >> 6, interpolated through breakpoints chosen by the aspect code and bits per dot.
#pragma once

#include <cstdint>

namespace dotgen {

inline constexpr int32_t kEdTableEntries = 256;

// Fills table[0..255] for aspectCode 0 to 3 (bitsPerDot picks between the two sets of
// aspect code 1). Returns false, leaving the table untouched, for an aspect code outside
// 0 to 3.
bool BuildEdTable(int32_t aspectCode, int32_t bitsPerDot, int32_t table[kEdTableEntries]);

}  // namespace dotgen
