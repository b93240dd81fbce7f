// Two-bit error-diffusion row routines: the cascade of a screened large-dot stage and
// two diffusion stages (medium, then small dots) walked block by block over the call's
// segments, with one noise draw shared by both stages.
#include "engine_v2/diffusion_two_bit_rows.h"

#include "engine_v2/diffusion_cascade.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

using namespace cascade;

// What lasts from block to block within one call: both stages' state, the shared noise
// and the column of the next block.
struct CascadeRun {
  DiffusionState<int32_t> medium, small;
  DiffusionNoise noise;
  const HSegment* segments;
  int32_t segment = -1;
  int32_t blocksLeft = 0;
  int32_t x = 0;
  int32_t lastX = -1;

  // Column of the next block: blocks run through the non-empty segments in order.
  int32_t NextColumn() {
    while (blocksLeft == 0) {
      const HSegment& s = segments[++segment];
      if (s.startX < s.endX) {
        x = s.startX;
        blocksLeft = ((s.endX - s.startX - 1) >> 1) + 1;
      }
    }
    --blocksLeft;
    lastX = x;
    x += 2;
    return lastX;
  }
};

// The codes of one block for WalkRow: screen stage, medium stage, small stage.
template <typename Family, typename Triples>
struct CascadeCodes {
  CascadeRun* run;
  Triples triples;
  const int16_t* matrix;
  const uint32_t (*dotCode)[17];
  int32_t* mediumRow;
  int32_t* smallRow;
  const int32_t* edTable;

  // Bit k for each pixel k of the block at p whose code has its high bit (medium or large).
  uint32_t MediumOrLarge(const RowCursor& c) const {
    const uint32_t* high = dotCode[2];
    return ((c.r0 & high[c.p]) != 0 ? 1u : 0u) | ((c.r0 & high[c.p + 1]) != 0 ? 2u : 0u) |
           ((c.r1 & high[c.p]) != 0 ? 4u : 0u) | ((c.r1 & high[c.p + 1]) != 0 ? 8u : 0u);
  }

  void Place(RowCursor& c, int32_t value, uint32_t pixels) const {
    const uint32_t* code = dotCode[value];
    if (pixels & 1u) c.r0 |= code[c.p];
    if (pixels & 2u) c.r0 |= code[c.p + 1];
    if (pixels & 4u) c.r1 |= code[c.p];
    if (pixels & 8u) c.r1 |= code[c.p + 1];
  }

  // Every row is worked out even with one output line: both rows feed the error.
  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple* prim, const ToneTriple* part, int32_t w, uint32_t,
             bool) const {
    CascadeRun& r = *run;
    const int32_t x = r.NextColumn();
    ToneTriple t[4];
    triples.template Of<kRamp>(c.level, prim, part, w, t);

    uint32_t large = 0;
    for (int32_t k = 0; k < 4; ++k)
      if (t[k].large > matrix[c.i + kMatrixAt[k]]) large |= 1u << k;
    Place(c, 3, large);

    const int32_t medium[4] = {t[0].medium, t[1].medium, t[2].medium, t[3].medium};
    const MediumStage first{MediumOrLarge(c)};
    r.medium.noise = r.noise;
    const uint32_t m = Family::Block(r.medium, mediumRow + x, medium, edTable, first);
    r.noise = r.medium.noise;
    Place(c, 2, first.Placed(m));

    const int32_t any[4] = {t[0].small, t[1].small, t[2].small, t[3].small};
    typename Family::Small second;
    second.preset = MediumOrLarge(c);
    r.small.noise = r.noise;
    r.small.noise.secondStage = true;
    const uint32_t s = Family::Block(r.small, smallRow + x, any, edTable, second);
    r.noise = r.small.noise;
    r.noise.secondStage = false;
    Place(c, 1, second.Placed(s));
  }
};

template <typename Family, typename Triples>
void DiffuseTwoBitRow(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                      const ToneTriple (*set)[256], int32_t zone, const int32_t* levelRow,
                      const Triples& triples, const uint32_t dotCode[4][17]) {
  CascadeRun run;
  run.medium.emptyRun = run.small.emptyRun = Family::kCounter;
  run.noise.s = diff.seed;
  run.segments = row.segments;
  const CascadeCodes<Family, Triples> codes{&run,          triples,        row.matrix,
                                            dotCode,       diff.mediumRow, diff.smallRow,
                                            diff.edTable};
  WalkRow<16>(*row.view, row.segments, row.group, set, zone, row.groupPos, row.screenIndex,
              levelRow, row.allDetail, row.out, row.bitMask, codes, dotCode[3]);
  if (run.lastX >= 0) {
    diff.mediumRow[run.lastX] = run.medium.A;
    diff.mediumRow[run.lastX + 1] = run.medium.B;
    diff.smallRow[run.lastX] = run.small.A;
    diff.smallRow[run.lastX + 1] = run.small.B;
  }
}

// The walk hands each block its segment's tables; the 16-bit routines read theirs
// through their triples alone.
constexpr ToneTriple kNoLevels[3][256] = {};

template <typename Family>
void DiffuseGray(const V2Row& row, const V2TwoBitDiffusionRow& diff, const V2TwoBitLevels& levels,
                 const uint32_t dotCode[4][17]) {
  DiffuseTwoBitRow<Family>(row, diff, levels.set, levels.zone,
                           reinterpret_cast<const int32_t*>(levels.grayWords),
                           GrayTriples{levels.grayWords}, dotCode);
}

template <typename Family>
void DiffuseWide(const V2Row& row, const V2TwoBitDiffusionRow& diff, const V2TwoBitLevels& levels,
                 const uint32_t dotCode[4][17]) {
  DiffuseTwoBitRow<Family>(row, diff, kNoLevels, 1, levels.pairWords,
                           WideTriples{levels.wide, levels.pairWords}, dotCode);
}

}  // namespace

void V2Diffusion2A(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                   const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  DiffuseGray<FamilyA>(row, diff, levels, dotCode);
}

void V2Diffusion2B(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                   const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  DiffuseGray<FamilyB>(row, diff, levels, dotCode);
}

void V2Diffusion2C(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                   const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  DiffuseGray<FamilyC>(row, diff, levels, dotCode);
}

void V2DiffusionW2A(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                    const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  DiffuseWide<FamilyA>(row, diff, levels, dotCode);
}

void V2DiffusionW2B(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                    const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  DiffuseWide<FamilyB>(row, diff, levels, dotCode);
}

void V2DiffusionW2C(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                    const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  DiffuseWide<FamilyC>(row, diff, levels, dotCode);
}

}  // namespace dotgen
