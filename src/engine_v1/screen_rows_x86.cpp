// Engine V1's screen row routines for AVX2: in a flat segment the blocks of a whole output group (8 blocks of
// two-bit codes, 16 blocks of one-bit dots) are worked out together, the thresholds of all
// their pixels gathered at once and the comparisons packed straight into the group words;
// ramp segments and the blocks before the first and after the last whole group go block by
// block as in the plain forms.
#include "engine_v1/screen_rows.h"

#if DOTGEN_KERNELS_X86

#include <immintrin.h>

#include <cstring>

#include "kernels/dot_codes.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

// Group words out, row 1 first so that with one output line row 0 stays.
inline void WriteGroup(uint8_t* const out[2], int32_t offset, uint32_t r0, uint32_t r1) {
  std::memcpy(out[1] + offset, &r1, 4);
  std::memcpy(out[0] + offset, &r0, 4);
}

// Per 32-bit lane b, all ones when bit b of `bits` is set (b = 0..7).
DOTGEN_TARGET_AVX2 inline __m256i LaneBits(uint32_t bits) {
  const __m256i each = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int32_t>(bits)), each),
                            each);
}

// The level bytes of eight blocks' pixels in matrix order (row 0 left, row 1 left, row 0
// right, row 1 right): a detail block's four levels, a flat block's one level four times.
DOTGEN_TARGET_AVX2 inline __m256i PixelLevels(__m256i words, __m256i detail) {
  const __m256i detailOrder =
      _mm256_setr_epi8(3, 1, 2, 0, 7, 5, 6, 4, 11, 9, 10, 8, 15, 13, 14, 12, 3, 1, 2, 0, 7, 5, 6, 4,
                       11, 9, 10, 8, 15, 13, 14, 12);
  const __m256i flatOrder = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0,
                                             0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  return _mm256_blendv_epi8(_mm256_shuffle_epi8(words, flatOrder),
                            _mm256_shuffle_epi8(words, detailOrder), detail);
}

// The row-0 level bytes of eight blocks (row 0 left, row 0 right), two per block in the low
// eight bytes of each half (blocks 0-3, 4-7). A flat block's word first takes its level in
// all four bytes, so that one byte order serves both kinds of block.
DOTGEN_TARGET_AVX2 inline __m256i RowZeroLevels(__m256i words, __m256i detail) {
  const int8_t z = -128;
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0,
                                          0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m256i rowZero = _mm256_setr_epi8(3, 2, 7, 6, 11, 10, 15, 14, z, z, z, z, z, z, z, z, 3, 2,
                                           7, 6, 11, 10, 15, 14, z, z, z, z, z, z, z, z);
  const __m256i levels = _mm256_blendv_epi8(_mm256_shuffle_epi8(words, spread), words, detail);
  return _mm256_shuffle_epi8(levels, rowZero);
}

// Blocks that print nothing: flat with a level word of 0.
DOTGEN_TARGET_AVX2 inline __m256i SilentBlocks(__m256i words, __m256i detail) {
  return _mm256_andnot_si256(detail, _mm256_cmpeq_epi32(words, _mm256_setzero_si256()));
}

// Eight detail bits from the cursor's mask word and bit on (sixteen for kBits 16).
template <int32_t kBits>
inline uint32_t DetailBits(const uint32_t* detailMask, int32_t index, int32_t bit) {
  uint32_t d = detailMask[index] >> bit;
  if (bit > 32 - kBits) d |= detailMask[index + 1] << (32 - bit);
  return d & ((1u << kBits) - 1);
}

// Two-bit codes. The tone table in use is packed per call into one 64-bit entry per level,
// int16 lanes {large, medium, small, -32768}, so that a pixel's three thresholds come with
// one gathered element. Thresholds below -32768 pack exactly (no entry lies below them);
// a table with one above 32767 would be wrong against an entry of 32767, so such a table
// is not packed and its segment goes block by block.
struct TwoBitGroupCodes {
  const int16_t* m;
  const uint32_t (*dotCode)[17];
  const ToneTriple* packedFrom = nullptr;
  bool exact = false;
  alignas(32) uint64_t packed[256];

