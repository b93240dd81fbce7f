// Output colour order: how many ink planes a call writes and which ink each is.
#pragma once

#include <cstdint>

#include "dotgen/dotgen.h"

namespace dotgen {

inline constexpr int32_t kColourOrderRows = 24;
inline constexpr int32_t kColourOrderSlots = 20;

struct ColourOrderRow {
  int32_t count;
  int32_t codes[kColourOrderSlots];
};

// The constant table; row 11 is never read (row 3 serves it).
extern const ColourOrderRow kColourOrder[kColourOrderRows];

// Plane count of an ink-set row; 0 outside 0..23; row 11 counts as row 3.
int32_t OutColorNum(int32_t inkSetRow);

// Writes the row's codes as words; -1 when the row has no planes or capacity < count.
int32_t ColorOrderWords(int32_t* words, int32_t capacity, int32_t inkSetRow);

// Ink-set number of the ID-table row selected for these settings, or 0.
int32_t OutColorInkSet(const TableSetParams& tableSetA, const EngineParams& engine,
                       const void* dataModule);

// The byte form for the host: code 0 becomes the selected row's ink-set number.
int32_t OutColorOrder(uint8_t* order, int32_t capacity, int32_t version,
                      const HtInitParams* params);

}  // namespace dotgen
