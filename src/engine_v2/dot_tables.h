// Engine V2's dot tables: the readers of the stored versions 3, 4 and 5, the slot
// settings that follow them, and the choice of the triples the kernels use.
#pragma once

#include <cstdint>
#include <span>

#include "kernels/kernel_types.h"

namespace dotgen {

inline constexpr int32_t kV2Slots = 10;        // channel slots, by ink code
inline constexpr int32_t kV2DotEntries = 512;  // dot triples per slot
inline constexpr int32_t kV2CurveLevels = 256;
inline constexpr int32_t kV2FullDot = 4080;

// Channel slot of an ink code; -1 for a code without one.
int32_t V2SlotOfInk(int32_t inkCode);

// What a dot table gives the engine, before any curve is applied.
struct V2DotTable {
  ToneTriple rawDots[kV2Slots][kV2DotEntries];  // 0..4080
  int32_t slotScales[kV2Slots][3];              // ink of one dot of each size
  int32_t dotCode[kV2Slots];                    // number of dot sizes in use
  int32_t edgeMode;
  int32_t ownShift[kV2Slots];  // shift code of the slot's own curve, 0..8
  uint16_t ownCurves[kV2Slots][kV2CurveLevels];
  int32_t ownCurvePresent[kV2Slots];
  int32_t curveFlag;  // 1 when any slot has an own curve
};

// The engine settings a dot table is read against.
struct V2DotSettings {
  int32_t channelCount;  // 8 or 10
  int32_t bitsPerDot;
  int32_t halftoneMethod;
};

// Reads a stored dot table (versions 3, 4, 5) into `out` (which it clears first) and
// applies the slot settings. HT_ERR_MODE for any format or content fault, HT_ERR_PARAM for a
// bitsPerDot other than 1 or 2.
int32_t V2ReadDotTable(std::span<const uint8_t> data, const V2DotSettings& settings,
                       V2DotTable* out);

// Version-5 stretch of one slot's 256 triples of q dot sizes to 512 entries.
void V2StretchDots(const ToneTriple in[256], int32_t q, ToneTriple out[kV2DotEntries]);

// Converts a version-3/4 stored value to the 4080 scale by scale form f and exponent e;
// false when the value lies above the form's full scale or the scale is not served.
bool V2ConvertStoredValue(uint32_t value, int32_t form, int32_t exponent, int32_t* out);

// The slot curves: with curveMode 2 the supplied curves (composed with the table's own
// when it has them), else the own curves when the table has them. False when there
// are no slot curves.
bool V2BuildSlotCurves(const V2DotTable& table, int32_t curveMode,
                       const int32_t supplied[kV2Slots][kV2CurveLevels],
                       int32_t slotCurves[kV2Slots][kV2CurveLevels]);

// rawDots of every slot passed through its slot curve.
void V2ApplySlotCurves(const V2DotTable& table, const int32_t slotCurves[kV2Slots][kV2CurveLevels],
                       ToneTriple curvedDots[kV2Slots][kV2DotEntries]);

}  // namespace dotgen
