// Reshaping of the extended ink table by the host's ToneAdjust: the seven curve
// adjustments and the resampling, toning by the "ctcn" records, and the ink limit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "tableset_extended/extended_readers.h"

namespace dotgen {
namespace {

constexpr int32_t kCodes[8] = {1, 4, 2, 5, 3, 0, 7, 11};

// A set whose table holds `rows` rows of the eight inks above, at full scale 65280,
// table gamma 100, a neutral ToneAdjust and a total limit far above every row.
std::unique_ptr<ExtendedTableSet> SetWithRows(const std::vector<std::vector<int32_t>>& rows) {
  auto set = std::make_unique<ExtendedTableSet>();
  ExtendedTables& t = set->tables;
  t.inkHeader.channelCount = 8;
  t.inkHeader.rowCount = static_cast<int32_t>(rows.size());
  t.inkHeader.gamma = 100;
  t.inkHeader.fullScale = 65280;
  for (int32_t c = 0; c < kExtChannels; ++c) t.inkCode[c] = c < 8 ? kCodes[c] : kExtNoInk;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < 8; ++c) t.inkTable[r * 8 + c] = static_cast<uint16_t>(rows[r][c]);
  }
  t.inkLimit[kExtTotalLimitSlot] = 65535;
  set->adjust = ToneAdjust{0, 0, 100, 0, 0, 0, 0, 0, 0};
  return set;
}

// 256 rows, row r holding 256 r in every channel.
std::unique_ptr<ExtendedTableSet> RampSet() {
  std::vector<std::vector<int32_t>> rows;
  for (int32_t r = 0; r < 256; ++r) rows.push_back(std::vector<int32_t>(8, 256 * r));
  return SetWithRows(rows);
}

std::vector<int32_t> Row(const ExtendedTables& t, int32_t r) {
  std::vector<int32_t> row;
  for (int32_t c = 0; c < t.inkHeader.channelCount; ++c) {
    row.push_back(t.inkTable[r * t.inkHeader.channelCount + c]);
  }
  return row;
}

TEST(AdjustTables, NeutralBlockLeavesTheRampUnchanged) {
  auto set = RampSet();
  ASSERT_EQ(adjustTables(set.get()), HT_OK);
  for (int32_t r = 0; r < 256; ++r) {
    ASSERT_EQ(Row(set->tables, r), std::vector<int32_t>(8, 256 * r)) << r;
  }
}