  // Makes `packed` hold table t; false when t cannot be packed exactly.
  bool Prepare(const ToneTriple* t) {
    if (t == packedFrom) return exact;
    packedFrom = t;
    exact = true;
    auto lane = [](int32_t v) -> uint64_t {
      return static_cast<uint16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    };
    for (int32_t v = 0; v < 256; ++v) {
      const ToneTriple& e = t[v];
      exact &= e.large <= 32767 && e.medium <= 32767 && e.small <= 32767;
      packed[v] =
          lane(e.large) | lane(e.medium) << 16 | lane(e.small) << 32 | uint64_t{0x8000} << 48;
    }
    return exact;
  }

  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple* prim, const ToneTriple* part, int32_t w, uint32_t word,
             bool detail) const {
    PixelDotCodes{m, dotCode}.Block<kRamp, kRow1>(c, prim, part, w, word, detail);
  }

  // The 16 pixels of each row of eight blocks from level words `words`, detail bits `detail`
  // and matrix entries `e` (32, from the first block's index on), ORed into r0 and r1.
  DOTGEN_TARGET_AVX2 void Group(const ToneTriple*, const int32_t* words, uint32_t detail,
                                const int16_t* e, uint32_t* r0, uint32_t* r1) const {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    const __m256i d = LaneBits(detail);
    const __m256i levels = PixelLevels(w, d);
    const uint32_t silent =
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(SilentBlocks(w, d))));
    alignas(32) uint8_t lv[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lv), levels);
    static constexpr uint32_t kSilentPair[4] = {0, 0xF0F0, 0x0F0F, 0xFFFF};
    const uint32_t v0 = Pair(Compare(lv, e), Compare(lv + 4, e + 4));
    const uint32_t v1 = Pair(Compare(lv + 8, e + 8), Compare(lv + 12, e + 12));
    const uint32_t v2 = Pair(Compare(lv + 16, e + 16), Compare(lv + 20, e + 20));
    const uint32_t v3 = Pair(Compare(lv + 24, e + 24), Compare(lv + 28, e + 28));
    const uint32_t a = v0 & ~kSilentPair[silent & 3];
    const uint32_t b = v1 & ~kSilentPair[(silent >> 2) & 3];
    const uint32_t c = v2 & ~kSilentPair[(silent >> 4) & 3];
    const uint32_t f = v3 & ~kSilentPair[silent >> 6];
    *r0 |= (a & 0xFF) | (b & 0xFF) << 8 | (c & 0xFF) << 16 | (f & 0xFF) << 24;
    *r1 |= (a >> 8) | (b >> 8) << 8 | (c >> 8) << 16 | (f >> 8) << 24;
  }

  // Compare bytes of one block: its four pixels' thresholds, looked up by the levels at lv,
  // against entries e[0..3], one 16-bit flag per threshold. (Four loads build the vector
  // faster than a gather does.)
  DOTGEN_TARGET_AVX2 __m256i Compare(const uint8_t* lv, const int16_t* e) const {
    const __m256i t = _mm256_setr_epi64x(
        static_cast<long long>(packed[lv[0]]), static_cast<long long>(packed[lv[1]]),
        static_cast<long long>(packed[lv[2]]), static_cast<long long>(packed[lv[3]]));
    // Each entry four times over, for the four thresholds of its pixel; the low half takes
    // the block's left column (entries 0, 1), the high half its right column (2, 3).
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4,
                                            5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
    long long four;
    std::memcpy(&four, e, 8);
    return _mm256_cmpgt_epi16(t, _mm256_shuffle_epi8(_mm256_set1_epi64x(four), spread));
  }

  // Codes of blocks a and b from their compare flags: bits 0-7 the group byte of row 0,
  // bits 8-15 that of row 1. After the 16-to-8 pack each half holds block a's two pixels
  // then block b's, four threshold bytes {large, medium, small, pad} each; the shuffles put
  // the high code bit (large or medium) and the low one (large, or small without medium) of
  // each pixel at its bit: the left pixels from the low half, the right ones from the high.
  DOTGEN_TARGET_AVX2 static uint32_t Pair(__m256i a, __m256i b) {
    const int8_t z = -128;
    const __m256i pickA = _mm256_setr_epi8(z, z, 8, 8, z, z, 0, 0, z, z, 12, 12, z, z, 4, 4, 8, 8,
                                           z, z, 0, 0, z, z, 12, 12, z, z, 4, 4, z, z);
    const __m256i pickB = _mm256_setr_epi8(z, z, 10, 9, z, z, 2, 1, z, z, 14, 13, z, z, 6, 5, 10, 9,
                                           z, z, 2, 1, z, z, 14, 13, z, z, 6, 5, z, z);
    const __m256i pickC = _mm256_setr_epi8(z, z, 9, z, z, z, 1, z, z, z, 13, z, z, z, 5, z, 9, z, z,
                                           z, 1, z, z, z, 13, z, z, z, 5, z, z, z);
    const __m256i flags = _mm256_packs_epi16(a, b);
    const __m256i bits = _mm256_or_si256(
        _mm256_shuffle_epi8(flags, pickA),
        _mm256_andnot_si256(_mm256_shuffle_epi8(flags, pickC), _mm256_shuffle_epi8(flags, pickB)));
    const uint32_t mm = static_cast<uint32_t>(_mm256_movemask_epi8(bits));
    return (mm | mm >> 16) & 0xFFFF;
  }

  // Row 0 alone (one output line): the 16 pixels of row 0 of eight blocks into r0.
  DOTGEN_TARGET_AVX2 void GroupRowZero(const ToneTriple*, const int32_t* words, uint32_t detail,
                                       const int16_t* e, uint32_t* r0) const {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    const __m256i d = LaneBits(detail);
    const __m256i levels = RowZeroLevels(w, d);
    const uint32_t silent =
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(SilentBlocks(w, d))));
    alignas(32) uint8_t lv[32];  // bytes 0-7 blocks 0-3, bytes 16-23 blocks 4-7
    _mm256_store_si256(reinterpret_cast<__m256i*>(lv), levels);
    // Blocks 0, 1, 2, 3 of a half: bits 7-4 and 3-0 of byte 0, then of byte 1.
    static constexpr uint32_t kSilentBlock[4] = {0x00F0, 0x000F, 0xF000, 0x0F00};
    uint32_t silentBits[2] = {0, 0};
    for (int32_t b = 0; b < 8; ++b) {
      if ((silent >> b) & 1) silentBits[b >> 2] |= kSilentBlock[b & 3];
    }
    const uint32_t v0 = QuadRowZero(CompareRowZero(lv, e), CompareRowZero(lv + 4, e + 8));
    const uint32_t v1 =
        QuadRowZero(CompareRowZero(lv + 16, e + 16), CompareRowZero(lv + 20, e + 24));
    *r0 |= (v0 & ~silentBits[0]) | (v1 & ~silentBits[1]) << 16;
  }

  // Row 0 of two blocks: the levels at lv (a left, a right, b left, b right) against entries
  // e[0], e[2] (block a) and e[4], e[6] (block b).
  DOTGEN_TARGET_AVX2 __m256i CompareRowZero(const uint8_t* lv, const int16_t* e) const {
    const __m256i t = _mm256_setr_epi64x(
        static_cast<long long>(packed[lv[0]]), static_cast<long long>(packed[lv[1]]),
        static_cast<long long>(packed[lv[2]]), static_cast<long long>(packed[lv[3]]));
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 8, 9, 8,
                                            9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    const __m256i entries =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e)));
    return _mm256_cmpgt_epi16(t, _mm256_shuffle_epi8(entries, spread));
  }

  // Row 0 codes of four blocks from the compare flags of blocks (0, 1) and (2, 3): bytes 0
  // and 1 of the group's row-0 word. After the pack the low half holds blocks 0 and 2, the
  // high half blocks 1 and 3, each left pixel then right, four threshold bytes a pixel.
  DOTGEN_TARGET_AVX2 static uint32_t QuadRowZero(__m256i a, __m256i b) {
    const int8_t z = -128;
    const __m256i pickA = _mm256_setr_epi8(z, z, z, z, 4, 4, 0, 0, z, z, z, z, 12, 12, 8, 8, 4, 4,
                                           0, 0, z, z, z, z, 12, 12, 8, 8, z, z, z, z);
    const __m256i pickB = _mm256_setr_epi8(z, z, z, z, 6, 5, 2, 1, z, z, z, z, 14, 13, 10, 9, 6, 5,
                                           2, 1, z, z, z, z, 14, 13, 10, 9, z, z, z, z);
    const __m256i pickC = _mm256_setr_epi8(z, z, z, z, 5, z, 1, z, z, z, z, z, 13, z, 9, z, 5, z, 1,
                                           z, z, z, z, z, 13, z, 9, z, z, z, z, z);
    const __m256i flags = _mm256_packs_epi16(a, b);
    const __m256i bits = _mm256_or_si256(
        _mm256_shuffle_epi8(flags, pickA),
        _mm256_andnot_si256(_mm256_shuffle_epi8(flags, pickC), _mm256_shuffle_epi8(flags, pickB)));
    const uint32_t mm = static_cast<uint32_t>(_mm256_movemask_epi8(bits));
    return (mm | mm >> 16) & 0xFFFF;
  }
};

