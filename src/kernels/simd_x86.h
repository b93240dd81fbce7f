// Kernel forms for x86-64 instruction sets beyond the baseline, compiled through target
// attributes into ordinary translation units so that nothing else in them needs the newer
// instructions; the dispatch table picks them only on machines that run them.
#pragma once

#include <cstdint>

#include "kernels/frame.h"
#include "kernels/v1_work.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DOTGEN_KERNELS_X86 1
#define DOTGEN_TARGET_SSE41 __attribute__((target("sse4.1")))
#define DOTGEN_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define DOTGEN_KERNELS_X86 0
#endif

#if DOTGEN_KERNELS_X86
namespace dotgen {

// SeparatedLevels; eight-ink input at full resolution is regrouped a vector at a time, every
// other input goes to the plain form.
int32_t SeparatedLevelsSse41(V1Work& work);
int32_t SeparatedLevelsAvx2(V1Work& work);

// ColourLevels with the flat-block test, the node indices and the level stores in vectors.
int32_t ColourLevelsSse41(V1Work& work, int32_t patternIndex, int32_t startX, int32_t lead,
                          const uint8_t* row0, const uint8_t* row1, const uint32_t bitMask[33]);

// ScreenRow and Mode1ScreenRow: flat segments a whole output group at a time, ramp segments
// and the blocks before the first and after the last whole group as the plain forms do.
void ScreenRowAvx2(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                   const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                   const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                   const uint32_t bitMask[33], const uint32_t dotCode[4][17]);
void Mode1ScreenRowAvx2(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                        const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                        const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                        const uint32_t bitMask[33], const uint32_t pixelMask[33]);

}  // namespace dotgen
#endif
