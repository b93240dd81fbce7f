// One-bit dots: a pixel prints when the one-bit value of its level exceeds its matrix
// entry; bits are packed 32 pixels to a group word and written four bytes at a time.
#include "kernels/dots1.h"

#include "dotgen/dotgen.h"
#include "kernels/kernels.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

constexpr int32_t kGroupPixels = 32;

// pixelMask when v exceeds the matrix entry, else 0, without a branch: the matrix is
// noise, so a branch on it would mispredict half the time.
inline uint32_t BitIfAbove(uint32_t pixelMask, int32_t v, int32_t entry) {
  return pixelMask & (0u - static_cast<uint32_t>(v > entry));
}

// The bits of one block: the one-bit value of a level is the large value of its triple
// (blended in a ramp), compared with each pixel's own matrix entry.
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

}  // namespace

void BuildPixelMask(uint32_t pixelMask[33]) {
  for (int32_t p = 0; p < kGroupPixels; ++p) pixelMask[p] = uint32_t{1} << kPixelBit[p];
  pixelMask[kGroupPixels] = 0;
}

void Mode1ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                    const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                    const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                    const uint32_t bitMask[33], const uint32_t pixelMask[33]) {
  WalkRow<kGroupPixels>(FrameViewOf(work), segments, group, set, z, p, screenIndex, levelRow,
                        detailMask, out, bitMask, OneBitCodes{work.screenMatrix, pixelMask},
                        pixelMask);
}

void Mode1FirstColumn(const V1Work& work, KernelFrame& frame, int32_t n,
                      const ToneTriple triples[kV1Slots][4], const uint32_t pixelMask[33]) {
  const int16_t* m = work.screenMatrix;
  const int32_t q = work.startPhase & ~1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = frame.screenIndex[k];
    const ToneTriple* t = triples[k];
    if (t[0].large > m[i]) frame.group[k][0] |= pixelMask[q];
    if (t[1].large > m[i + 2]) frame.group[k][0] |= pixelMask[q + 1];
    if (t[2].large > m[i + 1]) frame.group[k][1] |= pixelMask[q];
    if (t[3].large > m[i + 3]) frame.group[k][1] |= pixelMask[q + 1];
  }
}

void Mode1MergeLeading(const V1Work& work, KernelFrame& frame, int32_t n,
                       const uint32_t pixelMask[33]) {
  uint32_t keep = 0;
  for (int32_t k = 0; k < work.startPhase; ++k) keep |= pixelMask[k];
  const int32_t rows = work.rows == 2 ? 2 : 1;
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t j = 0; j < rows; ++j) {
      uint32_t& g = frame.group[k][j];
      g = (g & 0xFF & ~keep) | (frame.outRows[k][j][0] & keep);
    }
  }
}

int32_t Mode1Kernel5(V1Work& work) { return RunV1Kernel(work, 5, 1); }
int32_t Mode1Kernel8(V1Work& work) { return RunV1Kernel(work, 8, 1); }
int32_t Mode1Kernel9(V1Work& work) { return RunV1Kernel(work, 9, 1); }

}  // namespace dotgen
