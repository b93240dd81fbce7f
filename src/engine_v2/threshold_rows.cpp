// Engine V2's threshold row routines: the screen-row walk shared with Engine V1, with
// every block a detail block, and the level of each pixel taken from the gray or 16-bit
// pre-pass.
#include <cstdint>

#include "engine_v2/kernels.h"
#include "kernels/dot_codes.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

// Subtracting 1 from 0u wraps to all ones and subtracting 0 leaves 0, so the mask is kept whole or
// cleared without a branch.
inline uint32_t BitIf(bool on, uint32_t mask) { return mask & (0u - static_cast<uint32_t>(on)); }

// One bit from an 8-bit gray: a dot where the level's value exceeds the matrix entry.
struct GrayBitCodes {
  // A block uses four consecutive entries, column by column: i and i + 1 for the left pixel's two
  // rows, i + 2 and i + 3 for the right pixel's.
  const int16_t* m;
  const int32_t* lut;
  const uint32_t* pixelMask;

  // The word packs the block's grays from the top byte down, first row before second: 0x10FF2080
  // holds 0x10 and 0xFF for r0, then 0x20 and 0x80 for r1.
  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple*, const ToneTriple*, int32_t, uint32_t word,
             bool) const {
    const int32_t i = c.i;
    const uint32_t left = pixelMask[c.p], right = pixelMask[c.p + 1];
    c.r0 |= BitIf(lut[word >> 24] > m[i], left) | BitIf(lut[(word >> 16) & 255] > m[i + 2], right);
    // Without kRow1 the low two bytes are ignored and r1 stays as it was.
    if (kRow1)
      c.r1 |=
          BitIf(lut[(word >> 8) & 255] > m[i + 1], left) | BitIf(lut[word & 255] > m[i + 3], right);
  }
};

// The 16-bit routines read the pixel pair words of their own channel by block.
struct WideBitCodes {
  const int16_t* m;
  const ToneTriple* wide;
  const int32_t* words;
  const uint32_t* pixelMask;

  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple*, const ToneTriple*, int32_t, uint32_t, bool) const {
    // The adapters pass a null table for any zone other than 1; such a block adds no dots.
    if (wide == nullptr) return;
    const int32_t i = c.i;
    // Four 16-bit levels need two words, so c.level serves as a block index: 3 reads words 6 and
    // 7. The unsigned cast keeps a level of 0x8000 or more from becoming a negative index after
    // the shift.
    const uint32_t w0 = static_cast<uint32_t>(words[2 * c.level]);
    const uint32_t w1 = static_cast<uint32_t>(words[2 * c.level + 1]);
    const uint32_t left = pixelMask[c.p], right = pixelMask[c.p + 1];
    c.r0 |=
        BitIf(wide[w0 >> 16].large > m[i], left) | BitIf(wide[w0 & 0xFFFF].large > m[i + 2], right);
    if (kRow1)
      c.r1 |= BitIf(wide[w1 >> 16].large > m[i + 1], left) |
              BitIf(wide[w1 & 0xFFFF].large > m[i + 3], right);
  }
};

// Two-bit counterpart of WideBitCodes: DotOf picks the row of dotCode and the pixel position its
// column, so the codes can be ORed in directly.
struct WideDotCodes {
  const int16_t* m;
  const ToneTriple* wide;
  const int32_t* words;
  const uint32_t (*dotCode)[17];

  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple*, const ToneTriple*, int32_t, uint32_t, bool) const {
    if (wide == nullptr) return;
    const int32_t i = c.i, p = c.p;
    const uint32_t w0 = static_cast<uint32_t>(words[2 * c.level]);
    const uint32_t w1 = static_cast<uint32_t>(words[2 * c.level + 1]);
    c.r0 |= dotCode[DotOf(wide[w0 >> 16], m[i])][p] |
            dotCode[DotOf(wide[w0 & 0xFFFF], m[i + 2])][p + 1];
    if (kRow1)
      c.r1 |= dotCode[DotOf(wide[w1 >> 16], m[i + 1])][p] |
              dotCode[DotOf(wide[w1 & 0xFFFF], m[i + 3])][p + 1];
  }
};

// The walk hands each block its segment's tables; these routines read their levels
// through the codes alone.
constexpr ToneTriple kNoLevels[3][256] = {};

}  // namespace

// The walk places 32 one-bit dots in a word; the mask's 33rd entry keeps p + 1 in range even at p
// = 31.
void V2Threshold1(const V2Row& r, const int32_t* lut, const uint32_t* grayWords,
                  const uint32_t pixelMask[33]) {
  WalkRow<32>(*r.view, r.segments, r.group, kNoLevels, 1, r.groupPos, r.screenIndex,
              reinterpret_cast<const int32_t*>(grayWords), r.allDetail, r.out, r.bitMask,
              GrayBitCodes{r.matrix, lut, pixelMask}, pixelMask);
}

// Unlike its neighbours, this passes the real level tables and zone to the walk, since
// PixelDotCodes is given none of its own.
void V2Threshold2(const V2Row& r, const ToneTriple (*set)[256], int32_t z,
                  const uint32_t* grayWords, const uint32_t dotCode[4][17]) {
  WalkRow<16>(*r.view, r.segments, r.group, set, z, r.groupPos, r.screenIndex,
              reinterpret_cast<const int32_t*>(grayWords), r.allDetail, r.out, r.bitMask,
              PixelDotCodes{r.matrix, dotCode}, dotCode[3]);
}

// With SSE2 only row 3 of dotCode is used, so changes to rows 0 to 2 show up only in the fallback.
void V2Threshold2Blocks(const V2Row& r, const ToneTriple (*set)[256], int32_t z,
                        const uint32_t* grayWords, const uint32_t dotCode[4][17]) {
#if defined(__SSE2__)
  WalkRow<16>(*r.view, r.segments, r.group, set, z, r.groupPos, r.screenIndex,
              reinterpret_cast<const int32_t*>(grayWords), r.allDetail, r.out, r.bitMask,
              BlockVectorCodes{r.matrix}, dotCode[3]);
#else
  V2Threshold2(r, set, z, grayWords, dotCode);
#endif
}

// pairWords goes in twice: the walk needs a word array, while the codes ignore the word it hands
// them and index the pairs themselves.
void V2ThresholdW1(const V2Row& r, const ToneTriple* wide, const int32_t* pairWords,
                   const uint32_t pixelMask[33]) {
  WalkRow<32>(*r.view, r.segments, r.group, kNoLevels, 1, r.groupPos, r.screenIndex, pairWords,
              r.allDetail, r.out, r.bitMask, WideBitCodes{r.matrix, wide, pairWords, pixelMask},
              pixelMask);
}

void V2ThresholdW2(const V2Row& r, const ToneTriple* wide, const int32_t* pairWords,
                   const uint32_t dotCode[4][17]) {
  WalkRow<16>(*r.view, r.segments, r.group, kNoLevels, 1, r.groupPos, r.screenIndex, pairWords,
              r.allDetail, r.out, r.bitMask, WideDotCodes{r.matrix, wide, pairWords, dotCode},
              dotCode[3]);
}

}  // namespace dotgen
