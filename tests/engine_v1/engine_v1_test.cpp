// Engine V1: creation, block sizes, release, page end and the noise generator.
#include <gtest/gtest.h>

#include <vector>

#include "api/context.h"
#include "engine_v1/engine_v1_fixture.h"
#include "support/classic_module.h"
#include "support/host_params.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::CreateEngine;
using testing::EngineHolder;
using testing::LiveBlockGuard;
using testing::MakeParams;
using testing::MakeTables;

// Each case breaks one setting and checks three things at once: the exact status, a null object
// pointer, and no change in the number of live blocks. In this table 512 answers an unserved
// parameter, while 768 answers a screen index that cannot be resolved.
TEST(V1Create, RefusesUnservedSettingsWithoutAllocating) {
  LiveBlockGuard guard;
  auto tables = MakeTables(testing::kRow15);
  struct Case {
    const char* what;
    void (*change)(EngineParams*, ClassicTables*);
    int32_t expected;
  } cases[] = {
      {"halftone kind 1", [](EngineParams* p, ClassicTables*) { p->halftoneKind = 1; }, 512},
      {"input kind 6", [](EngineParams* p, ClassicTables*) { p->inputKind = 6; }, 512},
      {"input kind 11", [](EngineParams* p, ClassicTables*) { p->inputKind = 11; }, 512},
      {"ink-set row 16", [](EngineParams* p, ClassicTables*) { p->inkSetRow = 16; }, 512},
      {"three bits", [](EngineParams* p, ClassicTables*) { p->outBits = 3; }, 512},
      {"no screen index, ratio 3:1",
       [](EngineParams* p, ClassicTables* t) {
         // Minus one means that no screen index is given, so one would have to come from the
         // resolution ratio, and 3:1 has no default.
         t->ubecDither = -1;
         p->hRes = 2160;
       },
       768},
      {"no screen index, ratio 5:1",
       [](EngineParams* p, ClassicTables* t) {
         t->ubecDither = -1;
         p->hRes = 3600;
       },
       768},
      {"screen index below -1", [](EngineParams*, ClassicTables* t) { t->ubecDither = -2; }, 768},
  };
  for (const Case& c : cases) {
    // Parameters and tables are built afresh for each case, so one change cannot leak into the
    // next and hide its status.
    EngineParams p = MakeParams();
    ClassicTables t = *tables;
    c.change(&p, &t);
    EngineHolder h;
    // The count is taken after the tables and the holder exist, so a difference can only come from
    // the creation call.
    int64_t before = HtLiveBlocks();
    EXPECT_EQ(CreateEngine(&h, p, &t), c.expected) << c.what;
    EXPECT_EQ(h.impl, nullptr) << c.what;
    EXPECT_EQ(HtLiveBlocks(), before) << c.what;
  }
}

// With a screen index of -1 the screen resource depends only on the ratio: 720x720 chains 701,
// 360x720 chains 704. The offsets index 697 is passed through unchanged at every ratio.
TEST(V1Create, ChainsTheDefaultScreenByRatioAndTheOffsets) {
  LiveBlockGuard guard;
  auto tables = MakeTables(testing::kRow15);
  struct Case {
    int32_t hRes, vRes, screen;
  } cases[] = {{720, 720, 701}, {360, 720, 704}, {1440, 720, 702}, {2880, 720, 703}};
  for (const Case& c : cases) {
    EngineParams p = MakeParams();
    p.hRes = c.hRes;
    p.vRes = c.vRes;
    ClassicTables t = *tables;
    t.ubecDither = -1;
    t.ubecVinfo = 697;
    EngineHolder h;
    ASSERT_EQ(CreateEngine(&h, p, &t), HT_OK);
    EXPECT_EQ(h.first, 200);
    EXPECT_EQ(h.e().chain[1].stepKind, STEP_SCREEN);
    EXPECT_EQ(h.e().chain[1].resourceIndex, c.screen) << c.hRes;
    EXPECT_EQ(h.e().chain[2].stepKind, STEP_OFFSETS);
    EXPECT_EQ(h.e().chain[2].resourceIndex, 697);
    // Entry 3 holds -1, so these chains have three resource steps, 0 to 2.
    EXPECT_EQ(h.e().chain[3].resourceIndex, -1);
  }
}

