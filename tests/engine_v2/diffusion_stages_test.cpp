// The stages of the two-bit cascade on the blocks of every family: which pixels count as
// already placed, where the sum is lowered for them, and where the stage's value goes.
#include <gtest/gtest.h>

#include <vector>

#include "engine_v2/diffusion_blocks.h"
#include "engine_v2/ed_table.h"

namespace dotgen {
namespace {

enum class Kind { kMedium, kSmall, kSmallBlind };
enum class Block { kA, kB, kC };

struct StageCase {
  const char* what;
  Block block;
  Kind kind;
  int32_t T;
  uint32_t preset;    // pixels with a medium-or-large dot before the stage
  int32_t incoming;   // D and F
  uint32_t q;         // noise position of a one-dot band's dot
  uint32_t result;    // the block's dot nibble
  uint32_t placed;    // pixels that receive the stage's value
};

template <typename Stage>
uint32_t RunBlock(Block block, const Stage& stage, const StageCase& c, const int32_t* edTable) {
  std::vector<int32_t> row(48, 0);
  DiffusionState<int32_t> st;
  st.D = st.F = c.incoming;
  st.noise.N = (0x100u | c.q) << 4;
  const int32_t p[4] = {c.T - 3 * (c.T / 4), c.T / 4, c.T / 4, c.T / 4};
  int32_t* R = row.data() + 24;
  switch (block) {
    case Block::kA: return DiffuseBlockA(st, R, p, edTable, stage, 5);
    case Block::kB: return DiffuseBlockB(st, R, p, edTable, stage, 7);
    case Block::kC: return DiffuseBlockC(st, R, p, edTable, stage, 12);
  }
  return 0;
}

TEST(DiffusionStages, PresetAdjustmentAndPlacement) {
  // D = F = 500 places a dot in the one-dot bands unless a dot's worth comes off the sum.
  const StageCase cases[] = {
      {"stage 1, lower band: no adjustment", Block::kA, Kind::kMedium, 0x100, 0b0100, 500, 1,
       0b0110, 0b0110},
      {"stage 1, upper band: adjustment", Block::kA, Kind::kMedium, 0x280, 0b0100, 500, 1, 0b0100,
       0b0100},
      {"stage 1, no preset", Block::kA, Kind::kMedium, 0x280, 0, 500, 1, 0b0010, 0b0010},
      {"stage 2, lower band: adjustment", Block::kA, Kind::kSmall, 0x100, 0b0100, 500, 1, 0b0100,
       0},
      {"stage 2, upper band: adjustment", Block::kA, Kind::kSmall, 0x280, 0b0100, 500, 1, 0b0100,
       0},
      {"stage 2, dot on a medium pixel", Block::kA, Kind::kSmall, 0x100, 0b0010, 20000, 1, 0b0010,
       0},
      {"stage 2, dot beside a medium pixel", Block::kA, Kind::kSmall, 0x100, 0b1000, 20000, 1,
       0b1010, 0b0010},
      {"stage 2, per pixel", Block::kA, Kind::kSmall, 0x800, 0b1010, -50000, 1, 0b1010, 0},
      {"stage 1, full block", Block::kA, Kind::kMedium, 0x3FC0, 0b0001, 0, 1, 0xF, 0xF},
      {"stage 2, full block", Block::kA, Kind::kSmall, 0x3FC0, 0b0101, 0, 1, 0xF, 0b1010},
      // 2-B: the one-dot band ends below 0x240; 0x240 tests the sum less a dot's worth.
      {"2-B stage 1, one-dot band", Block::kB, Kind::kMedium, 0x100, 0b0100, 500, 1, 0b0110,
       0b0110},
      {"2-B stage 1, 0x23F", Block::kB, Kind::kMedium, 0x23F, 0b0100, 500, 1, 0b0110, 0b0110},
      {"2-B stage 1, 0x240", Block::kB, Kind::kMedium, 0x240, 0b0100, 500, 1, 0b0100, 0b0100},
      {"2-B stage 2, one-dot band", Block::kB, Kind::kSmall, 0x100, 0b0100, 500, 1, 0b0100, 0},
      // Block C: stage 1 unadjusted, stage 2 adjusted; 2-C's stage 2 places blind.
      {"C stage 1", Block::kC, Kind::kMedium, 0x100, 0b0100, 500, 1, 0b0110, 0b0110},
      {"C stage 2", Block::kC, Kind::kSmall, 0x100, 0b0100, 500, 1, 0b0100, 0},
      {"C stage 2 on a medium pixel", Block::kC, Kind::kSmall, 0x100, 0b0010, 20000, 1, 0b0010,
       0},
      {"2-C stage 2 on a medium pixel", Block::kC, Kind::kSmallBlind, 0x100, 0b0010, 20000, 1,
       0b0010 | kBlindPlacement, 0b0010},
      {"2-C stage 2, no dot", Block::kC, Kind::kSmallBlind, 0x100, 0b0100, 500, 1, 0b0100, 0},
      {"2-C stage 2, full block", Block::kC, Kind::kSmallBlind, 0x3FC0, 0b0101, 0, 1,
       0xF | kBlindPlacement, 0xF},
      {"2-C stage 2, per pixel", Block::kC, Kind::kSmallBlind, 0x800, 0b1010, -50000, 1, 0b1010,
       0},
  };
  int32_t tables[3][kEdTableEntries];
  for (int32_t aspect = 0; aspect < 3; ++aspect) ASSERT_TRUE(BuildEdTable(aspect, 2, tables[aspect]));
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t* edTable = tables[static_cast<int32_t>(c.block)];
    uint32_t result = 0, placed = 0;
    switch (c.kind) {
      case Kind::kMedium: {
        const MediumStage stage{c.preset};
        result = RunBlock(c.block, stage, c, edTable);
        placed = stage.Placed(result);
        break;
      }
      case Kind::kSmall: {
        const SmallStage stage{c.preset};
        result = RunBlock(c.block, stage, c, edTable);
        placed = stage.Placed(result);
        break;
      }
      case Kind::kSmallBlind: {
        SmallBlindStage stage;
        stage.preset = c.preset;
        result = RunBlock(c.block, stage, c, edTable);
        placed = stage.Placed(result);
        break;
      }
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(placed, c.placed);
  }
}

TEST(DiffusionStages, SecondStageRefillsWithItsOwnRecurrence) {
  DiffusionNoise nz;
  nz.s = 0x234A0147u;
  nz.N = 0x5u;
  nz.secondStage = true;
  nz.Step();
  EXPECT_EQ(nz.s, 0x234A0147u * 9u - 1u);
  EXPECT_EQ(nz.N, nz.s >> 16);
  EXPECT_EQ(nz.amp, (12 + 2 * static_cast<int32_t>(nz.N & 31)) * 16);
}

}  // namespace
}  // namespace dotgen
