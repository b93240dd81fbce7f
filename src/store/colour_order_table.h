// The colour order table: the ink codes of the output planes of each ink-set row.
// Ink codes are the numbering the data module's colour tables use for their planes.
#pragma once

#include <cstdint>

namespace dotgen {

inline constexpr int32_t kColourOrderRows = 24;
inline constexpr int32_t kColourOrderSlots = 20;

struct ColourOrderRow {
  int32_t count;
  int32_t codes[kColourOrderSlots];
};

// The constant table as stored; row 11 is never read (row 3 serves it).
extern const ColourOrderRow kColourOrder[kColourOrderRows];

// Plane count of an ink-set row; 0 outside 0..23; row 11 counts as row 3.
int32_t OutColorNum(int32_t inkSetRow);

// Writes the row's codes as words; -1 when the row has no planes or capacity < count.
int32_t ColorOrderWords(int32_t* words, int32_t capacity, int32_t inkSetRow);

}  // namespace dotgen
