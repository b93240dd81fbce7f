// LUT evaluation and the finishing steps: interpolation on known tables, ink
// scale, the option-byte ink clear and the black level table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/live_blocks.h"
#include "tableset_classic/lut_eval.h"
#include "tableset_classic/lut_finish.h"

namespace dotgen {
namespace {

// Checks LUT interpolation and the finishing steps that rewrite a loaded table set, using tables
// whose right answers follow from a formula. A fixture fills the LUT from a function of the grid
// node, wires it into a table set and lets a test add keyed options before it calls one step. Node
// order and plane interleaving are the same in filler and expectations: the last input varies
// fastest and the planes of a node lie side by side. This first grid is uneven, with cells from 20
// down to 8 wide, so cell width matters in the results.
const uint8_t kDeliveredGrid[17] = {0,   20,  38,  57,  75,  93,  111, 128, 145,
                                    162, 178, 193, 208, 222, 235, 247, 255};

// A classic table set whose LUT planes are functions of the grid node.
struct LutFixture {
  std::unique_ptr<ClassicTables> tables = std::make_unique<ClassicTables>();
  ClassicTableSet set{};
  std::vector<uint8_t> lut;
  struct Directory {
    intptr_t count = 0;
    HtKeyedEntry entry[3] = {};
  } directory;

  // Four inputs of 17 points; plane p of node (i0..i3) = f(p, positions).
  template <typename F>
  void FourInput(int32_t planes, F f) {
    // Nodes are written with input 3 fastest, giving 17^4 = 83521 nodes of `planes` bytes each.
    // Attach comes last because assign may move the vector's storage.
    ClassicTables& t = *tables;
    t.planeCount = planes;
    for (int j = 0; j < 4; ++j) {
      t.gridSize[j] = 17;
      for (int i = 0; i < 17; ++i) t.gridPos[j][i] = kDeliveredGrid[i];
    }
    lut.assign(size_t{17} * 17 * 17 * 17 * planes, 0);
    size_t at = 0;
    for (int a = 0; a < 17; ++a)
      for (int b = 0; b < 17; ++b)
        for (int c = 0; c < 17; ++c)
          for (int d = 0; d < 17; ++d)
            for (int p = 0; p < planes; ++p)
              lut[at++] = f(p, kDeliveredGrid[a], kDeliveredGrid[b], kDeliveredGrid[c],
                            kDeliveredGrid[d]);
    Attach();
  }

  // Three inputs of n points evenly spread over 0..255.
  template <typename F>
  void ThreeInput(int32_t planes, int32_t n, F f) {
    // Needs n of at least 2, since the spacing divides by n - 1. Positions truncate: n = 5 gives
    // 0, 63, 127, 191, 255, and f receives these stored positions, not the exact fractions.
    ClassicTables& t = *tables;
    t.planeCount = planes;
    for (int j = 0; j < 3; ++j) {
      t.gridSize[j] = n;
      for (int i = 0; i < n; ++i) t.gridPos[j][i] = static_cast<uint8_t>(255 * i / (n - 1));
    }
    t.gridSize[3] = 1;
    lut.assign(size_t(n) * n * n * planes, 0);
    size_t at = 0;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        for (int c = 0; c < n; ++c)
          for (int p = 0; p < planes; ++p)
            lut[at++] = f(p, t.gridPos[0][a], t.gridPos[1][b], t.gridPos[2][c]);
    // Pixels are 4 bytes apart with the inputs in bytes 0 to 2. A test that wants another map must
    // set it after this call, which overwrites it.
    set.channelMap = ChannelMap{4, {0, 1, 2}};
    Attach();
  }

  void Attach() {
    // The set points into this fixture, so the fixture must stay where it is and the LUT must not
    // be resized afterwards. The local directory is read through a cast, so its count followed by
    // entries has to match the layout the steps expect.
    tables->lut = lut.data();
    set.block = tables.get();
    set.params.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    for (float& s : tables->axisScale) s = 1.0f;
  }

