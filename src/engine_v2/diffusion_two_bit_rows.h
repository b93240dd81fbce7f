// Error-diffusion row routines of Engine V2 at two bits per dot: per block the screen
// places the large dots, a first diffusion stage the medium dots from the medium-or-large
// amounts, a second stage the small dots from the amounts of any ink, each stage with its
// own error row, carries and history, and both drawing on one noise sequence.
#pragma once

#include <cstdint>

#include "engine_v2/kernels.h"

namespace dotgen {

// What a two-bit diffusion routine takes beyond V2Row.
struct V2TwoBitDiffusionRow {
  int32_t* mediumRow;      // the first stage's error row (buffer row 2c) at page column 0
  int32_t* smallRow;       // the second stage's error row (buffer row 2c + 1)
  const int32_t* edTable;  // 256 thresholds
  uint32_t seed;           // the routine call's one generator draw
};

// Where the level triples {any, mediumOrLarge, large} of a block come from. Gray input:
// the gray words through the slot's level tables, the segment's table of `zone` (table 0
// outside segments 2 and 3). 16-bit input: the channel's pair words through the zone's
// wideLevels table (null: every level is 0).
struct V2TwoBitLevels {
  const ToneTriple (*set)[256];
  int32_t zone;
  const uint32_t* grayWords;
  const ToneTriple* wide;
  const int32_t* pairWords;
};

// The two-bit diffusion members, reference forms: 2-A (aspect codes 0 and 3) with the
// blocks of 1-A, 2-B (aspect code 1) with the blocks of 1-B, 2-C (aspect code 2) with
// block C, whose second stage puts its one-dot and full-block dots in without looking.
// The W forms take 16-bit input.
void V2Diffusion2A(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                   const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2Diffusion2B(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                   const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2Diffusion2C(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                   const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2DiffusionW2A(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                    const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2DiffusionW2B(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                    const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2DiffusionW2C(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                    const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);

// Faster forms of the six members, byte for byte and error row for error row the same as
// the reference forms: the cascade's dots are kept as pixel nibbles and turned into codes
// once per block, and the stages share their noise without copying state.
void V2Diffusion2AFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                       const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2Diffusion2BFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                       const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2Diffusion2CFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                       const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2DiffusionW2AFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                        const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2DiffusionW2BFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                        const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);
void V2DiffusionW2CFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                        const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]);

}  // namespace dotgen
