// Two-bit dot choice against the threshold matrix and packing into group words.
#pragma once

#include <cstdint>

#include "kernels/frame.h"
#include "kernels/row_walk.h"
#include "kernels/v1_work.h"

namespace dotgen {

// Bit position of pixel p (0..15) in a group word, then the end marks.
inline constexpr int32_t kPixelShift[19] = {6,  4,  2,  0,  14, 12, 10, 8,  22, 20,
                                            18, 16, 30, 28, 26, 24, -1, -1, -1};

// Row v (1..3) entry p = v << kPixelShift[p], entry 16 = 0; row 0 is all 0.
void BuildDotCode(uint32_t dotCode[4][17]);

// 3 large, 2 medium, 1 small, 0 none: the largest dot whose threshold exceeds m.
inline int32_t DotOf(const ToneTriple& t, int32_t m) {
  // Branch-free: the matrix is noise, so branches on it would mispredict half the time.
  const int32_t large = t.large > m, medium = t.medium > m, small = t.small > m;
  return ((large | medium) << 1) | (large | (small & (medium ^ 1)));
}

// The codes of one block for WalkRow, pixel by pixel: each pixel takes its level's triple
// and compares it with its own matrix entry. A flat block takes one level for all four.
struct PixelDotCodes {
  const int16_t* m;
  const uint32_t (*dotCode)[17];

  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple* prim, const ToneTriple* part, int32_t w, uint32_t word,
             bool detail) const {
    const int32_t i = c.i, p = c.p;
    if (!detail) {
      if (word == 0) return;  // a flat block of level 0 prints nothing
      const ToneTriple t = SegmentTriple(prim, part, !kRamp, w, word);
      c.r0 |= dotCode[DotOf(t, m[i])][p] | dotCode[DotOf(t, m[i + 2])][p + 1];
      if (kRow1) c.r1 |= dotCode[DotOf(t, m[i + 1])][p] | dotCode[DotOf(t, m[i + 3])][p + 1];
    } else {
      c.r0 |= dotCode[DotOf(SegmentTriple(prim, part, !kRamp, w, word >> 24), m[i])][p] |
              dotCode[DotOf(SegmentTriple(prim, part, !kRamp, w, word >> 16), m[i + 2])][p + 1];
      if (kRow1) {
        c.r1 |= dotCode[DotOf(SegmentTriple(prim, part, !kRamp, w, word >> 8), m[i + 1])][p] |
                dotCode[DotOf(SegmentTriple(prim, part, !kRamp, w, word), m[i + 3])][p + 1];
      }
    }
  }
};

// Converts the span's levels of one slot into codes and writes its two lines. Where the
// build has SSE2 the four pixels of a block are compared at once; otherwise this is
// ScreenRowPixelwise, which gives the same bytes pixel by pixel.
void ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
               const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
               const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
               const uint32_t bitMask[33], const uint32_t dotCode[4][17]);

void ScreenRowPixelwise(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                        const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                        const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                        const uint32_t bitMask[33], const uint32_t dotCode[4][17]);

// Codes of the pixel pair holding the lone first pixel, for slots 0..n-1.
void FirstColumnDots(const V1Work& work, KernelFrame& frame, int32_t n,
                     const ToneTriple triples[kV1Slots][4], const uint32_t dotCode[4][17]);

// Keeps the caller's pixels before startPhase in the first byte of slots 0..n-1.
void MergeLeadingByte(const V1Work& work, KernelFrame& frame, int32_t n);

}  // namespace dotgen