  // Keeps only the pointer, so the value must outlive the step that looks it up. There is room for
  // three keys.
  void SetKey(intptr_t key, const void* value) {
    directory.entry[directory.count++] = HtKeyedEntry{key, value};
  }
};

TEST(LutInterpolate4, GridNodesAreReproducedExactly) {
  LutFixture fx;
  // The sum wraps at 256, so neighbouring nodes hold unrelated bytes and any weight leaking from
  // one shows. Plane 0 at (20, 38, 57, 75) is 60 + 190 + 399 + 825 = 1474, which wraps to 194.
  fx.FourInput(8, [](int p, int a, int b, int c, int d) {
    return static_cast<uint8_t>((a * 3 + b * 5 + c * 7 + d * 11 + p * 13) & 0xFF);
  });
  const int points[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {20, 38, 57, 75},
                           {128, 0, 255, 20}, {247, 235, 222, 208}};
  for (const auto& x : points) {
    uint8_t out[16];
    ASSERT_EQ(LutInterpolate4(*fx.tables, x[0], x[1], x[2], x[3], out), HT_OK);
    for (int p = 0; p < 8; ++p) {
      EXPECT_EQ(out[p], (x[0] * 3 + x[1] * 5 + x[2] * 7 + x[3] * 11 + p * 13) & 0xFF)
          << x[0] << "," << x[1] << "," << x[2] << "," << x[3] << " plane " << p;
    }
  }
}

TEST(LutInterpolate4, LinearTablesInterpolateToTheirInputs) {
  // Plane j holds input j; interpolation between nodes must recover the input.
  LutFixture fx;
  fx.FourInput(4, [](int p, int a, int b, int c, int d) {
    const int v[4] = {a, b, c, d};
    return static_cast<uint8_t>(v[p]);
  });
  // 255 is a multiple of 3, so both ends of the range are visited. The factors 7 and 13 scatter
  // inputs 2 and 3, which varies the order of the four fractions within their cells.
  for (int x = 0; x < 256; x += 3) {
    const uint8_t in[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x),
                           static_cast<uint8_t>((x * 7) & 0xFF),
                           static_cast<uint8_t>((x * 13) & 0xFF)};
    uint8_t out[16];
    LutInterpolate4(*fx.tables, in[0], in[1], in[2], in[3], out);
    EXPECT_EQ(out[0], in[0]);  // input 0 sets the cell width: exact
    EXPECT_EQ(out[3], in[3]);  // input 3 is linear: exact
    // Inputs 1 and 2 are rescaled to input 0's cell width, truncating: they may
    // fall short by up to the ratio of cell widths (at most 20 / 8 here).
    EXPECT_LE(out[1], in[1]);
    // The ratio 20 / 8 = 2.5 rounds up to 3. The addition is done in int, so it cannot wrap near
    // 255.
    EXPECT_GE(out[1] + 3, in[1]);
    EXPECT_LE(out[2], in[2]);
    EXPECT_GE(out[2] + 3, in[2]);
  }
}

TEST(LutInterpolateRow, CellValueFollowsTheTetrahedronOfTheOrderedFractions) {
  // One cell, corners (a, b, c) in {0, 255}^3. At (200, 100, 50) the fractions order
  // inputs 0 > 1 > 2, so the path is P000 -> P100 -> P110 -> P111 with weights
  // 55, 100, 50, 50; every corner off that path holds 255 and must not count.
  LutFixture fx;
  fx.ThreeInput(1, 2, [](int, int a, int b, int c) -> uint8_t {
    if (a == 0 && b == 0 && c == 0) return 0;
    if (a == 255 && b == 0 && c == 0) return 100;
    if (a == 255 && b == 255 && c == 0) return 150;
    if (a == 255 && b == 255 && c == 255) return 250;
    return 255;
  });
  const uint8_t pixel[4] = {200, 100, 50, 0};
  uint8_t out[1];
  ASSERT_EQ(LutInterpolateRow(fx.set, 1, pixel, out), HT_OK);
  // The weights sum to 255 and the products to 30000; 30000 / 255 is 117.6, so 117 also pins
  // truncation, where rounding would give 118.
  EXPECT_EQ(out[0], (55 * 0 + 100 * 100 + 50 * 150 + 50 * 250) / 255);  // 117
}

TEST(LutInterpolateRow, ReadsInputsThroughTheChannelMap) {
  LutFixture fx;
  fx.ThreeInput(3, 9, [](int p, int a, int b, int c) {
    const int v[3] = {a, b, c};
    return static_cast<uint8_t>(v[p]);
  });
  fx.set.channelMap = ChannelMap{4, {1, 2, 3}};  // inputs in bytes 1..3
  // Byte 0 of both pixels is 99. Reading it as input 0 would give about 99 where the first output
  // must be 0.
  const uint8_t pixels[8] = {99, 0, 128, 255, 99, 255, 32, 0};
  uint8_t out[6];
  ASSERT_EQ(LutInterpolateRow(fx.set, 2, pixels, out), HT_OK);
  const uint8_t expected[6] = {0, 127, 255, 255, 31, 0};
  // 128 and 32 fall between grid points 127 and 159 / 31 and 63: within one step.
  for (int i = 0; i < 6; ++i) {
    EXPECT_LE(out[i], pixels[1 + (i / 3) * 4 + (i % 3)]) << i;
    EXPECT_GE(out[i], expected[i]) << i;
  }
}

TEST(FinishInkScale, FourInputSetsAxisScaleOnly) {
  struct Case {
    bool present;
    uint32_t value;
    float expected;
  } cases[] = {{false, 0, 1.0f}, {true, 1024, 1.0f}, {true, 512, 0.5f}, {true, 2048, 2.0f}};
  for (const Case& c : cases) {
    LutFixture fx;
    fx.FourInput(2, [](int p, int a, int, int, int d) { return uint8_t((a + d + p) / 3); });
    std::vector<uint8_t> before = fx.lut;
    if (c.present) fx.SetKey(kKeyInkScale, &c.value);
    ASSERT_EQ(FinishInkScale(fx.set), HT_OK);
    // A scale of 1024 means 1.0, and 512 / 1024 and 2048 / 1024 are exact in float, so comparing
    // for equality is sound.
    for (float s : fx.tables->axisScale) EXPECT_EQ(s, c.expected);
    EXPECT_EQ(fx.lut, before);
  }
}

TEST(FinishInkScale, ThreeInputScalesLutLevelsAndGreyValues) {
  testing::LiveBlockGuard guard;
  LutFixture fx;
  fx.ThreeInput(2, 5, [](int p, int a, int, int) { return uint8_t(p == 0 ? a : 200); });
  fx.tables->balance0 = 381;
  fx.tables->balance255 = 127;
  for (int i = 0; i < 256; ++i) fx.tables->blackLevels[i] = static_cast<uint8_t>(i);
  // Two levels times two planes make four values. 4000 lies beyond a byte and must scale to 2000
  // without being clipped to 255.
  uint16_t grey[4] = {4000, 100, 255, 17};
  GreyBlock greyBlock{};
  greyBlock.levelCount = 2;
  greyBlock.planes = 2;
  greyBlock.valueForm = 0;
  greyBlock.values = grey;
  fx.tables->greyBlock = &greyBlock;
  fx.tables->greyBlockHandle = 1;
  const uint32_t half = 512;
  fx.SetKey(kKeyInkScale, &half);
  std::vector<uint8_t> before = fx.lut;
  ASSERT_EQ(FinishInkScale(fx.set), HT_OK);
  for (size_t i = 0; i < before.size(); ++i) {
    // Adding 512 before the shift rounds halves up: 127 gives (65024 + 512) >> 10 = 64, and 63
    // gives 32.
    EXPECT_EQ(fx.lut[i], (before[i] * 512 + 512) >> 10) << i;
  }
  EXPECT_EQ(grey[0], 2000);
  EXPECT_EQ(grey[1], 50);
  EXPECT_EQ(grey[2], 128);
  EXPECT_EQ(grey[3], 9);
  // The level table is remapped through a monotone map.
  for (int i = 1; i < 256; ++i) EXPECT_LE(fx.tables->blackLevels[i - 1], fx.tables->blackLevels[i]);
}

TEST(InkScaleApply, RefusesBadSelectorsBalancesAndGreyForms) {
  testing::LiveBlockGuard guard;
  uint8_t lut[4] = {10, 20, 30, 40};
  uint8_t levels[256] = {};
  uint16_t grey[2] = {1, 2};
  EXPECT_EQ(InkScaleApply(lut, 4, 2, levels, 256, nullptr, 0, 0, 512, 127, 381), HT_ERR_MODE);
  EXPECT_EQ(InkScaleApply(lut, 4, 0, levels, 256, nullptr, 0, 0, 512, 0, 381), HT_ERR_MODE);
  EXPECT_EQ(InkScaleApply(lut, 4, 1, levels, 256, nullptr, 0, 0, 512, 127, -5), HT_ERR_MODE);
  EXPECT_EQ(InkScaleApply(lut, 4, 0, levels, 256, grey, 2, 2, 512, 127, 381), HT_ERR_MODE);
  EXPECT_EQ(InkScaleApply(lut, 4, 0, levels, 256, grey, 2, 1, 4096, 127, 381), HT_OK);
  // 4096 is a scale of 4, so 10 becomes 40. The exact result also shows that the refused calls
  // before it left the table alone; had one halved it, 20 would stand here.
  EXPECT_EQ(lut[0], 40);
  EXPECT_EQ(lut[3], 160);
  EXPECT_EQ(grey[1], 8);
  testing::SweepFaults(
      [&] { return InkScaleApply(lut, 4, 0, levels, 256, nullptr, 0, 0, 1024, 127, 381); },
      [] {});
}

TEST(InkScaleMap, UnitScaleNeverRaisesALevel) {
  testing::LiveBlockGuard guard;
  uint32_t map[256];
  ASSERT_EQ(InkScaleMap(map, 1024, 127, 381), HT_OK);
  for (int e = 0; e < 256; ++e) {
    // Even at unit scale the map need not be the identity; the test asks only that it stays at or
    // below it and never falls from one level to the next.
    EXPECT_LE(map[e], static_cast<uint32_t>(e));
    if (e > 0) {
      EXPECT_LE(map[e - 1], map[e]);
    }
  }
  uint32_t raised[256];
  ASSERT_EQ(InkScaleMap(raised, 2048, 127, 381), HT_OK);
  for (int e = 0; e < 256; ++e) EXPECT_GE(raised[e], map[e]);
}

TEST(ClearInkTen, ClearsOnlyTheInkTenPlaneWhenTheOptionIsOne) {
  struct Case {
    bool present;
    uint8_t option;
    uint8_t code;
    bool cleared;
  } cases[] = {{false, 1, 10, false}, {true, 0, 10, false}, {true, 1, 10, true},
               {true, 1, 14, false}, {true, 2, 10, false}};
  for (const Case& c : cases) {
    LutFixture fx;
    fx.FourInput(3, [](int p, int, int, int, int) { return uint8_t(50 + p); });
    const uint8_t codes[3] = {1, c.code, 0};
    std::copy(codes, codes + 3, fx.tables->planeCodes);
    if (c.present) fx.SetKey(HT_KEY_OPTION_BYTE, &c.option);
    ASSERT_EQ(ClearInkTen(fx.set), HT_OK);
    for (size_t i = 0; i < fx.lut.size(); ++i) {
      uint8_t expected = (i % 3 == 1 && c.cleared) ? 0 : uint8_t(50 + i % 3);
      // Stops at the first wrong byte, as the table has 83521 * 3 of them. Plane 1 starts at 51,
      // so a cleared byte cannot be mistaken for an untouched one.
      ASSERT_EQ(fx.lut[i], expected) << i;
    }
  }
}

TEST(FinishLevelTable, FourInputStoresBlackReversedByLevel) {
  LutFixture fx;
  // Black (plane 1) follows input 3; plane 0 is noise that must not leak in.
  fx.FourInput(2, [](int p, int a, int, int, int d) { return uint8_t(p == 1 ? d : 255 - a); });
  fx.set.blackPlane = 1;
  ASSERT_EQ(FinishLevelTable(fx.set), HT_OK);
  // Exact equality is possible because input 3 interpolates linearly without loss. Level 0 ends up
  // at index 255 and level 255 at index 0.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(fx.tables->blackLevels[255 - v], v) << v;
}

TEST(FinishLevelTable, NoBlackPlaneLeavesTheTable) {
  LutFixture fx;
  fx.FourInput(1, [](int, int, int, int, int d) { return uint8_t(d); });
  fx.set.blackPlane = -1;
  fx.tables->blackLevels[7] = 99;
  ASSERT_EQ(FinishLevelTable(fx.set), HT_OK);
  // Had the step filled the table from this LUT in the reversed four-input form, index 7 would
  // hold 248.
  EXPECT_EQ(fx.tables->blackLevels[7], 99);
}

TEST(FinishLevelTable, MonochromeFormNeverReachesFullBelowTheTop) {
  LutFixture fx;
  // With points at 0, 63, 127, 191 and 255, the plane is already full from the second point on.
  // Levels 63 to 254 would all read 255 if the step did not hold them at 254.
  fx.ThreeInput(1, 5, [](int, int, int b, int) { return uint8_t(b >= 63 ? 255 : b * 4); });
  fx.tables->lutForm = 0;
  fx.set.blackPlane = 0;
  ASSERT_EQ(FinishLevelTable(fx.set), HT_OK);
  for (int v = 0; v < 255; ++v) EXPECT_LT(fx.tables->blackLevels[v], 255) << v;
  EXPECT_EQ(fx.tables->blackLevels[255], 255);
  EXPECT_EQ(fx.tables->blackLevels[200], 254);
}

}  // namespace
}  // namespace dotgen
