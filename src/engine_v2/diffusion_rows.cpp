// Engine V2's one-bit error-diffusion rows: the level sources of a block (gray or 16-bit
// input, one dot size, or two sizes whose medium dots the screen places first), and the
// row that runs a diffusion block routine over the call's clipped segments, packs the
// dots 32 pixels to a group word, ends the span and leaves the carries in the error row.
#include "engine_v2/diffusion_rows.h"

#include "engine_v2/diffusion_blocks.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

constexpr int32_t kGroupPixels = 32;
constexpr int32_t kCounterA = 5;
constexpr int32_t kCounterB = 7;

// Matrix entries i .. i + 3 of a block hold (row 0, x), (row 1, x), (row 0, x+1),
// (row 1, x+1); the blocks number their pixels row 0 x, row 0 x+1, row 1 x, row 1 x+1.
constexpr int32_t kMatrixAt[4] = {0, 2, 1, 3};

// The sources of a block's levels. Block(b, p) fills the four levels of block b and
// returns the stage that says which pixels the screen has already dotted; the two-size
// sources advance their matrix index by 4 per block, as the threshold routines do.
struct GrayOneSize {
  using Stage = OneBitStage;
  const int32_t* lut;
  const uint32_t* words;

  Stage Block(int32_t b, int32_t p[4]) {
    const uint32_t w = words[b];
    p[0] = lut[w >> 24];
    p[1] = lut[(w >> 16) & 255];
    p[2] = lut[(w >> 8) & 255];
    p[3] = lut[w & 255];
    return {};
  }
};

struct GrayTwoSize {
  using Stage = TwoSizeStage;
  const int32_t* lut;  // small plus medium; the medium amounts follow at lut + 256
  const uint32_t* words;
  const int16_t* matrix;
  int32_t mask;
  int32_t i;

  Stage Block(int32_t b, int32_t p[4]) {
    i = (i + 4) & mask;
    const uint32_t w = words[b];
    const uint32_t gray[4] = {w >> 24, (w >> 16) & 255, (w >> 8) & 255, w & 255};
    uint32_t preset = 0;
    for (int32_t k = 0; k < 4; ++k) {
      p[k] = lut[gray[k]];
      if (matrix[i + kMatrixAt[k]] < lut[256 + gray[k]]) preset |= 1u << k;
    }
    return {preset};
  }
};

// 16-bit values of block b: words[2b] holds row 0's pair, words[2b + 1] row 1's, the left
// pixel in the high half.
inline void PairValues(const int32_t* words, int32_t b, uint32_t v[4]) {
  const uint32_t w0 = static_cast<uint32_t>(words[2 * b]);
  const uint32_t w1 = static_cast<uint32_t>(words[2 * b + 1]);
  v[0] = w0 >> 16;
  v[1] = w0 & 0xFFFF;
  v[2] = w1 >> 16;
  v[3] = w1 & 0xFFFF;
}

struct WideOneSize {
  using Stage = OneBitStage;
  const ToneTriple* wide;  // null: every level is 0
  const int32_t* words;

  Stage Block(int32_t b, int32_t p[4]) {
    uint32_t v[4];
    PairValues(words, b, v);
    for (int32_t k = 0; k < 4; ++k) p[k] = wide != nullptr ? wide[v[k]].large : 0;
    return {};
  }
};

struct WideTwoSize {
  using Stage = TwoSizeStage;
  const ToneTriple* wide;
  const int32_t* words;
  const int16_t* matrix;
  int32_t mask;
  int32_t i;

  Stage Block(int32_t b, int32_t p[4]) {
    i = (i + 4) & mask;
    uint32_t v[4];
    PairValues(words, b, v);
    uint32_t preset = 0;
    for (int32_t k = 0; k < 4; ++k) {
      p[k] = wide != nullptr ? wide[v[k]].small : 0;
      const int32_t medium = wide != nullptr ? wide[v[k]].medium : 0;
      if (matrix[i + kMatrixAt[k]] < medium) preset |= 1u << k;
    }
    return {preset};
  }
};

template <typename Stage>
using OneBitBlock = uint32_t (*)(DiffusionState<int32_t>&, int32_t*, const int32_t*, const int32_t*,
                                 const Stage&, int32_t);

