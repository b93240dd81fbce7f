// Level pre-pass forms for SSE4.1 and AVX2: eight-ink separated input regrouped into level
// words by byte interleaves and a dword transpose, and the colour look-up pass with the
// nodes of the blocks ahead requested before they are needed.
#include "engine_v1/levels.h"

#if DOTGEN_KERNELS_X86

#include <immintrin.h>

#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v1/kernel_frame.h"
#include "engine_v1/lut_lanes.h"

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

// One axis of NodeIndices: index * 32 + the axis's grid point at each offset.
DOTGEN_TARGET_SSE41 inline __m128i NodeAxis(__m128i index, __m128i coordinate, __m128i offsets) {
  const __m128i point = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(coordinate, offsets), 8),
                                      _mm_set1_epi32(kLutGridPoints - 1));
  return _mm_or_si128(_mm_slli_epi32(index, 5), point);
}

// Four nodes at once: the table indices of grid coordinates g (four axes, 1/256 steps) each
// shifted by the four offsets in `offsets`, as NodeAt forms them one at a time.
DOTGEN_TARGET_SSE41 inline __m128i NodeIndices(__m128i g, __m128i offsets) {
  __m128i index = NodeAxis(_mm_setzero_si128(), _mm_shuffle_epi32(g, 0x00), offsets);
  index = NodeAxis(index, _mm_shuffle_epi32(g, 0x55), offsets);
  index = NodeAxis(index, _mm_shuffle_epi32(g, 0xAA), offsets);
  return NodeAxis(index, _mm_shuffle_epi32(g, 0xFF), offsets);
}

// A node's eight lanes widened to 16 bits.
DOTGEN_TARGET_SSE41 inline __m128i NodeLanes(const V1Work& work, int32_t index) {
  return _mm_cvtepu8_epi16(_mm_loadl_epi64(
      reinterpret_cast<const __m128i*>(work.lut[0] + static_cast<size_t>(index) * 8)));
}

// (x + y + r) >> 1 in every 16-bit lane.
DOTGEN_TARGET_SSE41 inline __m128i Mean2Lanes(__m128i x, __m128i y, uint32_t r) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, y), _mm_set1_epi16(static_cast<int16_t>(r))),
                        1);
}

// The level words of ink positions 0..3 (lo) and 4..7 (hi) of a flat block from its eight
// levels in 16-bit lanes (lane k = byte k of the node word; position i is lane 3 - i, 7 - i).
DOTGEN_TARGET_SSE41 inline void FlatLaneWords(__m128i lanes, __m128i* lo, __m128i* hi) {
  const int8_t z = -128;
  *lo = _mm_shuffle_epi8(lanes, _mm_setr_epi8(6, z, z, z, 4, z, z, z, 2, z, z, z, 0, z, z, z));
  *hi = _mm_shuffle_epi8(lanes, _mm_setr_epi8(14, z, z, z, 12, z, z, z, 10, z, z, z, 8, z, z, z));
}

// The same for a detail block from the 8-bit lanes of its four pixels: lane k of q0 in bits 31-24,
// of q1 in 23-16, of q2 in 15-8, of q3 in 7-0.
DOTGEN_TARGET_SSE41 inline void DetailWords(const uint64_t q[4], __m128i* lo, __m128i* hi) {
  const __m128i low = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(q[3])),
                                        _mm_cvtsi64_si128(static_cast<long long>(q[2])));
  const __m128i high = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(q[1])),
                                         _mm_cvtsi64_si128(static_cast<long long>(q[0])));
  // Dword k holds lane k; ink positions 0..3 are lanes 3..0, 4..7 lanes 7..4.
  *lo = _mm_shuffle_epi32(_mm_unpacklo_epi16(low, high), 0x1B);
  *hi = _mm_shuffle_epi32(_mm_unpackhi_epi16(low, high), 0x1B);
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

