// Engine V2's kernels, which run the kernel frame: the choice of a kernel, the gray and
// 16-bit pre-passes, the threshold row routines, and the row routines of a kernel by
// level of its forms.
#pragma once

#include <cstdint>

#include "engine_v2/engine_v2_internal.h"
#include "kernels/dispatch.h"
#include "kernels/frame.h"
#include "kernels/kernel_types.h"

namespace dotgen {

using V2Kernel = int32_t (*)(EngineV2& engine);

// The kernel for bits per dot, aspect code and channel count; null when none serves.
V2Kernel V2SelectKernel(int32_t bitsPerDot, int32_t aspectCode, int32_t channelCount);

// Rebuilds curveBank, inkWork, the body level tables and oneBitLut for a call;
// HT_ERR_MODE for a dot code outside 1 to 3.
int32_t V2RebuildLevels(EngineV2& engine);

// Gray of a 4-byte pixel (byte 0 unused, then red, green, blue).
inline uint32_t V2Gray(const uint8_t* pixel) {
  return (30u * pixel[1] + 59u * pixel[2] + 11u * pixel[3]) / 100u;
}

// Gray words of `blocks` pixel pairs of two input rows: row 0 pixel x in bits 24-31, row 0
// pixel x+1 in 16-23, row 1 pixel x in 8-15, row 1 pixel x+1 in 0-7. A pair takes two
// pixels with stepCode 0 (one when only `pixels` - 2b = 1 are left), else one pixel twice;
// the input advances by the pattern entries in turn from patternIndex.
void V2GrayPrepass(const uint8_t* row0, const uint8_t* row1, int32_t stepCode,
                   const int32_t pattern[9], int32_t patternIndex, int32_t blocks, int32_t pixels,
                   uint32_t* words);

// 16-bit words of `blocks` pixel pairs for channels 0..n-1: words[c][2b] holds row 0's pair
// and words[c][2b + 1] row 1's, pixel x in the high half. A pixel holds n values.
void V2WidePrepass(const uint8_t* row0, const uint8_t* row1, int32_t n, int32_t stepCode,
                   const int32_t pattern[9], int32_t blocks, int32_t* const words[kV2Slots]);

// What the threshold row routines of one channel take.
struct V2Row {
  const FrameView* view;
  const HSegment* segments;  // the call's clipped segments
  const uint32_t* group;     // the two leading group words
  int32_t groupPos;          // first group position
  int32_t screenIndex;
  const int16_t* matrix;
  const uint32_t* allDetail;  // a mask with every block set
  uint8_t* const* out;        // the channel's two output lines
  const uint32_t* bitMask;
};

// Threshold 1: one bit, gray words against lut (256 levels).
void V2Threshold1(const V2Row& row, const int32_t* lut, const uint32_t* grayWords,
                  const uint32_t pixelMask[33]);

// Threshold 2: two bits, gray words against the cumulative triples of set[z].
void V2Threshold2(const V2Row& row, const ToneTriple (*set)[256], int32_t z,
                  const uint32_t* grayWords, const uint32_t dotCode[4][17]);

// Threshold 2 with the four pixels of a block compared at once where the build has SSE2;
// the same bytes as V2Threshold2, which it is where the build has not.
void V2Threshold2Blocks(const V2Row& row, const ToneTriple (*set)[256], int32_t z,
                        const uint32_t* grayWords, const uint32_t dotCode[4][17]);

// Threshold W1 and W2: 16-bit pair words against a wideLevels table (null: no dots).
void V2ThresholdW1(const V2Row& row, const ToneTriple* wide, const int32_t* pairWords,
                   const uint32_t pixelMask[33]);
void V2ThresholdW2(const V2Row& row, const ToneTriple* wide, const int32_t* pairWords,
                   const uint32_t dotCode[4][17]);

// What the frame hands the row routine of output channel c.
struct V2ChannelRun {
  V2Row row;
  int32_t channel;                // output channel c: its error rows are its own
  int32_t slot;                   // the channel slot of its levels and dot code
  int32_t zone;                   // the line's vertical zone
  const uint32_t* grayWords;      // gray input: the call's gray words
  const int32_t* pairWords;       // 16-bit input: the channel's pixel pair words
  const uint32_t* pixelMask;      // one bit per dot: the 33 position masks
  const uint32_t (*dotCode)[17];  // two bits per dot: the DotCode rows
};

// A channel's row routine. Diffusion routines draw from the engine's generator and carry
// their error rows from call to call.
using V2RowRoutine = void (*)(EngineV2& engine, const V2ChannelRun& run);

// The row routines of a kernel by routineIndex (0 diffusion, 1 threshold, 2 two-size
// diffusion), for gray and for 16-bit input. A null entry is not served: a call with a
// channel on it returns HT_ERR_MODE before anything is written.
struct V2RoutineTable {
  V2RowRoutine gray[3];
  V2RowRoutine wide[3];
};

// Engine V2's kernel forms of one level: the routine tables of the kernels 1-A, 1-B, 2-A
// (which 2-D shares), 2-B and 2-C. The plain level holds the reference forms: the
// pixel-by-pixel threshold 2 and the reference two-bit diffusions; the levels above take
// the block-at-once threshold 2 and the faster two-bit diffusions, which give the same
// bytes and error rows.
struct V2KernelOps {
  KernelLevel level;
  V2RoutineTable oneBitA, oneBitB, twoBitA, twoBitB, twoBitC;
};

// The table of a level; a level this build has no forms for gives the highest one below it.
const V2KernelOps& V2KernelOpsFor(KernelLevel level);

// The table for a new engine: the level of ChooseKernelLevel().
const V2KernelOps& ChooseV2KernelOps();

// The plain table; what an engine without a chosen table uses.
const V2KernelOps& PlainV2KernelOps();

// The routine table of the kernels of bitsPerDot and aspectCode in `ops` (every aspect
// code of a bits-per-dot value the dispatcher does not serve gets an empty table).
const V2RoutineTable& V2RoutinesOf(const V2KernelOps& ops, int32_t bitsPerDot,
                                   int32_t aspectCode);

}  // namespace dotgen
