// Two-bit dots: each pixel takes the largest dot whose threshold exceeds its matrix entry;
// codes are packed 16 pixels to a group word and written four bytes at a time.
#include "kernels/dots2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dotgen/dotgen.h"
#include "kernels/kernels.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

constexpr int32_t kGroupPixels = 16;

#if defined(__SSE2__)

// Codes of a block from the compare bits of its four pixels (bit k for matrix entry i+k):
// index hi | lo << 4 with hi = large OR medium and lo = large OR (small AND NOT medium),
// the high and low bit of each pixel's code. The entry holds row 0's pixel pair (entries
// i, i+2) in bits 3-0 and row 1's (i+1, i+3) in bits 7-4, the left pixel in the higher bit
// pair, as they sit in a group word.
constexpr auto kBlockCodes = [] {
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
struct VectorCodes {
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

}  // namespace

void BuildDotCode(uint32_t dotCode[4][17]) {
  for (uint32_t v = 0; v < 4; ++v) {
    for (int32_t p = 0; p < kGroupPixels; ++p) dotCode[v][p] = v << kPixelShift[p];
    dotCode[v][kGroupPixels] = 0;
  }
}

void ScreenRowPixelwise(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                        const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                        const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                        const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
  WalkRow<kGroupPixels>(FrameViewOf(work), segments, group, set, z, p, screenIndex, levelRow,
                        detailMask, out, bitMask, PixelDotCodes{work.screenMatrix, dotCode}, dotCode[3]);
}

void ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
               const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
               const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
               const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
#if defined(__SSE2__)
  WalkRow<kGroupPixels>(FrameViewOf(work), segments, group, set, z, p, screenIndex, levelRow,
                        detailMask, out, bitMask, VectorCodes{work.screenMatrix}, dotCode[3]);
#else
  ScreenRowPixelwise(work, segments, group, set, z, p, screenIndex, levelRow, detailMask, out,
                     bitMask, dotCode);
#endif
}

void FirstColumnDots(const V1Work& work, KernelFrame& frame, int32_t n,
                     const ToneTriple triples[kV1Slots][4], const uint32_t dotCode[4][17]) {
  const int16_t* m = work.screenMatrix;
  const int32_t q = work.startPhase & ~1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = frame.screenIndex[k];
    const ToneTriple* t = triples[k];
    frame.group[k][0] |= dotCode[DotOf(t[0], m[i])][q] | dotCode[DotOf(t[1], m[i + 2])][q + 1];
    frame.group[k][1] |= dotCode[DotOf(t[2], m[i + 1])][q] | dotCode[DotOf(t[3], m[i + 3])][q + 1];
  }
}

void MergeLeadingByte(const V1Work& work, KernelFrame& frame, int32_t n) {
  uint32_t keep = 0;
  for (int32_t i = 0; i < work.startPhase; ++i) keep |= uint32_t{3} << kPixelShift[i];
  const int32_t rows = work.rows == 2 ? 2 : 1;
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t i = 0; i < rows; ++i) {
      uint32_t& g = frame.group[k][i];
      g = (g & 0xFF & ~keep) | (frame.outRows[k][i][0] & keep);
    }
  }
}

int32_t Kernel2(V1Work& work) { return RunV1Kernel(work, work.channelCount, 2); }

}  // namespace dotgen