TEST(V1Create, FreshObjectHoldsOnlyTheWorkBlock) {
  LiveBlockGuard guard;
  auto tables = MakeTables(testing::kRow15);
  tables->ubecTmp = 1;
  // Seven is set here to show that tablePlaneCount does not follow it: with a single table set the
  // engine reports one plane.
  tables->planeCount = 7;
  EngineHolder h;
  ASSERT_EQ(CreateEngine(&h, MakeParams(15, 9, 1, 33), tables.get()), HT_OK);
  EXPECT_EQ(V1WorkSize(h.impl), 328896u);
  EXPECT_EQ(h.e().tablePlaneCount, 1);
  EXPECT_EQ(h.w().maxWidth, 33);
  EXPECT_EQ(h.w().outBits, 1);
  EXPECT_EQ(h.w().nodeBytes, 8);
  EXPECT_EQ(h.w().lutVariant, 0);
  EXPECT_EQ(h.w().rng[0], 0u);  // no reset before the buffers step
}

// Row width in words is the width rounded down to a multiple of 4, plus 64: width 63 gives 60 + 64
// = 124. The levels block holds maxWidth / 32 + 1 mask words, then ten rows of maxWidth / 2 + 1
// words: width 63 gives 2 + 10 * 32.
TEST(V1Load, BufferBlocksFollowWidthAndPlaneCount) {
  LiveBlockGuard guard;
  auto tables = MakeTables(testing::kRow15);
  struct Case {
    int32_t maxWidth;
    bool twoSets;
    uint32_t rowWords, levelsBytes;
  } cases[] = {{0, false, 64, (1 + 10 * 1) * 4},
               {4, false, 68, (1 + 10 * 3) * 4},
               {100, true, 164, (4 + 10 * 51) * 4},
               {63, false, 124, (2 + 10 * 32) * 4}};
  for (const Case& c : cases) {
    EngineHolder h;
    ASSERT_EQ(CreateEngine(&h, MakeParams(15, 9, 2, c.maxWidth), tables.get(),
                           c.twoSets ? tables.get() : nullptr),
              HT_OK);
    int32_t next = 0;
    // One byte is enough, because this input kind does not use the content of its first resource.
    // The step still makes the buffers and returns the index of the next resource, 714.
    ASSERT_EQ(V1Load(h.impl, std::vector<uint8_t>{0}, &next), HT_OK);
    EXPECT_EQ(next, 714);
    const EngineV1& e = h.e();
    const V1Work& w = h.w();
    const uint32_t planes = c.twoSets ? 2 : 1;
    EXPECT_EQ(e.blocks[BLOCK_LUT].size, planes * 12582916u);
    EXPECT_EQ(e.blocks[BLOCK_ROWS].size, 20 * c.rowWords * 4) << c.maxWidth;
    EXPECT_EQ(e.blocks[BLOCK_LEVELS].size, c.levelsBytes) << c.maxWidth;
    EXPECT_EQ(w.lut[1] - w.lut[0], c.twoSets ? 12582916 : 0);
    // The twenty rows alternate B, A, B, A, and each pointer starts 30 words into its row. So
    // rowsB[k] lies at 2k rows and rowsA[k] at 2k + 1 rows; rowsB[9] is at row 18.
    EXPECT_EQ(w.rowsB[0], w.rowsBase + 30);
    EXPECT_EQ(w.rowsA[0], w.rowsBase + c.rowWords + 30);
    EXPECT_EQ(w.rowsB[9], w.rowsBase + 18 * c.rowWords + 30);
    EXPECT_EQ(w.levels[1] - w.levels[0], c.maxWidth / 2 + 1);
    // The mask sits in front of the level rows in the same block, so the distance between the two
    // pointers is the mask's length in words.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(w.levels[0]) - w.detailMask, c.maxWidth / 32 + 1);
    EXPECT_EQ(w.channelCount, 8);
    EXPECT_EQ(w.inkIds[6], 14);
    // Block 3 is left out of the sum, since only the first step of the chain has run.
    EXPECT_EQ(V1WorkSize(h.impl), 328896 + e.blocks[1].size + e.blocks[2].size +
                                      e.blocks[4].size);
    // Input kind 9 leaves the look-up table untouched.
    bool zero = true;
    // The block is too large to check byte by byte quickly, so a prime stride samples it. With two
    // table sets the loop runs on into the second plane.
    for (uint32_t i = 0; i < e.blocks[1].size; i += 4099) zero = zero && w.lut[0][i] == 0;
    EXPECT_TRUE(zero);
  }
}

