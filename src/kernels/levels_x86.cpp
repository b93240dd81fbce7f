// Level pre-pass forms for SSE4.1 and AVX2: eight-ink separated input regrouped into level
// words by byte interleaves and a dword transpose, and the colour look-up pass with the
// nodes of the blocks ahead requested before they are needed.
#include "kernels/simd_x86.h"

#if DOTGEN_KERNELS_X86

#include <immintrin.h>

#include <cstring>

#include "dotgen/dotgen.h"
#include "kernels/levels.h"

namespace dotgen {
namespace {

constexpr int32_t kInks = 8;  // input kind 9: eight inks, eight bytes per pixel

// Eight-ink input at full resolution is the only input the vector forms regroup.
bool VectorSeparated(const V1Work& work) {
  return work.inputKind == 9 && work.magnify == 0 && work.startX == 0 && (work.count & 1) == 0;
}

// What the plain form does before its block loop: every block detail, slots without an ink
// of this input cleared.
void SeparatedFrame(V1Work& work, int32_t blocks) {
  for (int32_t word = 0; word < (blocks + 31) / 32; ++word) work.detailMask[word] = ~0u;
  bool filled[kV1Slots] = {};
  for (int32_t i = 0; i < kInks; ++i) filled[kInkSlot[i]] = true;
  for (int32_t slot = 0; slot < work.channelCount && slot < kV1Slots; ++slot) {
    if (filled[slot]) continue;
    for (int32_t b = 0; b < blocks; ++b) work.levels[slot][b] = 0;
  }
}

// Blocks [from, blocks) one word at a time, as the plain form.
void SeparatedTail(V1Work& work, const uint8_t* row0, const uint8_t* row1, int32_t from,
                   int32_t blocks) {
  for (int32_t b = from; b < blocks; ++b) {
    const uint8_t* a = row0 + 2 * kInks * b;
    const uint8_t* c = row1 + 2 * kInks * b;
    for (int32_t i = 0; i < kInks; ++i) {
      const uint32_t word =
          uint32_t{a[i]} << 24 | uint32_t{a[kInks + i]} << 16 | uint32_t{c[i]} << 8 | c[kInks + i];
      work.levels[kInkSlot[i]][b] = static_cast<int32_t>(word);
    }
  }
}

// One block's two pixels of each row (16 bytes each) -> the level words of inks 0..3 and
// 4..7: byte order row 1 right, row 1 left, row 0 right, row 0 left from the low byte up.
DOTGEN_TARGET_SSE41 inline void BlockWords(__m128i a, __m128i c, __m128i* lo, __m128i* hi) {
  const __m128i bottom = _mm_unpacklo_epi8(_mm_srli_si128(c, 8), c);
  const __m128i top = _mm_unpacklo_epi8(_mm_srli_si128(a, 8), a);
  *lo = _mm_unpacklo_epi16(bottom, top);
  *hi = _mm_unpackhi_epi16(bottom, top);
}

// Four blocks' words of four inks (w[b] holds block b's inks) -> per ink its four blocks.
DOTGEN_TARGET_SSE41 inline void StoreTransposed(const __m128i w[4], int32_t* const rows[4],
                                                int32_t b) {
  const __m128i t0 = _mm_unpacklo_epi32(w[0], w[1]);  // ink 0, 1 of blocks 0, 1
  const __m128i t1 = _mm_unpackhi_epi32(w[0], w[1]);  // ink 2, 3 of blocks 0, 1
  const __m128i t2 = _mm_unpacklo_epi32(w[2], w[3]);
  const __m128i t3 = _mm_unpackhi_epi32(w[2], w[3]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[0] + b), _mm_unpacklo_epi64(t0, t2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[1] + b), _mm_unpackhi_epi64(t0, t2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[2] + b), _mm_unpacklo_epi64(t1, t3));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[3] + b), _mm_unpackhi_epi64(t1, t3));
}

}  // namespace

DOTGEN_TARGET_SSE41 int32_t SeparatedLevelsSse41(V1Work& work) {
  if (!VectorSeparated(work)) return SeparatedLevels(work);
  const int32_t blocks = work.count / 2;
  SeparatedFrame(work, blocks);
  const uint8_t* row0 = work.src[0];
  const uint8_t* row1 = work.rows == 2 ? work.src[1] : work.src[0];
  int32_t* const low[4] = {work.levels[kInkSlot[0]], work.levels[kInkSlot[1]],
                           work.levels[kInkSlot[2]], work.levels[kInkSlot[3]]};
  int32_t* const high[4] = {work.levels[kInkSlot[4]], work.levels[kInkSlot[5]],
                            work.levels[kInkSlot[6]], work.levels[kInkSlot[7]]};
  int32_t b = 0;
  for (; b + 4 <= blocks; b += 4) {
    __m128i lo[4], hi[4];
    for (int32_t k = 0; k < 4; ++k) {
      const size_t at = static_cast<size_t>(b + k) * 2 * kInks;
      BlockWords(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + at)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + at)), &lo[k], &hi[k]);
    }
    StoreTransposed(lo, low, b);
    StoreTransposed(hi, high, b);
  }
  SeparatedTail(work, row0, row1, b, blocks);
  return HT_OK;
}

DOTGEN_TARGET_AVX2 int32_t SeparatedLevelsAvx2(V1Work& work) {
  if (!VectorSeparated(work)) return SeparatedLevels(work);
  const int32_t blocks = work.count / 2;
  SeparatedFrame(work, blocks);
  const uint8_t* row0 = work.src[0];
  const uint8_t* row1 = work.rows == 2 ? work.src[1] : work.src[0];
  int32_t* rows[kInks];
  for (int32_t i = 0; i < kInks; ++i) rows[i] = work.levels[kInkSlot[i]];
  // Dwords (ink i of blocks 0, 2, 1, 3 | ink i+1 of the same) after the 32-bit interleave;
  // this puts each ink's four blocks in order in one 128-bit half.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int32_t b = 0;
  for (; b + 4 <= blocks; b += 4) {
    const size_t at = static_cast<size_t>(b) * 2 * kInks;
    __m256i lo[2], hi[2];  // blocks (0 | 1) and (2 | 3): inks 0..3 and 4..7
    for (int32_t k = 0; k < 2; ++k) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + at + 32 * k));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + at + 32 * k));
      const __m256i bottom = _mm256_unpacklo_epi8(_mm256_srli_si256(c, 8), c);
      const __m256i top = _mm256_unpacklo_epi8(_mm256_srli_si256(a, 8), a);
      lo[k] = _mm256_unpacklo_epi16(bottom, top);
      hi[k] = _mm256_unpackhi_epi16(bottom, top);
    }
    const __m256i t[4] = {_mm256_unpacklo_epi32(lo[0], lo[1]), _mm256_unpackhi_epi32(lo[0], lo[1]),
                          _mm256_unpacklo_epi32(hi[0], hi[1]), _mm256_unpackhi_epi32(hi[0], hi[1])};
    for (int32_t k = 0; k < 4; ++k) {
      const __m256i v = _mm256_permutevar8x32_epi32(t[k], order);  // ink 2k | ink 2k + 1
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[2 * k] + b), _mm256_castsi256_si128(v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[2 * k + 1] + b),
                       _mm256_extracti128_si256(v, 1));
    }
  }
  SeparatedTail(work, row0, row1, b, blocks);
  return HT_OK;
}

}  // namespace dotgen

#endif
