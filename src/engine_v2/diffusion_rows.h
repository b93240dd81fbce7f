// Error-diffusion row routines of Engine V2: one call's span of a channel, block by
// block through the clipped segments, with the output words, the tail of the span and the
// carries left in the channel's error row.
#pragma once

#include <cstdint>

#include "engine_v2/kernels.h"

namespace dotgen {

// What a diffusion row routine takes beyond the threshold routines' V2Row.
struct V2DiffusionRow {
  int32_t* errorRow;       // the channel's error row at page column 0
  const int32_t* edTable;  // 256 thresholds
  uint32_t seed;           // the routine call's one generator draw
};

// Diffusion 1-A, reference form: one bit, gray words through lut (256 levels, the first
// half of oneBitLut).
void V2Diffusion1A(const V2Row& row, const V2DiffusionRow& diff, const int32_t* lut,
                   const uint32_t* grayWords, const uint32_t pixelMask[33]);

// Diffusion 1-B, reference form: as 1-A with the bands of the second family.
void V2Diffusion1B(const V2Row& row, const V2DiffusionRow& diff, const int32_t* lut,
                   const uint32_t* grayWords, const uint32_t pixelMask[33]);

}  // namespace dotgen
