// Engine V1's kernel forms by level: the plain forms, which are always built and are the
// reference, or faster forms for the instruction sets of the machine. An engine takes the
// table of the level chosen when it is created (kernels/dispatch.h) and keeps it in its
// work block.
#pragma once

#include <cstdint>

#include "engine_v1/v1_work.h"
#include "kernels/dispatch.h"
#include "kernels/kernel_types.h"

namespace dotgen {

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

// The table for a new engine: the level of ChooseKernelLevel().
const KernelOps& ChooseKernelOps();

// The plain table; what a work block without a chosen table uses.
const KernelOps& PlainKernelOps();

}  // namespace dotgen