// One-bit dots: the one-bit value of a level is the large threshold of its triple, compared
// as 32-bit values, so no packed table is needed.
struct OneBitGroupCodes {
  const int16_t* m;
  const uint32_t* pixelMask;

  bool Prepare(const ToneTriple*) { return true; }

  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple* prim, const ToneTriple* part, int32_t w, uint32_t word,
             bool detail) const {
    OneBitCodes{m, pixelMask}.Block<kRamp, kRow1>(c, prim, part, w, word, detail);
  }

  // The 32 pixels of each row of sixteen blocks, as TwoBitCodes::Group (64 entries).
  DOTGEN_TARGET_AVX2 void Group(const ToneTriple* prim, const int32_t* words, uint32_t detail,
                                const int16_t* e, uint32_t* r0, uint32_t* r1) const {
    const int32_t* large = &prim[0].large;
    // Dwords after the two packs hold blocks 0, 2, 4, 6 | 1, 3, 5, 7: back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // Per half (four blocks, bytes r0 left, r1 left, r0 right, r1 right each): row 0's eight
    // pixels from bit 7 down into bytes 0-7, row 1's into bytes 8-15.
    const __m256i bitOrder = _mm256_setr_epi8(14, 12, 10, 8, 6, 4, 2, 0, 15, 13, 11, 9, 7, 5, 3, 1,
                                              14, 12, 10, 8, 6, 4, 2, 0, 15, 13, 11, 9, 7, 5, 3, 1);
    uint32_t mm[2];
    for (int32_t h = 0; h < 2; ++h) {
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 8 * h));
      const __m256i d = LaneBits((detail >> (8 * h)) & 0xFF);
      const __m256i levels = PixelLevels(w, d);
      const __m128i low = _mm256_castsi256_si128(levels);
      const __m128i high = _mm256_extracti128_si256(levels, 1);
      const int16_t* eh = e + 32 * h;
      const __m256i c01 = _mm256_packs_epi32(Compare(large, low, eh),
                                             Compare(large, _mm_srli_si128(low, 8), eh + 8));
      const __m256i c23 = _mm256_packs_epi32(Compare(large, high, eh + 16),
                                             Compare(large, _mm_srli_si128(high, 8), eh + 24));
      __m256i flags = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(c01, c23), order);
      flags = _mm256_andnot_si256(SilentBlocks(w, d), flags);
      mm[h] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(flags, bitOrder)));
    }
    // mm[h]: bytes row 0, row 1 of group byte 2h, then row 0, row 1 of byte 2h + 1.
    *r0 |= (mm[0] & 0xFF) | ((mm[0] >> 8) & 0xFF00) | (mm[1] & 0xFF) << 16 |
           ((mm[1] >> 16) & 0xFF) << 24;
    *r1 |= ((mm[0] >> 8) & 0xFF) | (mm[0] >> 24) << 8 | ((mm[1] >> 8) & 0xFF) << 16 |
           (mm[1] >> 24) << 24;
  }

  // Two blocks: the large thresholds of their eight pixels' levels (low eight bytes of
  // `index`) against entries e[0..7], one 32-bit flag each.
  DOTGEN_TARGET_AVX2 static __m256i Compare(const int32_t* large, __m128i index, const int16_t* e) {
    const __m256i i = _mm256_cvtepu8_epi32(index);
    const __m256i triple = _mm256_add_epi32(_mm256_add_epi32(i, i), i);  // ToneTriple stride
    const __m256i v = _mm256_i32gather_epi32(large, triple, 4);
    const __m256i entries =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e)));
    return _mm256_cmpgt_epi32(v, entries);
  }

  // Row 0 alone (one output line): the 32 pixels of row 0 of sixteen blocks into r0.
  DOTGEN_TARGET_AVX2 void GroupRowZero(const ToneTriple* prim, const int32_t* words,
                                       uint32_t detail, const int16_t* e, uint32_t* r0) const {
    const int32_t* large = &prim[0].large;
    __m256i cmp[4], silent[2];
    for (int32_t h = 0; h < 2; ++h) {
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 8 * h));
      const __m256i d = LaneBits((detail >> (8 * h)) & 0xFF);
      const __m256i levels = RowZeroLevels(w, d);
      silent[h] = SilentBlocks(w, d);
      cmp[2 * h] = CompareRowZero(large, _mm256_castsi256_si128(levels), e + 32 * h);
      cmp[2 * h + 1] = CompareRowZero(large, _mm256_extracti128_si256(levels, 1), e + 32 * h + 16);
    }
    // Two packs leave pairs of blocks (0 1, 4 5, 8 9, 12 13 | 2 3, 6 7, 10 11, 14 15), two
    // flag bytes a block; back in order, then each byte's eight pixels from bit 7 down.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i flags = _mm256_permutevar8x32_epi32(
        _mm256_packs_epi16(_mm256_packs_epi32(cmp[0], cmp[1]), _mm256_packs_epi32(cmp[2], cmp[3])),
        order);
    // Silent blocks as 16-bit lanes in block order (the pack interleaves the halves by 64 bits).
    const __m256i quiet = _mm256_permute4x64_epi64(_mm256_packs_epi32(silent[0], silent[1]), 0xD8);
    flags = _mm256_andnot_si256(quiet, flags);
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    *r0 |= static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(flags, reverse)));
  }

  // Row 0 of four blocks: the large thresholds of the levels in the low eight bytes of
  // `index` (left, right per block) against the even entries of e[0..15].
  DOTGEN_TARGET_AVX2 static __m256i CompareRowZero(const int32_t* large, __m128i index,
                                                   const int16_t* e) {
    const __m256i i = _mm256_cvtepu8_epi32(index);
    const __m256i triple = _mm256_add_epi32(_mm256_add_epi32(i, i), i);
    const __m256i v = _mm256_i32gather_epi32(large, triple, 4);
    const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e));
    const __m256i entries = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
    return _mm256_cmpgt_epi32(v, entries);
  }
};

