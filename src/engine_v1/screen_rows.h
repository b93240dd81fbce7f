// Engine V1's screen row routines: a slot's level words, detail mask and tone tables
// against the threshold matrix, two bits per pixel (the largest dot whose threshold
// exceeds the pixel's matrix entry) or one bit (a dot where the large threshold exceeds
// it), packed into group words by the shared row walk. The plain forms, and where the
// build targets x86-64 the AVX2 forms.
#pragma once

#include <cstdint>

#include "engine_v1/v1_work.h"
#include "kernels/frame.h"
#include "kernels/kernel_types.h"
#include "kernels/row_walk.h"
#include "kernels/simd_x86.h"

namespace dotgen {

// pixelMask when v exceeds the matrix entry, else 0, without a branch: the matrix is
// noise, so a branch on it would mispredict half the time.
inline uint32_t BitIfAbove(uint32_t pixelMask, int32_t v, int32_t entry) {
  return pixelMask & (0u - static_cast<uint32_t>(v > entry));
}

// The bits of one block for the row walk: the one-bit value of a level is the large value
// of its triple (blended in a ramp), compared with each pixel's own matrix entry.
struct OneBitCodes {
  const int16_t* m;
  const uint32_t* pixelMask;

  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple* prim, const ToneTriple* part, int32_t w, uint32_t word,
             bool detail) const {
    auto value = [&](uint32_t level) { return SegmentTriple(prim, part, !kRamp, w, level).large; };
    const int32_t i = c.i;
    const uint32_t left = pixelMask[c.p], right = pixelMask[c.p + 1];
    if (!detail) {
      if (word == 0) return;  // a flat block of level 0 prints nothing
      const int32_t v = value(word);
      c.r0 |= BitIfAbove(left, v, m[i]) | BitIfAbove(right, v, m[i + 2]);
      if (kRow1) c.r1 |= BitIfAbove(left, v, m[i + 1]) | BitIfAbove(right, v, m[i + 3]);
    } else {
      c.r0 |= BitIfAbove(left, value(word >> 24), m[i]) |
              BitIfAbove(right, value(word >> 16), m[i + 2]);
      if (kRow1) {
        c.r1 |=
            BitIfAbove(left, value(word >> 8), m[i + 1]) | BitIfAbove(right, value(word), m[i + 3]);
      }
    }
  }
};

// Converts the span's levels of one slot into two-bit codes and writes its two lines.
// Where the build has SSE2 the four pixels of a block are compared at once; otherwise this
// is ScreenRowPixelwise, which gives the same bytes pixel by pixel.
void ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
               const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
               const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
               const uint32_t bitMask[33], const uint32_t dotCode[4][17]);

void ScreenRowPixelwise(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                        const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                        const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                        const uint32_t bitMask[33], const uint32_t dotCode[4][17]);

// Converts the span's levels of one slot into bits and writes its two lines.
void Mode1ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                    const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                    const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                    const uint32_t bitMask[33], const uint32_t pixelMask[33]);

#if DOTGEN_KERNELS_X86
// ScreenRow and Mode1ScreenRow for AVX2: flat segments a whole output group at a time, ramp
// segments and the blocks before the first and after the last whole group as the plain
// forms do.
void ScreenRowAvx2(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                   const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                   const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                   const uint32_t bitMask[33], const uint32_t dotCode[4][17]);
void Mode1ScreenRowAvx2(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                        const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                        const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                        const uint32_t bitMask[33], const uint32_t pixelMask[33]);
#endif

}  // namespace dotgen