// One bit per dot: the blocks of every segment, the output words, the tail of the span
// and the carries left at the last block's columns.
template <typename Source>
void DiffuseOneBitRow(const V2Row& r, const V2DiffusionRow& diff, Source source,
                      OneBitBlock<typename Source::Stage> block, int32_t counter,
                      const uint32_t pixelMask[33]) {
  DiffusionState<int32_t> st;
  st.noise.s = diff.seed;
  st.emptyRun = counter;
  uint32_t w0 = r.group[0], w1 = r.group[1];
  int32_t p = r.groupPos, offset = 0, b = 0;
  bool any = false;
  int32_t lastX = 0;
  int32_t* const R = diff.errorRow;

  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = r.segments[s];
    for (int32_t x = seg.startX; x < seg.endX; x += 2) {
      int32_t levels[4];
      const typename Source::Stage stage = source.Block(b++, levels);
      const uint32_t g = block(st, R + x, levels, diff.edTable, stage, counter);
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

  FinishSpan<kGroupPixels>(r.view->startPhase, r.view->count, p, offset, w0, w1, r.out, pixelMask);
  if (any) {
    R[lastX] = st.A;
    R[lastX + 1] = st.B;
  }
}

int32_t MatrixMask(const V2Row& r) { return r.view->screen[0] * r.view->screen[1] - 1; }

}  // namespace

void V2Diffusion1A(const V2Row& row, const V2DiffusionRow& diff, const V2OneBitLevels& levels,
                   const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(row, diff, GrayOneSize{levels.lut, levels.grayWords},
                   DiffuseBlockA<int32_t, OneBitStage>, kCounterA, pixelMask);
}

void V2Diffusion1B(const V2Row& row, const V2DiffusionRow& diff, const V2OneBitLevels& levels,
                   const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(row, diff, GrayOneSize{levels.lut, levels.grayWords},
                   DiffuseBlockB<int32_t, OneBitStage>, kCounterB, pixelMask);
}

void V2Diffusion1ATwoSize(const V2Row& row, const V2DiffusionRow& diff,
                          const V2OneBitLevels& levels, const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(
      row, diff,
      GrayTwoSize{levels.lut, levels.grayWords, row.matrix, MatrixMask(row), row.screenIndex},
      DiffuseBlockA<int32_t, TwoSizeStage>, kCounterA, pixelMask);
}

void V2Diffusion1BTwoSize(const V2Row& row, const V2DiffusionRow& diff,
                          const V2OneBitLevels& levels, const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(
      row, diff,
      GrayTwoSize{levels.lut, levels.grayWords, row.matrix, MatrixMask(row), row.screenIndex},
      DiffuseBlockB<int32_t, TwoSizeStage>, kCounterB, pixelMask);
}

void V2DiffusionW1A(const V2Row& row, const V2DiffusionRow& diff, const V2OneBitLevels& levels,
                    const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(row, diff, WideOneSize{levels.wide, levels.pairWords},
                   DiffuseBlockA<int32_t, OneBitStage>, kCounterA, pixelMask);
}

void V2DiffusionW1B(const V2Row& row, const V2DiffusionRow& diff, const V2OneBitLevels& levels,
                    const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(row, diff, WideOneSize{levels.wide, levels.pairWords},
                   DiffuseBlockB<int32_t, OneBitStage>, kCounterB, pixelMask);
}

void V2DiffusionW1ATwoSize(const V2Row& row, const V2DiffusionRow& diff,
                           const V2OneBitLevels& levels, const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(
      row, diff,
      WideTwoSize{levels.wide, levels.pairWords, row.matrix, MatrixMask(row), row.screenIndex},
      DiffuseBlockA<int32_t, TwoSizeStage>, kCounterA, pixelMask);
}

void V2DiffusionW1BTwoSize(const V2Row& row, const V2DiffusionRow& diff,
                           const V2OneBitLevels& levels, const uint32_t pixelMask[33]) {
  DiffuseOneBitRow(
      row, diff,
      WideTwoSize{levels.wide, levels.pairWords, row.matrix, MatrixMask(row), row.screenIndex},
      DiffuseBlockB<int32_t, TwoSizeStage>, kCounterB, pixelMask);
}

}  // namespace dotgen