TEST(V1Load, RatioCodesAndInkRows) {
  EXPECT_EQ(V1RatioCode(720, 720), 0);
  EXPECT_EQ(V1RatioCode(360, 720), 1);
  EXPECT_EQ(V1RatioCode(1440, 720), 2);
  EXPECT_EQ(V1RatioCode(2880, 720), 3);
  EXPECT_EQ(V1RatioCode(2160, 720), 4);
  EXPECT_EQ(V1RatioCode(1000, 720), 5);
  LiveBlockGuard guard;
  auto tables = MakeTables(testing::kRow15);
  EngineParams p = MakeParams();
  p.hRes = 1000;
  EngineHolder h;
  ASSERT_EQ(CreateEngine(&h, p, tables.get()), HT_OK);
  int32_t next = 0;
  // Creation accepts 1000:720 with these tables, so ratio code 5 is refused only at the first
  // load.
  EXPECT_EQ(V1Load(h.impl, std::vector<uint8_t>{0}, &next), HT_ERR_MODE);
  EXPECT_EQ(h.e().chainStep, 0);  // a failing step leaves the chain where it was
}

// Position q[i] maps to i * 256 and the values between are interpolated. Value 1 is a quarter of
// the way from 0 to 4, which is 64, stored as 65; value 5 is a fifth of the way from 4 to 9, 256 +
// 51 = 307, stored as 308.
TEST(V1Load, GridCurveFollowsTheFirstAxisPositions) {
  V1Work* w = new V1Work{};
  const uint8_t q[3] = {0, 4, 9};
  V1BuildGridCurve(*w, q, 3);
  EXPECT_EQ(w->gridCurve[0], 0);
  EXPECT_EQ(w->gridCurve[1], 65);
  EXPECT_EQ(w->gridCurve[4], 256);
  EXPECT_EQ(w->gridCurve[5], 308);
  EXPECT_EQ(w->gridCurve[9], 512);
  EXPECT_EQ(w->gridCurve[10], 0);  // past the last position: not written
  V1Work* zero = new V1Work{};
  // With every position at zero there is no span to divide by, and the curve must stay zero.
  const uint8_t none[4] = {0, 0, 0, 0};
  V1BuildGridCurve(*zero, none, 4);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(zero->gridCurve[v], 0);
  delete w;
  delete zero;
}

TEST(V1PageEnd, GeneratorValuesAndResetOfRowsAndNoise) {
  uint32_t rng[4];
  RngReset(rng);
  EXPECT_EQ(RngNext(rng), 0x234A0147u);
  EXPECT_EQ(RngNext(rng), 0x8799B659u);
  // The state shifts by one word per draw, newest first. After two draws the first two reset words
  // have moved to places 2 and 3.
  EXPECT_EQ(rng[0], 0x8799B659u);
  EXPECT_EQ(rng[1], 0x234A0147u);
  EXPECT_EQ(rng[2], 0x207A4465u);
  EXPECT_EQ(rng[3], 0x218701AEu);

  LiveBlockGuard guard;
  auto tables = MakeTables(testing::kRow15);
  EngineHolder h;
  ASSERT_EQ(CreateEngine(&h, MakeParams(), tables.get()), HT_OK);
  int32_t next = 0;
  ASSERT_EQ(V1Load(h.impl, std::vector<uint8_t>{0}, &next), HT_OK);
  V1Work& w = h.w();
  EXPECT_EQ(w.rng[0], 0x207A4465u);  // reset right after the buffers step
  // One draw moves the generator off its reset state, so the page end has something to restore.
  RngNext(w.rng);
  w.rowsA[3][5] = 77;
  // This word lies in the 30-word lead before rowsB[0], so the page end has to clear the whole
  // block and not just the pixels.
  w.rowsBase[0] = 9;
  ASSERT_EQ(V1PageEnd(h.impl), HT_OK);
  uint32_t once[4];
  std::memcpy(once, w.rng, sizeof(once));
  EXPECT_EQ(w.rowsA[3][5], 0);
  EXPECT_EQ(w.rowsBase[0], 0);
  ASSERT_EQ(V1PageEnd(h.impl), HT_OK);
  // A second page end gives the same state, so each page starts from the same noise.
  EXPECT_EQ(std::memcmp(once, w.rng, sizeof(once)), 0);
  EXPECT_EQ(once[0], 0x207A4465u);
  EXPECT_EQ(V1PageEnd(nullptr), HT_ERR_PARAM);
}