TEST(AdjustTables, EachCurveAdjustmentResamplesTheRows) {
  struct Case {
    const char* name;
    std::function<void(ToneAdjust&)> edit;
    int32_t row, expected;
  } cases[] = {
      {"whiteCut, top row", [](ToneAdjust& a) { a.whiteCut = 1; }, 255, 62721},
      {"whiteCut, middle row", [](ToneAdjust& a) { a.whiteCut = 1; }, 128, 31483},
      {"gamma 200", [](ToneAdjust& a) { a.gamma = 200; }, 128, 16448},
      {"midBend 25", [](ToneAdjust& a) { a.midBend = 25; }, 128, 55613},
      {"midBend -25", [](ToneAdjust& a) { a.midBend = -25; }, 128, 9922},
      {"contrastBend -25", [](ToneAdjust& a) { a.contrastBend = -25; }, 64, 24577},
      {"shadowBend 25", [](ToneAdjust& a) { a.shadowBend = 25; }, 30, 9278},
      {"highlightBend 25", [](ToneAdjust& a) { a.highlightBend = 25; }, 224, 60657},
      {"darkLimit -50", [](ToneAdjust& a) { a.darkLimit = -50; }, 0, 47210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = RampSet();
    c.edit(set->adjust);
    ASSERT_EQ(adjustTables(set.get()), HT_OK);
    // Every channel follows the same curve.
    EXPECT_EQ(Row(set->tables, c.row), std::vector<int32_t>(8, c.expected));
  }
}

TEST(AdjustTables, AdjustmentsApplyInTheirOrderOnOneCurve) {
  // whiteCut then gamma: row 255 lands at 0.9608^2 x 255 = 235.4, between rows 235 and
  // 236; gamma first would give 0.9608 x 255 = 245.0.
  auto set = RampSet();
  set->adjust.whiteCut = 1;
  set->adjust.gamma = 200;
  ASSERT_EQ(adjustTables(set.get()), HT_OK);
  EXPECT_EQ(Row(set->tables, 255)[0], 60262);
}

// Toning records: every ink q = (0, 35, -35, 60), k = (18, -15, 0, 8, -8, 14).
void SetToning(ExtendedTableSet* set, int32_t mode) {
  Toning& g = set->tables.toning;
  g.form = 4;
  g.mode = mode;
  for (ToningRange& r : g.range) r = ToningRange{-75, 75};
  for (ToningInk& ink : g.ink) {
    ink = ToningInk{1, {0, 35, -35, 60}, {18, -15, 0, 8, -8, 14}};
  }
}

TEST(AdjustTables, ToningScalesInksOneToFive) {
  // Row 0: 30001 everywhere; row 1: ink 3 (channel 4) at 65280.
  const std::vector<int32_t> flat(8, 30001);
  std::vector<int32_t> high(8, 1);
  high[4] = 65280;
  struct Case {
    const char* name;
    int32_t mode, toneX, toneY;
    std::vector<int32_t> row0, row1;
  } cases[] = {
      // a = b = -37.5 give 0.915625, c = 75 gives 1.18; 65280 x 1.18 is stored as 65535.
      {"mode 1, tone 0, 75", 1, 0, 75,
       {27469, 27469, 27469, 27469, 35401, 30001, 30001, 30001},
       {0, 0, 0, 0, 65535, 1, 1, 1}},
      // factors / 1000: 0.9915625 and 1.018.
      {"mode 2, tone 0, 75", 2, 0, 75,
       {29747, 29747, 29747, 29747, 30541, 30001, 30001, 30001},
       {0, 0, 0, 0, 65535, 1, 1, 1}},
      // a = b = 37.5 give 1.086; c = -75 gives 0.85.
      {"mode 1, tone 0, -75", 1, 0, -75,
       {32581, 32581, 32581, 32581, 25500, 30001, 30001, 30001},
       {1, 1, 1, 1, 55488, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = SetWithRows({flat, high});
    SetToning(set.get(), c.mode);
    set->adjust.toneX = c.toneX;
    set->adjust.toneY = c.toneY;
    ASSERT_EQ(adjustTables(set.get()), HT_OK);
    EXPECT_EQ(Row(set->tables, 0), c.row0);
    EXPECT_EQ(Row(set->tables, 1), c.row1);
  }
}

TEST(AdjustTables, ToningSkipsInksWithoutAChannel) {
  // Inks 2 and 3 have no channel: their factors reach nothing; the channels coded 255
  // keep their amounts, inks 1, 4 and 5 are toned as usual.
  auto set = SetWithRows({std::vector<int32_t>(8, 30001)});
  set->tables.inkCode[2] = kExtNoInk;
  set->tables.inkCode[4] = kExtNoInk;
  SetToning(set.get(), 1);
  set->adjust.toneY = 75;
  ASSERT_EQ(adjustTables(set.get()), HT_OK);
  EXPECT_EQ(Row(set->tables, 0),
            (std::vector<int32_t>{27469, 27469, 30001, 27469, 30001, 30001, 30001, 30001}));
}

TEST(AdjustTables, ToningEqualXAtTheInterpolationPointTakesTheFirstPoint) {
  // Ink 3's q2 = -75 sits on the range minimum: c = -75 meets both points. The sort
  // keeps (q2, k4) before (min, k1), and the factor is that point's: -10 -> 0.9.
  auto set = SetWithRows({std::vector<int32_t>(8, 30001)});
  SetToning(set.get(), 1);
  ToningInk& ink3 = set->tables.toning.ink[3];
  ink3.coord[2] = -75;
  ink3.coeff[4] = -10;
  ink3.coeff[1] = 50;
  set->adjust.toneY = -75;
  ASSERT_EQ(adjustTables(set.get()), HT_OK);
  EXPECT_EQ(Row(set->tables, 0)[4], 27000);
}

TEST(AdjustTables, ToningRefusals) {
  struct Case {
    const char* name;
    std::function<void(ExtendedTableSet&)> edit;
    int32_t status;
  } cases[] = {
      {"mode 0", [](ExtendedTableSet& s) { s.tables.toning.mode = 0; }, HT_ERR_MODE},
      {"mode 3", [](ExtendedTableSet& s) { s.tables.toning.mode = 3; }, HT_ERR_MODE},
      {"k1 = -1500 with tone 0, -75: factor -14",
       [](ExtendedTableSet& s) {
         s.tables.toning.ink[3].coeff[1] = -1500;
         s.adjust.toneY = -75;
       },
       HT_ERR_MODE},
      {"k1 = -1500 with tone 0, 75 is not reached",
       [](ExtendedTableSet& s) { s.tables.toning.ink[3].coeff[1] = -1500; }, HT_OK},
      {"no full ctcn: ranges of 0 refuse any tone",
       [](ExtendedTableSet& s) {
         s.tables.toning = Toning{};
         s.tables.toning.form = 3;
       },
       HT_ERR_PARAM},
      {"c outside a narrower third range",
       [](ExtendedTableSet& s) { s.tables.toning.range[2].max = 70; }, HT_ERR_PARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = SetWithRows({std::vector<int32_t>(8, 30001)});
    SetToning(set.get(), 1);
    set->adjust.toneY = 75;
    c.edit(*set);
    EXPECT_EQ(adjustTables(set.get()), c.status);
    if (c.status != HT_OK) {
      // The failing step leaves the table as the steps before it left it.
      EXPECT_EQ(Row(set->tables, 0), std::vector<int32_t>(8, 30001));
    }
  }
}

TEST(AdjustTables, ToningWithoutToneLeavesTheTable) {
  // toneX = toneY = 0 skips toning even with a mode that toning would refuse.
  auto set = SetWithRows({std::vector<int32_t>(8, 30001)});
  SetToning(set.get(), 0);
  ASSERT_EQ(adjustTables(set.get()), HT_OK);
  EXPECT_EQ(Row(set->tables, 0), std::vector<int32_t>(8, 30001));
}

TEST(AdjustTables, InkLimitLowersInksOneToFive) {
  using Rows = std::vector<std::vector<int32_t>>;
  struct Case {
    const char* name;
    int32_t total;
    std::vector<int32_t> codes;
    Rows rows, expected;
  } cases[] = {
      {"densest row over 65280, a row of tenths follows its factors", 255,
       {1, 4, 2, 5, 3, 0, 7, 11},
       {{20000, 10000, 20000, 10000, 10000, 10000, 0, 0},
        {2000, 1000, 2000, 1000, 1000, 1000, 0, 0}},
       {{7382, 3691, 7382, 3691, 7897, 10000, 0, 0}, {738, 369, 738, 369, 789, 1000, 0, 0}}},
      {"a row summing to the limit is unchanged", 255, {1, 4, 2, 5, 3, 0, 7, 11},
       {{20000, 10000, 20000, 10000, 5280, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}},
       {{20000, 10000, 20000, 10000, 5280, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}}},
      {"no total limit: inks 1 to 5 go to 0, the others stay", 0, {1, 4, 2, 5, 3, 0, 7, 11},
       {{100, 200, 300, 400, 500, 600, 700, 800}, {1, 2, 3, 4, 5, 6, 7, 8}},
       {{0, 0, 0, 0, 0, 600, 700, 800}, {0, 0, 0, 0, 0, 6, 7, 8}}},
      // 65280 x 33 x (1/255) truncates to 8448: a row of exactly 8448 stays.
      {"total 33 gives the limit 8448", 33, {1, 4, 2, 5, 3, 0, 7, 11},
       {{2000, 1000, 2000, 1000, 1000, 1448, 0, 0}},
       {{2000, 1000, 2000, 1000, 1000, 1448, 0, 0}}},
      {"total 33, one over 8448", 33, {1, 4, 2, 5, 3, 0, 7, 11},
       {{2000, 1000, 2000, 1000, 1000, 1449, 0, 0}},
       {{1999, 999, 1999, 999, 999, 1449, 0, 0}}},
      // Ink 5 has no channel: its factor is 0 (no amount), so ink 2 goes to 0; the
      // channel without an ink keeps its amount.
      {"ink 5 without a channel", 255, {1, 4, 2, 255, 3, 0, 7, 11},
       {{20000, 10000, 20000, 10000, 10000, 10000, 0, 0}},
       {{7382, 3691, 0, 10000, 7897, 10000, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = SetWithRows(c.rows);
    for (int32_t k = 0; k < 8; ++k) set->tables.inkCode[k] = c.codes[k];
    set->tables.inkLimit[kExtTotalLimitSlot] = c.total;
    ASSERT_EQ(adjustTables(set.get()), HT_OK);
    for (size_t r = 0; r < c.expected.size(); ++r) {
      EXPECT_EQ(Row(set->tables, static_cast<int32_t>(r)), c.expected[r]) << r;
    }
  }
}

TEST(AdjustTables, InkLimitRepeatsWhileTheTableChanges) {
  // The first pass takes its factors from row 0 and leaves row 1 (inks 1 to 5 at 36,
  // 36 and 78) still over the limit; the second pass takes row 1, whose small amounts
  // give factors of 0; the third changes nothing, though inks 0, 7 and 11 still
  // exceed the limit.
  auto set = SetWithRows({{20000, 10000, 20000, 10000, 10000, 10000, 0, 0},
                          {0, 100, 0, 100, 100, 30000, 30000, 10000}});
  set->tables.inkLimit[kExtTotalLimitSlot] = 255;  // limit 65280
  ASSERT_EQ(adjustTables(set.get()), HT_OK);
  EXPECT_EQ(Row(set->tables, 0), (std::vector<int32_t>{0, 0, 0, 0, 0, 10000, 0, 0}));
  EXPECT_EQ(Row(set->tables, 1), (std::vector<int32_t>{0, 0, 0, 0, 0, 30000, 30000, 10000}));
}

}  // namespace
}  // namespace dotgen
