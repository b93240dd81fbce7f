// The engine's colour look-up table: resampling onto the 32-point grid.
#include <gtest/gtest.h>

#include <vector>

#include "engine_v1/engine_v1_fixture.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

// Builds synthetic four-input ink tables, has V1Load resample them onto 32 points per axis, and
// compares the resulting bytes with values computed directly. kNew holds the new grid's positions,
// turning a node index into the 0..255 coordinate at which an expected ink is evaluated. Source
// makes the input; LutRun loads it into an engine, keeps the status and reads single inks back.
// Node has a table to read only after a successful load, so the tests that call it assert HT_OK
// first.
constexpr uint8_t kNew[32] = {0,   4,   9,   15,  21,  28,  36,  44,  53,  61,  70,
                              78,  87,  95,  104, 112, 121, 129, 138, 146, 155, 164,
                              173, 182, 191, 200, 209, 218, 227, 236, 245, 255};

// A four-input source table of n points per axis; ink e of node (a, b, c, d) from value().
struct Source {
  std::vector<uint8_t> positions;
  std::vector<uint8_t> nodes;
  template <typename F>
  Source(std::vector<uint8_t> q, F value) : positions(std::move(q)) {
    // Counts the member, not the parameter q, which has been moved from by now. The loops append
    // n^4 x 8 bytes with the ink fastest, then d: 648 bytes for three positions, 8 MiB for 32.
    const size_t n = positions.size();
    for (size_t a = 0; a < n; ++a)
      for (size_t b = 0; b < n; ++b)
        for (size_t c = 0; c < n; ++c)
          for (size_t d = 0; d < n; ++d)
            for (int e = 0; e < 8; ++e)
              nodes.push_back(value(positions[a], positions[b], positions[c], positions[d], e));
  }
};

// One load of a source table, with the same positions and scale on all four axes. The status is
// kept rather than asserted, so that the refusal tests can use it too.
struct LutRun {
  testing::EngineHolder h;
  int32_t status;
  LutRun(Source& s, uint32_t a, uint32_t b, float scale = 1.0f, GreyBlock* grey = nullptr,
         int32_t row = 15) {
    auto t = testing::MakeTables(testing::kRow15);
    t->planeCount = 8;
    for (int x = 0; x < 4; ++x) {
      t->gridSize[x] = static_cast<int32_t>(s.positions.size());
      std::memcpy(t->gridPos[x], s.positions.data(), s.positions.size());
      t->axisScale[x] = scale;
    }
    // Points into the Source without copying, so the Source must stay alive at least until the
    // load below has run. The same goes for the grey block.
    t->lut = s.nodes.data();
    t->balance0 = static_cast<int32_t>(a);
    t->balance255 = static_cast<int32_t>(b);
    t->greyBlock = grey;
    // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a constructor
    // does not allow.
    EXPECT_EQ(testing::CreateEngine(&h, testing::MakeParams(row, 4), t.get()), HT_OK);
    int32_t next = 0;
    status = V1Load(h.impl, std::vector<uint8_t>{0}, &next);
  }
  // Ink e of node (g0..g3), after the repacking into two big-endian-ordered words.
  uint8_t Node(int g0, int g1, int g2, int g3, int e) {
    const uint32_t* words = reinterpret_cast<const uint32_t*>(h.w().lut[0]) +
                            2 * (((g0 * 32 + g1) * 32 + g2) * 32 + g3);
    // Ink 0 is the top byte of the first word. Ink 5 is in words[1], shifted right by 24 - 8 x 1 =
    // 16.
    return static_cast<uint8_t>(words[e / 4] >> (24 - 8 * (e % 4)));
  }
};

// Inks 0 to 3 are linear in the coordinates apart from integer truncation, so interpolating
// between source nodes should land within one of the formula. The other inks are constants, 44 to
// 47.
uint8_t Linear(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int e) {
  switch (e) {
    case 0: return static_cast<uint8_t>((a + b) / 2);
    case 1: return c;
    case 2: return static_cast<uint8_t>(255 - d);
    case 3: return static_cast<uint8_t>((a + c + d) / 3);
    default: return static_cast<uint8_t>(40 + e);
  }
}

