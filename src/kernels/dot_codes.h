// Dot codes that the row routines of both engines pack: where a pixel sits in a group
// word at one and at two bits per pixel, the two-bit code of a pixel from its triple, and
// the codes of one 2x2 block for the row walk, pixel by pixel or (SSE2) four at once.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels/frame.h"
#include "kernels/kernel_types.h"
#include "kernels/row_walk.h"

namespace dotgen {

// Bit of pixel p (0..31) in a one-bit group word, then the end marks.
inline constexpr int32_t kPixelBit[35] = {7,  6,  5,  4,  3,  2,  1,  0,  15, 14, 13, 12,
                                          11, 10, 9,  8,  23, 22, 21, 20, 19, 18, 17, 16,
                                          31, 30, 29, 28, 27, 26, 25, 24, -1, -1, -1};

// 1 << kPixelBit[p] for p = 0..31, then 0.
void BuildPixelMask(uint32_t pixelMask[33]);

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

#if defined(__SSE2__)

// Codes of a block from the compare bits of its four pixels (bit k for matrix entry i+k):
// index hi | lo << 4 with hi = large OR medium and lo = large OR (small AND NOT medium),
// the high and low bit of each pixel's code. The entry holds row 0's pixel pair (entries
// i, i+2) in bits 3-0 and row 1's (i+1, i+3) in bits 7-4, the left pixel in the higher bit
// pair, as they sit in a group word.
inline constexpr auto kBlockCodes = [] {
  struct Table {
    uint8_t v[256];
  } t{};
  for (int32_t index = 0; index < 256; ++index) {
    auto code = [&](int32_t k) { return ((index >> k) & 1) << 1 | ((index >> (4 + k)) & 1); };
    t.v[index] = static_cast<uint8_t>(code(0) << 2 | code(2) | (code(1) << 2 | code(3)) << 4);
  }
  return t;
}();

// The codes of one block, four pixels at once: the four matrix entries against the
// pixels' thresholds in one compare per dot size.
struct BlockVectorCodes {
  const int16_t* m;

  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple* prim, const ToneTriple* part, int32_t w, uint32_t word,
             bool detail) const {
    __m128i large, medium, small;
    if (!detail) {
      if (word == 0) return;  // a flat block of level 0 prints nothing
      const ToneTriple t = SegmentTriple(prim, part, !kRamp, w, word);
      large = _mm_set1_epi32(t.large);
      medium = _mm_set1_epi32(t.medium);
      small = _mm_set1_epi32(t.small);
    } else {
      // Lanes in matrix order: row 0 left, row 1 left, row 0 right, row 1 right.
      const ToneTriple t0 = SegmentTriple(prim, part, !kRamp, w, word >> 24);
      const ToneTriple t1 = SegmentTriple(prim, part, !kRamp, w, word >> 8);
      const ToneTriple t2 = SegmentTriple(prim, part, !kRamp, w, word >> 16);
      const ToneTriple t3 = SegmentTriple(prim, part, !kRamp, w, word);
      large = _mm_setr_epi32(t0.large, t1.large, t2.large, t3.large);
      medium = _mm_setr_epi32(t0.medium, t1.medium, t2.medium, t3.medium);
      small = _mm_setr_epi32(t0.small, t1.small, t2.small, t3.small);
    }
    __m128i e = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + c.i));
    e = _mm_srai_epi32(_mm_unpacklo_epi16(e, e), 16);  // four signed 32-bit entries
    const int32_t l = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(large, e)));
    const int32_t md = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(medium, e)));
    const int32_t sm = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(small, e)));
    const uint32_t codes = kBlockCodes.v[(l | md) | (l | (sm & ~md)) << 4];
    const int32_t shift = kPixelShift[c.p + 1];  // the pair's right pixel; the left is 2 above
    c.r0 |= (codes & 0xF) << shift;
    if (kRow1) c.r1 |= (codes >> 4) << shift;
  }
};

#endif

}  // namespace dotgen
