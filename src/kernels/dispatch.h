// The kernel forms of one engine: the plain forms, which are always built and are the
// reference, or faster forms for the instruction sets of the machine, chosen once when an
// engine is created and kept in its work block.
#pragma once

#include <cstdint>

#include "kernels/frame.h"
#include "kernels/v1_work.h"

namespace dotgen {

// Instruction-set levels, each a superset of the one before.
enum class KernelLevel : int32_t { kPlain = 0, kSse41 = 1, kAvx2 = 2 };
inline constexpr int32_t kKernelLevelCount = 3;

using SeparatedLevelsFn = int32_t (*)(V1Work& work);
using ColourLevelsFn = int32_t (*)(V1Work& work, int32_t patternIndex, int32_t startX, int32_t lead,
                                   const uint8_t* row0, const uint8_t* row1,
                                   const uint32_t bitMask[33]);
using ScreenRow2Fn = void (*)(const V1Work& work, const HSegment segments[5],
                              const uint32_t group[2], const ToneTriple (*set)[256], int32_t z,
                              int32_t p, int32_t screenIndex, const int32_t* levelRow,
                              const uint32_t* detailMask, uint8_t* const out[2],
                              const uint32_t bitMask[33], const uint32_t dotCode[4][17]);
using ScreenRow1Fn = void (*)(const V1Work& work, const HSegment segments[5],
                              const uint32_t group[2], const ToneTriple (*set)[256], int32_t z,
                              int32_t p, int32_t screenIndex, const int32_t* levelRow,
                              const uint32_t* detailMask, uint8_t* const out[2],
                              const uint32_t bitMask[33], const uint32_t pixelMask[33]);

// One dispatch table: the level pre-passes and the two- and one-bit row routines.
struct KernelOps {
  KernelLevel level;
  SeparatedLevelsFn separatedLevels;
  ColourLevelsFn colourLevels;
  ScreenRow2Fn screenRow2;
  ScreenRow1Fn screenRow1;
};

// The table of a level; a level this build has no forms for gives the highest one below it.
const KernelOps& KernelOpsFor(KernelLevel level);

// The highest level that this build has forms for and this machine runs.
KernelLevel MachineKernelLevel();

// Level named by the text of DOTGEN_KERNELS ("plain", "sse4.1", "avx2"); kAvx2 (no cap)
// for null or any other text.
KernelLevel KernelLevelCap(const char* text);

// The table for a new engine: the machine's level, capped by the environment variable
// DOTGEN_KERNELS (so that a run can force the plain forms).
const KernelOps& ChooseKernelOps();

// The plain table; what a work block without a chosen table uses.
const KernelOps& PlainKernelOps();

}  // namespace dotgen