DOTGEN_TARGET_SSE41 int32_t ColourLevelsSse41(V1Work& work, int32_t patternIndex, int32_t startX,
                                              int32_t lead, const uint8_t* row0,
                                              const uint8_t* row1, const uint32_t bitMask[33]) {
  int32_t pattern[9];
  ReplicationPatternOf(work.magnify, pattern);
  int32_t j = patternIndex;
  const int32_t count = work.count;
  const int32_t avail = count - lead;  // input pixels left after the lone first pixel
  const bool fourNodes = work.lutVariant == 1;
  int32_t* rows[kLutInks];
  for (int32_t i = 0; i < kLutInks; ++i) rows[i] = work.levels[kInkSlot[i]];
  int32_t* const low[4] = {rows[0], rows[1], rows[2], rows[3]};
  int32_t* const high[4] = {rows[4], rows[5], rows[6], rows[7]};

  uint32_t s = NoiseSeed(work);
  // The previous flat block's row-0 left pixel, four bytes. The plain form starts it at -9,
  // which never takes part: the first flat block of a span follows the initial detail flag.
  __m128i remembered = _mm_setzero_si128();
  __m128i prev = _mm_setzero_si128();  // the previous flat block's eight levels, 16-bit lanes
  bool afterDetail = true;
  uint32_t maskWord = 0;
  int32_t maskBit = 0;
  int32_t maskIndex = 0;
  int32_t block = 0;
  // Level words of up to four blocks, stored per ink four blocks at a time.
  __m128i pendingLo[4], pendingHi[4];
  int32_t pending = 0;
  // |P00 - P11|, |P01 - P00|, |P01 - P10| per component from the four pixels in one vector.
  const __m128i firstOf = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 0, 0, 0, 0);
  const __m128i secondOf = _mm_setr_epi8(12, 13, 14, 15, 0, 1, 2, 3, 8, 9, 10, 11, 0, 0, 0, 0);
  const __m128i flatLimit = _mm_set1_epi8(25);
  // A flat block changes from the last one beyond 8, 8, 20, 8 in its four components.
  const __m128i changeLimit = _mm_setr_epi32(0x08140808, 0, 0, 0);

  for (int32_t x = startX; x < startX + count; x += 2, ++block) {
    const int32_t off1 = static_cast<int32_t>(s >> 25);  // 0..127
    const int32_t off2 = off1 + 128;
    const uint32_t rbit = (s >> 1) & 1;
    const uint32_t r2 = (s >> 6) & 3;
    const int32_t rel = x - startX;
    __m128i lo, hi;

    if (rel >= avail) {
      lo = hi = _mm_setzero_si128();  // no input pixel left for this block: level 0
    } else {
      const uint8_t* p[4];  // P00, P01, P10, P11
      if (work.magnify == 0 && rel + 1 < avail) {
        p[0] = row0;
        p[1] = row0 + 4;
        p[2] = row1;
        p[3] = row1 + 4;
        row0 += 8;
        row1 += 8;
      } else {
        p[0] = p[1] = row0;
        p[2] = p[3] = row1;
        row0 += pattern[j] * 4;
        row1 += pattern[j] * 4;
        ++j;
        if (pattern[j] < 0) j = 0;
      }
      __m128i pixels;  // P00, P01, P10, P11: four bytes each
      if (p[1] == p[0] + 4) {
        pixels = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[0])),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[2])));
      } else {
        int32_t top, bottom;
        std::memcpy(&top, p[0], 4);
        std::memcpy(&bottom, p[2], 4);
        pixels = _mm_setr_epi32(top, top, bottom, bottom);
      }
      const __m128i a = _mm_shuffle_epi8(pixels, firstOf), b = _mm_shuffle_epi8(pixels, secondOf);
      const __m128i distance = _mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b));
      const bool flat =
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(distance, flatLimit), distance)) == 0xFFFF;

      if (flat) {
        bool changed = afterDetail;
        if (!changed) {
          const __m128i moved =
              _mm_sub_epi8(_mm_max_epu8(pixels, remembered), _mm_min_epu8(pixels, remembered));
          // Bytes 0-3: P00 against the remembered pixel.
          changed = (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(moved, changeLimit), moved)) &
                     0xF) != 0xF;
        }
        remembered = _mm_and_si128(pixels, _mm_setr_epi32(-1, 0, 0, 0));
        afterDetail = false;

        // Component sums of the four pixels in 16-bit lanes: (P00 + P10, P01 + P11), folded.
        const __m128i pairs =
            _mm_add_epi16(_mm_cvtepu8_epi16(pixels), _mm_cvtepu8_epi16(_mm_srli_si128(pixels, 8)));
        const __m128i mean = _mm_srli_epi16(_mm_add_epi16(pairs, _mm_srli_si128(pairs, 8)), 2);
        const __m128i grid = _mm_setr_epi32(
            work.gridCurve[_mm_extract_epi16(mean, 0)], work.gridCurve[_mm_extract_epi16(mean, 1)],
            work.gridCurve[_mm_extract_epi16(mean, 2)], work.gridCurve[_mm_extract_epi16(mean, 3)]);
        // Node lanes widened to 16 bits, where the sums of up to four nodes and a rounding
        // value (0 .. 4 x 255 + 3) need no care about carries.
        __m128i level;  // eight 16-bit lanes
        if (fourNodes) {
          const int32_t h1 = off1 >> 1, h2 = off2 >> 1;
          const __m128i index = NodeIndices(grid, _mm_setr_epi32(h1, h2, h1 + 128, h2 + 128));
          const __m128i sum =
              _mm_add_epi16(_mm_add_epi16(NodeLanes(work, _mm_cvtsi128_si32(index)),
                                          NodeLanes(work, _mm_extract_epi32(index, 1))),
                            _mm_add_epi16(NodeLanes(work, _mm_extract_epi32(index, 2)),
                                          NodeLanes(work, _mm_extract_epi32(index, 3))));
          level = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(static_cast<int16_t>(r2))), 2);
          if (!changed) level = Mean2Lanes(prev, level, r2 & 1);
        } else {
          const __m128i index = NodeIndices(grid, _mm_setr_epi32(off1, off2, 0, 0));
          level = Mean2Lanes(NodeLanes(work, _mm_cvtsi128_si32(index)),
                             NodeLanes(work, _mm_extract_epi32(index, 1)), rbit);
          if (!changed) level = Mean2Lanes(prev, level, rbit);
        }
        prev = level;
        FlatLaneWords(level, &lo, &hi);
      } else {
        maskWord |= bitMask[maskBit];
        afterDetail = true;
        uint64_t q[4];
        q[0] = TwoNodeLevels(work, p[0], off1, off2, rbit);
        q[1] = p[1] == p[0] ? q[0] : TwoNodeLevels(work, p[1], off1, off2, rbit);
        q[2] = p[2] == p[0] ? q[0] : TwoNodeLevels(work, p[2], off1, off2, rbit);
        q[3] = p[3] == p[1] ? q[1] : TwoNodeLevels(work, p[3], off1, off2, rbit);
        DetailWords(q, &lo, &hi);
      }
    }
    pendingLo[pending] = lo;
    pendingHi[pending] = hi;
    if (++pending == 4) {
      StoreTransposed(pendingLo, low, block - 3);
      StoreTransposed(pendingHi, high, block - 3);
      pending = 0;
    }

    ++maskBit;
    if (bitMask[maskBit] == 0) {
      work.detailMask[maskIndex++] = maskWord;
      maskWord = 0;
      maskBit = 0;
    }
    s = (s + 0x0F0F0F0Fu) * 17u;
  }
  for (int32_t k = 0; k < pending; ++k) {
    alignas(16) int32_t words[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), pendingLo[k]);
    _mm_store_si128(reinterpret_cast<__m128i*>(words + 4), pendingHi[k]);
    for (int32_t i = 0; i < kLutInks; ++i) rows[i][block - pending + k] = words[i];
  }
  if (maskBit != 0) work.detailMask[maskIndex] = maskWord;
  return HT_OK;
}

}  // namespace dotgen

#endif
