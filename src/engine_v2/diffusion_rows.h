// Error-diffusion row routines of Engine V2 at one bit per dot: one call's span of a
// channel, block by block through the clipped segments, with the output words, the tail
// of the span and the carries left in the channel's error row.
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

// Where a one-bit diffusion takes the levels of its blocks from. Gray input: the shared
// gray words through lut, the slot's oneBitLut (the two-size members also read its second
// half at lut + 256). 16-bit input: the channel's pair words through the zone's wideLevels
// table (null: every level is 0), the third word of a triple for one size, the first
// (small plus medium) to diffuse and the second (medium) to screen for two sizes.
struct V2OneBitLevels {
  const int32_t* lut;
  const uint32_t* grayWords;
  const ToneTriple* wide;
  const int32_t* pairWords;
};

// The one-bit diffusion members, reference forms. 1-A serves aspect code 0, 1-B aspect
// code 1; the W forms take 16-bit input; the two-size forms place the medium dots by the
// screen (the row's matrix and screen index) before they diffuse.
void V2Diffusion1A(const V2Row& row, const V2DiffusionRow& diff, const V2OneBitLevels& levels,
                   const uint32_t pixelMask[33]);
void V2Diffusion1B(const V2Row& row, const V2DiffusionRow& diff, const V2OneBitLevels& levels,
                   const uint32_t pixelMask[33]);
void V2Diffusion1ATwoSize(const V2Row& row, const V2DiffusionRow& diff,
                          const V2OneBitLevels& levels, const uint32_t pixelMask[33]);
void V2Diffusion1BTwoSize(const V2Row& row, const V2DiffusionRow& diff,
                          const V2OneBitLevels& levels, const uint32_t pixelMask[33]);
void V2DiffusionW1A(const V2Row& row, const V2DiffusionRow& diff, const V2OneBitLevels& levels,
                    const uint32_t pixelMask[33]);
void V2DiffusionW1B(const V2Row& row, const V2DiffusionRow& diff, const V2OneBitLevels& levels,
                    const uint32_t pixelMask[33]);
void V2DiffusionW1ATwoSize(const V2Row& row, const V2DiffusionRow& diff,
                           const V2OneBitLevels& levels, const uint32_t pixelMask[33]);
void V2DiffusionW1BTwoSize(const V2Row& row, const V2DiffusionRow& diff,
                           const V2OneBitLevels& levels, const uint32_t pixelMask[33]);

}  // namespace dotgen
