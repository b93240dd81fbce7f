// Finishing steps run on the colour LUT when a classic table set's chain ends:
// ink scale, option-byte ink clear, black level table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tableset_classic/classic_table_set.h"

namespace dotgen {

inline constexpr intptr_t kKeyInkScale = 0x300;  // value: uint32 scale, 1024 = 1.0
inline constexpr int32_t kInkScaleOne = 1024;
inline constexpr uint8_t kClearableInk = 10;

int32_t FinishInkScale(ClassicTableSet& set);
int32_t ClearInkTen(ClassicTableSet& set);
int32_t FinishLevelTable(ClassicTableSet& set);

// Scales a three-input LUT, its level table and grey values by scale / 1024.
int32_t InkScaleApply(uint8_t* lut, size_t lutBytes, int32_t selector, uint8_t* levels,
                      int32_t levelCount, uint16_t* greyValues, size_t greyCount,
                      int32_t greyForm, uint32_t scale, int32_t balance255, int32_t balance0);

// Level map for the ink scale: 256 words from the black balance pair.
int32_t InkScaleMap(uint32_t* map, uint32_t scale, int32_t balance255, int32_t balance0);

}  // namespace dotgen