TEST(ColourLut, LinearTableIsReproducedWithinOne) {
  // Declared before the run so that it is destroyed last, after the engine holder has gone.
  testing::LiveBlockGuard guard;
  Source s({0, 128, 255}, Linear);
  LutRun run(s, 100, 100);
  ASSERT_EQ(run.status, HT_OK);
  int worst = 0;
  // The uneven strides sample 6160 nodes, but none of them reaches index 31. The corner checks
  // after the loop cover that edge.
  for (int g0 = 0; g0 < 32; g0 += 3)
    for (int g1 = 0; g1 < 32; g1 += 5)
      for (int g2 = 0; g2 < 32; g2 += 2)
        for (int g3 = 0; g3 < 32; g3 += 7)
          for (int e = 0; e < 8; ++e) {
            int want = Linear(kNew[g0], kNew[g1], kNew[g2], kNew[g3], e);
            int got = run.Node(g0, g1, g2, g3, e);
            if (want == 1 && (e == 0 || e == 2 || e == 5)) want = 0;  // the 1-0 fix
            worst = std::max(worst, std::abs(got - want));
          }
  EXPECT_LE(worst, 1);
  // Coordinates of 255 take the upper source node; 0 the lower one.
  for (int e = 0; e < 8; ++e) {
    EXPECT_EQ(run.Node(31, 31, 31, 31, e), Linear(255, 255, 255, 255, e));
    EXPECT_EQ(run.Node(0, 31, 0, 31, e), Linear(0, 255, 0, 255, e));
  }
  // The table set's grid is rewritten to the new one.
  const ClassicTables& t = run.h.e().planeTables[0];
  EXPECT_EQ(t.gridSize[3], 32);
  EXPECT_EQ(t.gridPos[2][17], 129);
  EXPECT_EQ(run.h.e().planeTables[1].gridPos[0][31], 255);  // one set: plane 0 copied over
  EXPECT_EQ(run.h.w().gridCurve[4], 256);
}

// Source positions equal to the new ones: every node lies on a source node, and the
// tone curve's forward and inverse tables must give the source byte back.
TEST(ColourLut, NodesOnSourceNodesReproduceTheSourceForAnyCurve) {
  testing::LiveBlockGuard guard;
  // Wraps modulo 256, so neighbouring nodes differ widely and each axis has its own weight: a
  // blend with a neighbour or two swapped axes would show up as large errors.
  auto value = [](uint8_t a, uint8_t b, uint8_t c, uint8_t d, int e) {
    return static_cast<uint8_t>((a * 7 + b * 3 + c * 5 + d + e * 31) & 255);
  };
  Source s(std::vector<uint8_t>(kNew, kNew + 32), value);
  for (auto [a, b] : {std::pair<uint32_t, uint32_t>{100, 100}, {150, 150}, {180, 100}}) {
    LutRun run(s, a, b);
    ASSERT_EQ(run.status, HT_OK);
    int mismatches = 0, worst = 0;
    for (int g0 = 0; g0 < 32; g0 += 3)
      for (int g1 = 0; g1 < 32; ++g1)
        for (int g2 = 0; g2 < 32; g2 += 5)
          for (int g3 = 0; g3 < 32; ++g3)
            for (int e = 0; e < 8; ++e) {
              int want = value(kNew[g0], kNew[g1], kNew[g2], kNew[g3], e);
              // This does occur here: node (0, 1, 0, 30) has b = 4 and d = 245, so ink 0 is 12 +
              // 245 = 257, which wraps to 1 and is stored as 0.
              if (want == 1 && (e == 0 || e == 2 || e == 5)) want = 0;
              int got = run.Node(g0, g1, g2, g3, e);
              mismatches += got != want;
              worst = std::max(worst, std::abs(got - want));
            }
    if (a == b) {
      EXPECT_EQ(mismatches, 0) << a;  // a linear curve is exact
    } else {
      EXPECT_LE(worst, 1) << a << "/" << b;  // one step of the inverse rounding
    }
  }
}

TEST(ColourLut, ScalesAboveOneBoostInksZeroTwoFourFive) {
  testing::LiveBlockGuard guard;
  // Constant inks take interpolation out of the result, leaving only the boost. Ink 4 starts at
  // 240 so that it runs into the 255 limit.
  Source s({0, 128, 255}, [](uint8_t, uint8_t, uint8_t, uint8_t, int e) {
    return static_cast<uint8_t>(e == 4 ? 240 : 100);
  });
  LutRun plain(s, 100, 100, 1.0f);
  ASSERT_EQ(plain.status, HT_OK);
  for (int e = 0; e < 8; ++e) EXPECT_EQ(plain.Node(31, 31, 31, 31, e), e == 4 ? 240 : 100);
  LutRun boosted(s, 100, 100, 1.1f);
  ASSERT_EQ(boosted.status, HT_OK);
  // 255 x 1.1 + 0.5 gives 281 on every axis: d = sqrt(4 x 26^2) = 52.
  const double all = 52 / 255.0 + 1.0, one = 26 / 255.0 + 1.0;
  // At the far corner 100 becomes 120, and with one axis at its end 110; ink 4 would reach 288 and
  // 264, and stops at 255 both times. At the origin no scaled coordinate passes 255, so nothing is
  // boosted.
  for (int e = 0; e < 8; ++e) {
    const bool boost = e == 0 || e == 2 || e == 4 || e == 5;
    const int base = e == 4 ? 240 : 100;
    const int top = boost ? std::min(255, static_cast<int>(base * all)) : base;
    const int side = boost ? std::min(255, static_cast<int>(base * one)) : base;
    EXPECT_EQ(boosted.Node(31, 31, 31, 31, e), top) << e;
    EXPECT_EQ(boosted.Node(0, 0, 31, 0, e), side) << e;
    EXPECT_EQ(boosted.Node(0, 0, 0, 0, e), base) << e;
  }
}

