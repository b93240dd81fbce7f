// Engine V2's parsed ink response: how an averaged tone value becomes a correction
// value for each ink and dot size, either by a table of one value per tone level
// (form 0) or by a line through two points (form 1).
#pragma once

#include <cstdint>

namespace dotgen {

inline constexpr int32_t kInkResponseInks = 32;     // ink records held
inline constexpr int32_t kInkResponseSizes = 3;     // dot sizes per ink record
inline constexpr int32_t kInkResponseLevels = 256;  // tone levels of a level table
inline constexpr int32_t kInkResponseShape = 15;    // offset or point words per record
inline constexpr int32_t kInkResponsePoints = 4;    // x0, y0, x1, y1 of one dot size

// One ink's response. `shape` holds the stored offsets of the level tables (form 0,
// word k for dot size k) or the four points of each dot size (form 1, words 4k to
// 4k + 3 for dot size k).
struct InkResponseRecord {
  int32_t inkCode;  // -1 when the record is not in use
  int32_t shape[kInkResponseShape];
  int32_t levels[kInkResponseSizes][kInkResponseLevels];  // form 0
};

struct InkResponse {
  int32_t version;
  int32_t firstLevel;
  int32_t lastLevel;
  int32_t valueKind;
  int32_t inkCount;
  int32_t sizeCount;
  int32_t widthCode;
  int32_t form;
  int32_t correction[kInkResponseSizes];  // the channel in hand, 128 = no change
  InkResponseRecord inks[kInkResponseInks];
};

static_assert(sizeof(InkResponseRecord) == 784 * sizeof(int32_t));

}  // namespace dotgen