TEST(V1Destroy, RefusedUnlockStillReleasesEveryBlock) {
  LiveBlockGuard guard;
  auto tables = MakeTables(testing::kRow15);
  // Unlock calls: curve block, curve set, then blocks 0, 1, 2, 4 in order.
  for (uint32_t at : {3u, 5u, 6u}) {
    void* impl = nullptr;
    int32_t first = 0;
    const void* const handOver[2] = {tables.get(), nullptr};
    EngineParams p = MakeParams();
    int64_t before = HtLiveBlocks();
    // The object is created directly, without the holder, because the test makes the one destroy
    // call itself.
    ASSERT_EQ(V1Create(&p, handOver, &first, &impl), HT_OK);
    int32_t next = 0;
    ASSERT_EQ(V1Load(impl, std::vector<uint8_t>{0}, &next), HT_OK);
    // Post-init makes the curve set, which accounts for unlock calls 1 and 2. Without it the
    // numbering would shift, and calls 3, 5 and 6 would no longer hit blocks 0, 2 and 4.
    ASSERT_EQ(V1PostInit(impl, 0, 0), HT_OK);
    HtFaultArm(HtFaultOp::kUnlock, at);
    EXPECT_EQ(V1Destroy(impl), HT_ERR_UNLOCK) << at;
    HtFaultReset();
    EXPECT_EQ(HtLiveBlocks(), before) << at;
  }
}

// The engine's part of VuveWorkSize for a real four-colorant context.
TEST(V1Context, WorkSizeIsTheSumOfTheBlocks) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = testing::ClassicModule().Build();
  for (int dual : {0, 1}) {
    testing::HostParams p(module);
    testing::SelectRow(&p);
    p.engine.maxWidth = 100;
    p.tableSetB = p.tableSetA;
    p.init.dualTableSets = dual;
    HtContext* context = nullptr;
    ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
    const uint32_t planes = dual ? 2 : 1;
    // The terms are the work block, one look-up plane per table set, 20 rows of 100 + 64 words,
    // the levels block for width 100, and a 16x16 matrix of 16-bit values with two extra values.
    const uint32_t engine = 328896 + planes * 12582916 + 20 * 164 * 4 + (4 + 10 * 51) * 4 +
                            (16 * 16 * 2 + 4);
    uint32_t tableSets = TableSetWorkSize(context->tableSetA) + kTableSetWorkCharge;
    if (dual) tableSets += TableSetWorkSize(context->tableSetB) + kTableSetWorkCharge;
    EXPECT_EQ(EngineWorkSize(context->engine), engine);
    EXPECT_EQ(VuveWorkSize(context), kContextBlockBytes + engine + 728532 + tableSets);
    EXPECT_EQ(VuveEnd(context), HT_OK);
  }
}

TEST(V1Context, CreationFaultSweepLeavesNothingBehind) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = testing::ClassicModule().Build();
  testing::HostParams p(module);
  testing::SelectRow(&p);
  p.tableSetB = p.tableSetA;
  // Two table sets make creation take its longer path, so the sweep also reaches the second set's
  // steps.
  p.init.dualTableSets = 1;
  HtContext* context = nullptr;
  testing::SweepFaults([&] { return VuveInit(&context, 1, &p.init); },
                       [&] { EXPECT_EQ(VuveEnd(context), HT_OK); },
                       // post-init reports any failure of its curve set as 512
                       10000, HT_ERR_PARAM);
}

}  // namespace
}  // namespace dotgen
