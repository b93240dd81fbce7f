// Faster forms of the two-bit diffusion rows. The reference forms run the cascade through
// the shared screen-row walk, reading which pixels hold a medium or large dot back out of
// the row words and copying each stage's state in and out around the shared noise; here
// the loop over the blocks is written out, the dots of the three stages stay pixel
// nibbles, one table turns them into the block's codes, and the stages hand each other
// only the two noise words.
#include <array>

#include "engine_v2/diffusion_cascade.h"
#include "engine_v2/diffusion_two_bit_rows.h"
#include "kernels/dot_codes.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

using namespace cascade;

// Codes of a block from its nibbles (bit k for pixel k): index large | medium << 4 |
// small << 8, each pixel's value the OR of 3, 2 and 1 for the nibbles that hold it. Row
// 0's pixel pair goes to bits 0-3 and row 1's to bits 4-7, the left pixel in the higher
// bit pair, as the pair sits in a group word.
constexpr std::array<uint8_t, 4096> kBlockCodes = [] {
  std::array<uint8_t, 4096> t{};
  for (uint32_t n = 0; n < 4096; ++n) {
    uint32_t v[4];
    for (uint32_t k = 0; k < 4; ++k)
      v[k] = ((n >> k & 1) != 0 ? 3u : 0u) | ((n >> (4 + k) & 1) != 0 ? 2u : 0u) |
             ((n >> (8 + k) & 1) != 0 ? 1u : 0u);
    t[n] = static_cast<uint8_t>((v[0] << 2 | v[1]) | (v[2] << 2 | v[3]) << 4);
  }
  return t;
}();

using Reference = void (*)(const V2Row&, const V2TwoBitDiffusionRow&, const V2TwoBitLevels&,
                           const uint32_t (*)[17]);

// The frame hands over leading group words whose positions from groupPos on are clear, so
// that before the screen stage no pixel of the span holds a dot.
template <typename Family, typename Triples>
void DiffuseTwoBitRowFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                          const V2TwoBitLevels& levels, const ToneTriple (*set)[256], int32_t zone,
                          const Triples& triples, const uint32_t dotCode[4][17],
                          Reference reference) {
  // Ramp segments (none in Engine V2) blend two tables: the reference form serves them.
  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = row.segments[s];
    if (seg.startX < seg.endX && seg.flat == 0) {
      reference(row, diff, levels, dotCode);
      return;
    }
  }
  const FrameView& view = *row.view;
  const int32_t mask = view.screen[0] * view.screen[1] - 1;
  const int16_t* const m = row.matrix;
  const int32_t* const edTable = diff.edTable;
  uint8_t* const* const out = row.out;
  const bool twoLines = out[0] != out[1];

  DiffusionState<int32_t> medium, small;
  medium.emptyRun = small.emptyRun = Family::kCounter;
  medium.noise.s = diff.seed;  // the shared noise rests in the first stage between blocks
  small.noise.secondStage = true;
  uint32_t r0 = row.group[0], r1 = row.group[1];
  int32_t p = row.groupPos, offset = 0, level = 0, i = row.screenIndex, lastX = -1;

  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = row.segments[s];
    const ToneTriple* prim = set[PrimaryTable(s, zone)];
    for (int32_t x = seg.startX; x < seg.endX; x += 2, ++level) {
      i = (i + 4) & mask;
      ToneTriple t[4];
      triples.template Of<false>(level, prim, prim, 0, t);
      const uint32_t large = static_cast<uint32_t>(t[0].large > m[i]) |
                             static_cast<uint32_t>(t[1].large > m[i + 2]) << 1 |
                             static_cast<uint32_t>(t[2].large > m[i + 1]) << 2 |
                             static_cast<uint32_t>(t[3].large > m[i + 3]) << 3;

      const int32_t mediumLevels[4] = {t[0].medium, t[1].medium, t[2].medium, t[3].medium};
      const MediumStage first{large};
      const uint32_t placedMedium =
          first.Placed(Family::Block(medium, diff.mediumRow + x, mediumLevels, edTable, first));

      const int32_t anyLevels[4] = {t[0].small, t[1].small, t[2].small, t[3].small};
      typename Family::Small second;
      second.preset = large | placedMedium;
      small.noise.N = medium.noise.N;
      small.noise.s = medium.noise.s;
      const uint32_t placedSmall =
          second.Placed(Family::Block(small, diff.smallRow + x, anyLevels, edTable, second));
      medium.noise.N = small.noise.N;
      medium.noise.s = small.noise.s;

      const uint32_t codes = kBlockCodes[large | placedMedium << 4 | placedSmall << 8];
      const int32_t shift = kPixelShift[p + 1];
      r0 |= (codes & 0xFu) << shift;
      r1 |= (codes >> 4) << shift;
      p += 2;
      if (p == 16) {
        WriteGroupBytes(out, offset, r0, twoLines ? r1 : r0, 4);
        offset += 4;
        r0 = r1 = 0;
        p = 0;
      }
      lastX = x;
    }
  }

  FinishSpan<16>(view.startPhase, view.count, p, offset, r0, twoLines ? r1 : r0, out, dotCode[3]);
  if (lastX >= 0) {
    diff.mediumRow[lastX] = medium.A;
    diff.mediumRow[lastX + 1] = medium.B;
    diff.smallRow[lastX] = small.A;
    diff.smallRow[lastX + 1] = small.B;
  }
}

constexpr ToneTriple kNoLevels[3][256] = {};

template <typename Family, Reference kReference>
void FastGray(const V2Row& row, const V2TwoBitDiffusionRow& diff, const V2TwoBitLevels& levels,
              const uint32_t dotCode[4][17]) {
  DiffuseTwoBitRowFast<Family>(row, diff, levels, levels.set, levels.zone,
                               GrayTriples{levels.grayWords}, dotCode, kReference);
}

template <typename Family, Reference kReference>
void FastWide(const V2Row& row, const V2TwoBitDiffusionRow& diff, const V2TwoBitLevels& levels,
              const uint32_t dotCode[4][17]) {
  DiffuseTwoBitRowFast<Family>(row, diff, levels, kNoLevels, 1,
                               WideTriples{levels.wide, levels.pairWords}, dotCode, kReference);
}

}  // namespace

void V2Diffusion2AFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                       const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  FastGray<FamilyA, V2Diffusion2A>(row, diff, levels, dotCode);
}

void V2Diffusion2BFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                       const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  FastGray<FamilyB, V2Diffusion2B>(row, diff, levels, dotCode);
}

void V2Diffusion2CFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                       const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  FastGray<FamilyC, V2Diffusion2C>(row, diff, levels, dotCode);
}

void V2DiffusionW2AFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                        const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  FastWide<FamilyA, V2DiffusionW2A>(row, diff, levels, dotCode);
}

void V2DiffusionW2BFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                        const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  FastWide<FamilyB, V2DiffusionW2B>(row, diff, levels, dotCode);
}

void V2DiffusionW2CFast(const V2Row& row, const V2TwoBitDiffusionRow& diff,
                        const V2TwoBitLevels& levels, const uint32_t dotCode[4][17]) {
  FastWide<FamilyC, V2DiffusionW2C>(row, diff, levels, dotCode);
}

}  // namespace dotgen