// The row walk of row_walk.h with whole groups of flat segments handed to Codes::Group;
// ramp segments and the other blocks go block by block.
template <int32_t kGroupPixels, bool kRow1, typename Codes>
DOTGEN_TARGET_AVX2 void WalkRowGroups(const V1Work& work, const HSegment segments[5],
                                      const uint32_t group[2], const ToneTriple (*set)[256],
                                      int32_t z, int32_t p, int32_t screenIndex,
                                      const int32_t* levelRow, const uint32_t* detailMask,
                                      uint8_t* const out[2], const uint32_t bitMask[33],
                                      Codes& codes, const uint32_t* pixelBits) {
  constexpr int32_t kGroupBlocks = kGroupPixels / 2;
  const int32_t size = work.screen[0] * work.screen[1];
  const int32_t mask = size - 1;
  const int16_t* m = work.screenMatrix;
  RowCursor c{group[0], group[1], p, 0, 0, 0, 0, screenIndex};

  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = segments[s];
    if (seg.startX >= seg.endX) continue;
    const ToneTriple* prim = set[PrimaryTable(s, z)];
    const ToneTriple* part = set[PartnerTable(s, z)];
    const int32_t blocks = ((seg.endX - seg.startX - 1) >> 1) + 1;
    if (seg.flat == 0) {
      WalkSegment<kGroupPixels, true, kRow1>(c, blocks, prim, part,
                                             seg.startX - work.hSegments[s].startX, seg.length,
                                             mask, levelRow, detailMask, out, bitMask, codes);
      continue;
    }
    const bool groups = codes.Prepare(prim);
    for (int32_t b = 0; b < blocks;) {
      const int32_t first = (c.i + 4) & mask;
      if (groups && c.p == 0 && blocks - b >= kGroupBlocks && first + 4 * kGroupBlocks <= size) {
        uint32_t r0 = c.r0, r1 = c.r1;
        const uint32_t detail = DetailBits<kGroupBlocks>(detailMask, c.maskIndex, c.maskBit);
        if (kRow1) {
          codes.Group(prim, levelRow + c.level, detail, m + first, &r0, &r1);
        } else {
          codes.GroupRowZero(prim, levelRow + c.level, detail, m + first, &r0);
        }
        WriteGroup(out, c.offset, r0, kRow1 ? r1 : r0);
        c.offset += 4;
        c.r0 = c.r1 = 0;
        c.i = first + 4 * (kGroupBlocks - 1);
        c.level += kGroupBlocks;
        c.maskBit += kGroupBlocks;
        if (c.maskBit >= 32) {
          c.maskBit -= 32;
          ++c.maskIndex;
        }
        b += kGroupBlocks;
        continue;
      }
      WalkBlock<kGroupPixels, false, kRow1>(c, prim, part, 0, mask, levelRow, detailMask, out,
                                            bitMask, codes);
      ++b;
    }
  }

  FinishSpan<kGroupPixels>(work.startPhase, work.count, c.p, c.offset, c.r0, kRow1 ? c.r1 : c.r0,
                           out, pixelBits);
}

}  // namespace