TEST(ColourLut, OnesBecomeZeroInBytesZeroTwoFive) {
  testing::LiveBlockGuard guard;
  // Every source byte is 1, so interpolation yields 1 everywhere and any zero comes from the
  // replacement alone.
  Source s({0, 255}, [](uint8_t, uint8_t, uint8_t, uint8_t, int) { return uint8_t{1}; });
  LutRun run(s, 100, 100);
  ASSERT_EQ(run.status, HT_OK);
  for (int e = 0; e < 8; ++e)
    EXPECT_EQ(run.Node(5, 9, 0, 31, e), (e == 0 || e == 2 || e == 5) ? 0 : 1) << e;
}

TEST(ColourLut, GreyAxisNodesComeFromTheGreyRows) {
  testing::LiveBlockGuard guard;
  Source s({0, 255}, [](uint8_t, uint8_t, uint8_t, uint8_t, int) { return uint8_t{50}; });
  std::vector<uint16_t> rows;
  // One row of eight inks per grey level, with the level readable in the hundreds: ink 3 of level
  // 1 is 103. The table itself is 50 throughout, so a byte shows which of the two it came from.
  for (int level = 0; level < 3; ++level)
    for (int e = 0; e < 8; ++e) rows.push_back(static_cast<uint16_t>(level * 100 + e));
  GreyBlock grey{};
  grey.shift = 8;
  grey.levelCount = 3;
  grey.planes = 8;
  grey.levels[0] = 0;
  grey.levels[1] = 128;
  grey.levels[2] = 255;
  grey.values = rows.data();
  LutRun run(s, 100, 100, 1.0f, &grey);
  ASSERT_EQ(run.status, HT_OK);
  for (int e = 1; e < 8; ++e) {
    // The grey axis is first index 0 with the other three equal. Ink 1 is 1 here and stays so,
    // since only bytes 0, 2 and 5 turn ones into zeros.
    EXPECT_EQ(run.Node(0, 0, 0, 0, e), e);
    // Kept within one because of rounding: ink 3 gives (3 x 124 + 103 x 4) / 128 = 6.125.
    EXPECT_EQ(run.Node(0, 31, 31, 31, e), 200 + e);
    // Position 4 between grey levels 0 and 128: a linear curve interpolates plainly.
    EXPECT_NEAR(run.Node(0, 1, 1, 1, e), (e * 124 + (100 + e) * 4) / 128.0, 1) << e;
    EXPECT_EQ(run.Node(1, 1, 1, 1, e), 50);  // off the grey axis
  }
  // The same block, accepted above with shift 8, is refused once the shift is 9.
  grey.shift = 9;
  LutRun refused(s, 100, 100, 1.0f, &grey);
  EXPECT_EQ(refused.status, HT_ERR_MODE);
}

TEST(ColourLut, UnservedTablesAreRefused) {
  testing::LiveBlockGuard guard;
  Source s({0, 255}, [](uint8_t, uint8_t, uint8_t, uint8_t, int) { return uint8_t{50}; });
  EXPECT_EQ(LutRun(s, 100, 120).status, HT_ERR_MODE);  // B above A
  EXPECT_EQ(LutRun(s, 100, 0).status, HT_ERR_MODE);    // B = 0: no curve
  EXPECT_EQ(LutRun(s, 100, 100, 1.0f, nullptr, 20).status, HT_ERR_MODE);  // nine inks
  Source three({0, 255}, [](uint8_t, uint8_t, uint8_t, uint8_t, int) { return uint8_t{50}; });
  // Set up by hand because LutRun gives all four axes the same size, while this table has a single
  // point on the last one.
  auto t = testing::MakeTables(testing::kRow15);
  t->planeCount = 8;
  t->gridSize[0] = t->gridSize[1] = t->gridSize[2] = 2;
  t->gridSize[3] = 1;
  t->gridPos[0][1] = 255;
  t->lut = three.nodes.data();
  t->balance0 = t->balance255 = 100;
  testing::EngineHolder h;
  // Creating the engine succeeds even with this table; it is the load that refuses it, with a
  // different code from the mode errors above.
  ASSERT_EQ(testing::CreateEngine(&h, testing::MakeParams(15, 4), t.get()), HT_OK);
  int32_t next = 0;
  EXPECT_EQ(V1Load(h.impl, std::vector<uint8_t>{0}, &next), HT_ERR_LUT_FORM);
}

}  // namespace
}  // namespace dotgen
