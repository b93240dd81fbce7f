// Level pre-pass of the Engine V1 kernels: one level word per 2x2 block and slot, and
// the detail mask, from separated-ink or four-colorant input.
#pragma once

#include <cstdint>

#include "engine_v1/v1_work.h"
#include "kernels/simd_x86.h"

namespace dotgen {

// Separated inks (input kinds 9, 12, 13), from pixel 0 of the call's source rows.
// HT_ERR_MODE when startX is not 0 or count is odd, before anything is written.
int32_t SeparatedLevels(V1Work& work);

// Four colorants through the colour look-up table, from startX on (the kernel's start after
// the lone first pixel). lead is 1 when that pixel was taken: the pass then still makes the
// blocks of `count` pixels but reads only the count - 1 input pixels that remain, and a
// block with no pixel left gets level 0. lutVariant 1 selects the four-node flat form.
int32_t ColourLevels(V1Work& work, int32_t patternIndex, int32_t startX, int32_t lead,
                     const uint8_t* row0, const uint8_t* row1, const uint32_t bitMask[33]);

// Levels of the lone first pixel: pixel 0 of each row through the look-up table, two nodes
// at grid offsets off1 and off2 averaged with rounding bit rbit. Per slot: row 0 left,
// row 0 right, row 1 left, row 1 right.
void FirstPixelLevels(const V1Work& work, const uint8_t* row0, const uint8_t* row1, int32_t off1,
                      int32_t off2, int32_t rbit, int32_t levels[kV1Slots][4]);


#if DOTGEN_KERNELS_X86
// SeparatedLevels; eight-ink input at full resolution is regrouped a vector at a time, every
// other input goes to the plain form.
int32_t SeparatedLevelsSse41(V1Work& work);
int32_t SeparatedLevelsAvx2(V1Work& work);

// ColourLevels with the flat-block test, the node indices and the level stores in vectors.
int32_t ColourLevelsSse41(V1Work& work, int32_t patternIndex, int32_t startX, int32_t lead,
                          const uint8_t* row0, const uint8_t* row1, const uint32_t bitMask[33]);
#endif

}  // namespace dotgen