DOTGEN_TARGET_AVX2 void ScreenRowAvx2(const V1Work& work, const HSegment segments[5],
                                      const uint32_t group[2], const ToneTriple (*set)[256],
                                      int32_t z, int32_t p, int32_t screenIndex,
                                      const int32_t* levelRow, const uint32_t* detailMask,
                                      uint8_t* const out[2], const uint32_t bitMask[33],
                                      const uint32_t dotCode[4][17]) {
  TwoBitGroupCodes codes;
  codes.m = work.screenMatrix;
  codes.dotCode = dotCode;
  if (out[0] != out[1]) {
    WalkRowGroups<16, true>(work, segments, group, set, z, p, screenIndex, levelRow, detailMask,
                            out, bitMask, codes, dotCode[3]);
  } else {
    WalkRowGroups<16, false>(work, segments, group, set, z, p, screenIndex, levelRow, detailMask,
                             out, bitMask, codes, dotCode[3]);
  }
}

DOTGEN_TARGET_AVX2 void Mode1ScreenRowAvx2(const V1Work& work, const HSegment segments[5],
                                           const uint32_t group[2], const ToneTriple (*set)[256],
                                           int32_t z, int32_t p, int32_t screenIndex,
                                           const int32_t* levelRow, const uint32_t* detailMask,
                                           uint8_t* const out[2], const uint32_t bitMask[33],
                                           const uint32_t pixelMask[33]) {
  OneBitGroupCodes codes;
  codes.m = work.screenMatrix;
  codes.pixelMask = pixelMask;
  if (out[0] != out[1]) {
    WalkRowGroups<32, true>(work, segments, group, set, z, p, screenIndex, levelRow, detailMask,
                            out, bitMask, codes, pixelMask);
  } else {
    WalkRowGroups<32, false>(work, segments, group, set, z, p, screenIndex, levelRow, detailMask,
                             out, bitMask, codes, pixelMask);
  }
}

}  // namespace dotgen

#endif
