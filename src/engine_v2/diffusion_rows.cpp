#include "engine_v2/diffusion_rows.h"

#include "engine_v2/diffusion_blocks.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

constexpr int32_t kGroupPixels = 32;
constexpr int32_t kCounterA = 5;
constexpr int32_t kCounterB = 7;

using OneBitBlock = uint32_t (*)(DiffusionState<int32_t>&, int32_t*, const int32_t*,
                                 const int32_t*, const OneBitStage&, int32_t);

// One bit per dot: the blocks of every segment, the output words, the tail of the span
// and the carries left at the last block's columns.
void DiffuseOneBitRow(const V2Row& r, const V2DiffusionRow& diff, const int32_t* lut,
                      const uint32_t* grayWords, const uint32_t pixelMask[33], OneBitBlock block,
                      int32_t counter) {
  DiffusionState<int32_t> st;
  st.noise.s = diff.seed;
  st.emptyRun = counter;
  uint32_t w0 = r.group[0], w1 = r.group[1];
  int32_t p = r.groupPos, offset = 0, level = 0;
  bool any = false;
  int32_t lastX = 0;
  int32_t* const R = diff.errorRow;

  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = r.segments[s];
    for (int32_t x = seg.startX; x < seg.endX; x += 2) {
      const uint32_t word = grayWords[level++];
      const int32_t levels[4] = {lut[word >> 24], lut[(word >> 16) & 255], lut[(word >> 8) & 255],
                                 lut[word & 255]};
      const uint32_t g = block(st, R + x, levels, diff.edTable, OneBitStage{}, counter);
      if (g & 1u) w0 |= pixelMask[p];
      if (g & 2u) w0 |= pixelMask[p + 1];
      if (g & 4u) w1 |= pixelMask[p];
      if (g & 8u) w1 |= pixelMask[p + 1];
      p += 2;
      if (p == kGroupPixels) {
        WriteGroupBytes(r.out, offset, w0, w1, 4);
        offset += 4;
        w0 = w1 = 0;
        p = 0;
      }
      lastX = x;
      any = true;
    }
  }

  // The tail: the pixel past an odd span is cleared, a partial word goes out by bytes.
  const int32_t n = (r.view->startPhase + r.view->count) & (kGroupPixels - 1);
  if (n & 1) {
    w0 &= ~pixelMask[n];
    w1 &= ~pixelMask[n];
  }
  if (p != 0) {
    WriteGroupBytes(r.out, offset, w0, w1, (n + 7) / 8);
  } else if (n == kGroupPixels - 1 && offset > 0) {
    r.out[1][offset - 1] &= static_cast<uint8_t>(~1u);
    r.out[0][offset - 1] &= static_cast<uint8_t>(~1u);
  }
  if (any) {
    R[lastX] = st.A;
    R[lastX + 1] = st.B;
  }
}

}  // namespace

void V2Diffusion1A(const V2Row& row, const V2DiffusionRow& diff, const int32_t* lut,
                   const uint32_t* grayWords, const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(row, diff, lut, grayWords, pixelMask, DiffuseBlockA<int32_t, OneBitStage>,
                   kCounterA);
}

void V2Diffusion1B(const V2Row& row, const V2DiffusionRow& diff, const int32_t* lut,
                   const uint32_t* grayWords, const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(row, diff, lut, grayWords, pixelMask, DiffuseBlockB<int32_t, OneBitStage>,
                   kCounterB);
}

}  // namespace dotgen
