// Engine V2's dot-table readers, slot settings and slot curves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v2/dot_tables.h"
#include "support/v2_dot_tables.h"

namespace dotgen {
namespace {

using testing::kLayout10Inks;
using testing::kLayout8Inks;
using testing::TableBytes;
using testing::V3DotTable;
using testing::V4DotTable;
using testing::V5DotTable;

// Checks the readers of stored dot tables in versions 3, 4 and 5, and the curves applied to their
// triples afterwards. The tests describe a table with a builder, change single fields or values,
// and pass the built bytes through ReadTable, which returns the status together with the filled
// table. Triples and scales are looked at after a successful status. The curve tests go on from
// such a table: V2BuildSlotCurves must first combine the table's own curves with the supplied
// ones, and V2ApplySlotCurves then resamples the raw triples through the result.
struct Read {
  int32_t status;
  std::unique_ptr<V2DotTable> table;
};

// The defaults describe the common case of eight channels and method 3. Each call reads into a
// fresh, value-initialised table, so nothing carries over from an earlier read.
Read ReadTable(const TableBytes& bytes, int32_t bits, int32_t channels = 8, int32_t method = 3) {
  Read r{0, std::make_unique<V2DotTable>()};
  r.status = V2ReadDotTable(bytes.span(), V2DotSettings{channels, bits, method}, r.table.get());
  return r;
}

bool Same(const ToneTriple& a, const ToneTriple& b) {
  return a.small == b.small && a.medium == b.medium && a.large == b.large;
}

// ---- Status of whole tables ----

struct StatusCase {
  std::string name;
  // A function rather than finished bytes, so that each table is built only when its case runs.
  std::function<TableBytes()> build;
  int32_t bits;
  int32_t channels;
  int32_t method;
  int32_t expected;
};

// Drops one ink of the layout and leaves the table otherwise well formed, so a refusal can only be
// due to the missing ink.
TableBytes V4Without(uint8_t code) {
  std::vector<uint8_t> inks;
  for (uint8_t c : kLayout8Inks)
    if (c != code) inks.push_back(c);
  return V4DotTable::ForInks(inks).Build();
}

TableBytes V4NoSmall(uint8_t code) {
  V4DotTable t = V4DotTable::ForInks(kLayout8Inks);
  // Clearing the first mark declares the ink's small values absent. The status cases accept this
  // for ink 0 and refuse it for ink 1.
  for (auto& ink : t.inks)
    if (ink.code == code) ink.marks[0] = 0;
  return t.Build();
}

TableBytes V5Counts(int q, uint8_t edge) {
  V5DotTable t = V5DotTable::ForInks(kLayout8Inks, q);
  t.edgeMode = edge;
  return t.Build();
}

// Puts the only nonzero curve value at the last level, so a range check has to reach the end of
// the curve to notice it. With shift 4 the limit is 255 << 4 = 4080, and 4081 is refused.
TableBytes V5WithCurve(int sections, uint8_t shift, uint16_t top) {
  V5DotTable t = V5DotTable::ForInks(kLayout8Inks, 3);
  t.sectionCount = sections;
  t.inks[2].hasCurve = true;
  t.inks[2].shift = shift;
  t.inks[2].curve.assign(256, 0);
  t.inks[2].curve[255] = top;
  return t.Build();
}

// Most cases change one property of a table that is otherwise accepted, which ties the status to
// that property. Unreadable or unsuitable tables give HT_ERR_MODE; a bit depth of 3 is a fault of
// the call and gives HT_ERR_PARAM.
TEST(V2DotTableRead, StatusOfWholeTables) {
  const std::vector<StatusCase> cases = {
      {"v4 layout 8", [] { return V4DotTable::ForInks(kLayout8Inks).Build(); }, 2, 8, 3, 0},
      {"v4 ink 11 missing", [] { return V4Without(11); }, 2, 8, 3, HT_ERR_MODE},
      {"v4 ink 0 missing", [] { return V4Without(0); }, 2, 8, 3, HT_ERR_MODE},
      {"v4 ink 0 without small values", [] { return V4NoSmall(0); }, 2, 8, 3, 0},
      {"v4 ink 1 without small values", [] { return V4NoSmall(1); }, 2, 8, 3, HT_ERR_MODE},
      {"v4 ink 16 passed over",
       [] {
         auto t = V4DotTable::ForInks(kLayout8Inks);
         t.inks.push_back({16});
         t.inks.back().sizeCount = 2;  // never looked at
         return t.Build();
       },
       2, 8, 3, 0},
      {"v4 two sizes",
       [] {
         auto t = V4DotTable::ForInks(kLayout8Inks);
         // Every ink that is read must carry three sizes in version 4, even if a single one has
         // fewer.
         t.inks[4].sizeCount = 2;
         return t.Build();
       },
       2, 8, 3, HT_ERR_MODE},
      {"v4 no medium mark",
       [] {
         auto t = V4DotTable::ForInks(kLayout8Inks);
         t.inks[0].marks[1] = 0;
         return t.Build();
       },
       2, 8, 3, HT_ERR_MODE},
      {"v4 L 256",
       [] {
         auto t = V4DotTable::ForInks(kLayout8Inks);
         t.perSize = 256;
         return t.Build();
       },
       2, 8, 3, HT_ERR_MODE},
      {"v4 width 12",
       [] {
         auto t = V4DotTable::ForInks(kLayout8Inks);
         t.widthBits = 12;
         return t.Build();
       },
       2, 8, 3, HT_ERR_MODE},
      {"v4 value above full scale",
       [] {
         auto t = V4DotTable::ForInks(kLayout8Inks);
         // One above the full dot of 4080, placed among the large values, which are the ones a
         // one-bit read uses.
         t.value = [](int s, int i) { return s == 2 && i == 300 ? 4081u : 0u; };
         return t.Build();
       },
       1, 8, 3, HT_ERR_MODE},
      {"v4 two-bit sum above a full dot",
       [] {
         auto t = V4DotTable::ForInks(kLayout8Inks);
         // Each size is in range by itself, but 3 * 1361 = 4083 exceeds the full dot of 4080.
         t.value = [](int, int i) { return i == 511 ? 1361u : 0u; };
         return t.Build();
       },
       2, 8, 3, HT_ERR_MODE},
      {"v4 the same sums at one bit",
       [] {
         auto t = V4DotTable::ForInks(kLayout8Inks);
         // One bit takes the large value alone, so no sum is formed and 1361 is acceptable.
         t.value = [](int, int i) { return i == 511 ? 1361u : 0u; };
         return t.Build();
       },
       1, 8, 3, 0},
      {"v4 bits 3", [] { return V4DotTable::ForInks(kLayout8Inks).Build(); }, 3, 8, 3,
       HT_ERR_PARAM},
      {"v3 d 0",
       [] {
         V3DotTable t;
         t.sizes = 0;
         return t.Build();
       },
       2, 8, 3, HT_ERR_MODE},
      {"v3 d 4",
       [] {
         V3DotTable t;
         t.sizes = 4;
         return t.Build();
       },
       2, 8, 3, HT_ERR_MODE},
      {"v5 one size, one bit", [] { return V5Counts(1, 0); }, 1, 8, 3, 0},
      {"v5 two sizes, edgeMode 0, one bit", [] { return V5Counts(2, 0); }, 1, 8, 3, HT_ERR_MODE},
      {"v5 two sizes, edgeMode 1, one bit", [] { return V5Counts(2, 1); }, 1, 8, 3, 0},
      {"v5 three sizes, one bit", [] { return V5Counts(3, 0); }, 1, 8, 3, HT_ERR_MODE},
      {"v5 two sizes, two bits", [] { return V5Counts(2, 1); }, 2, 8, 3, HT_ERR_MODE},
      {"v5 edgeMode 5, method 1", [] { return V5Counts(2, 5); }, 1, 8, 1, 0},
      {"v5 edgeMode 5, method 3", [] { return V5Counts(2, 5); }, 1, 8, 3, HT_ERR_MODE},
      {"v5 bits 3", [] { return V5Counts(3, 0); }, 3, 8, 3, HT_ERR_PARAM},
      {"v5 layout 10 lacks 14 and 15", [] { return V5Counts(3, 0); }, 2, 10, 3, HT_ERR_MODE},
      {"v5 layout 10", [] { return V5DotTable::ForInks(kLayout10Inks, 3).Build(); }, 2, 10, 3, 0},
      {"v5 q above the format's largest",
       [] {
         auto t = V5DotTable::ForInks(kLayout8Inks, 3);
         // The inks hold three sizes while the header allows two.
         t.largest = 2;
         return t.Build();
       },
       2, 8, 3, HT_ERR_MODE},
      {"v5 full scale 1000",
       [] {
         auto t = V5DotTable::ForInks(kLayout8Inks, 3);
         t.full = 1000;
         return t.Build();
       },
       2, 8, 3, HT_ERR_MODE},
      {"v5 curve", [] { return V5WithCurve(6, 4, 255 << 4); }, 2, 8, 3, 0},
      {"v5 curve value above 255 << shift", [] { return V5WithCurve(6, 4, (255 << 4) + 1); }, 2, 8,
       3, HT_ERR_MODE},
      {"v5 curve shift 9", [] { return V5WithCurve(6, 9, 0); }, 2, 8, 3, HT_ERR_MODE},
      {"v5 curve named without curve sections", [] { return V5WithCurve(4, 0, 0); }, 2, 8, 3,
       HT_ERR_MODE},
      {"version 2",
       [] {
         TableBytes t = V4DotTable::ForInks(kLayout8Inks).Build();
         t.U32(8, 2);
         return t;
       },
       2, 8, 3, HT_ERR_MODE},
      {"no magic",
       [] {
         TableBytes t = V4DotTable::ForInks(kLayout8Inks).Build();
         // Overwrites one byte of the file's opening mark and leaves the rest readable.
         t.U8(4, 0);
         return t;
       },
       2, 8, 3, HT_ERR_MODE},
  };
  for (const StatusCase& c : cases) {
    Read r = ReadTable(c.build(), c.bits, c.channels, c.method);
    EXPECT_EQ(r.status, c.expected) << c.name;
  }
}

// Every cut of a valid table is refused without reading past the cut.
TEST(V2DotTableRead, EveryTruncationIsRefused) {
  const std::vector<TableBytes> tables = {
      V3DotTable{}.Build(), V4DotTable::ForInks(kLayout8Inks).Build(), V5WithCurve(6, 0, 0)};
  for (const TableBytes& t : tables) {
    // The whole table must be accepted first; otherwise the refusals below would say nothing about
    // the cuts.
    ASSERT_EQ(ReadTable(t, 2).status, 0);
    auto out = std::make_unique<V2DotTable>();
    // Starts with empty input. A step of 7 shares no factor with 4, so the cuts fall at every
    // offset within a four-byte word.
    for (size_t n = 0; n < t.size(); n += 7) {
      // A copy of exactly n bytes, so that a read past the cut leaves the buffer instead of
      // finding the rest of the table.
      std::vector<uint8_t> cut(t.span().begin(), t.span().begin() + n);
      EXPECT_EQ(V2ReadDotTable(cut, V2DotSettings{8, 2, 3}, out.get()), HT_ERR_MODE) << n;
    }
  }
}

// ---- Values ----

TEST(V2DotTableRead, ScaleConversion) {
  struct Case {
    int32_t form, exponent;
    uint32_t in;
    bool ok;
    int32_t out;
  };
  const Case cases[] = {
      {0, 4, 4080, true, 4080}, {0, 4, 2048, true, 2048}, {0, 4, 4081, false, 0},
      {0, 0, 255, true, 4080},  {0, 0, 256, false, 0},    {0, 6, 16320, true, 4080},
      {0, 6, 1023, true, 255},  {1, 4, 4095, true, 4080}, {1, 4, 2048, true, 2040},
      {1, 4, 4096, false, 0},   {1, 0, 255, true, 4080},  {1, 8, 65535, true, 4080},
      {1, 24, 1, false, 0},
      // m * 4080 + m / 2 must fit a signed 32-bit word: e = 11 is the largest scale.
      {1, 11, 524287, true, 4080}, {1, 11, 262144, true, 2040}, {1, 12, 1, false, 0},
      {1, 12, 4095, false, 0},     {1, 23, 1, false, 0},
  };
  for (const Case& c : cases) {
    int32_t out = -1;
    const bool ok = V2ConvertStoredValue(c.in, c.form, c.exponent, &out);
    EXPECT_EQ(ok, c.ok) << c.form << " " << c.exponent << " " << c.in;
    // The output is compared only where a conversion should succeed; for a refused value its
    // content is not specified here.
    if (ok && c.ok) {
      EXPECT_EQ(out, c.out) << c.form << " " << c.exponent << " " << c.in;
    }
  }
}

TEST(V2DotTableRead, Version4ValuesBySlotAndScale) {
  // Form 0, e 4: the values as stored; each ink's own values land in its slot.
  V4DotTable t = V4DotTable::ForInks(kLayout8Inks);
  // The sizes get distinct ranges, so a swap would show: entry 7 holds 7 / 2 = 3, 519 / 2 = 259
  // and 1031 / 2 = 515.
  t.value = [](int s, int i) { return static_cast<uint32_t>(i + 512 * s) / 2; };
  t.inks[3].sizeValues[0] = 399;  // ink 0
  Read r = ReadTable(t.Build(), 2);
  ASSERT_EQ(r.status, 0);
  for (int32_t slot : {0, 1, 2, 3, 4, 5, 6, 7}) {
    EXPECT_EQ(r.table->rawDots[slot][7].small, 3) << slot;
    EXPECT_EQ(r.table->rawDots[slot][7].medium, 259) << slot;
    EXPECT_EQ(r.table->rawDots[slot][7].large, 515) << slot;
    EXPECT_EQ(r.table->dotCode[slot], 3);
  }
  // The stored 399 is divided by ten and truncated to 39; rounding would give 40 and hide ink 0
  // among the others.
  EXPECT_EQ(r.table->slotScales[0][0], 39);
  EXPECT_EQ(r.table->slotScales[1][0], 40);
  EXPECT_EQ(r.table->slotScales[1][2], 155);

  // Form 1, e 4: m = 4095.
  t.form = 1;
  // Only large values are nonzero, so the equal triples below prove that a one-bit read copies the
  // large value into all three words.
  t.value = [](int s, int i) {
    return s == 2 && i == 10 ? 4095u : (s == 2 && i == 11 ? 2048u : 0u);
  };
  r = ReadTable(t.Build(), 1);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(Same(r.table->rawDots[1][10], {4080, 4080, 4080}));
  EXPECT_TRUE(Same(r.table->rawDots[1][11], {2040, 2040, 2040}));
  EXPECT_EQ(r.table->dotCode[1], 1);
  EXPECT_EQ(r.table->slotScales[1][0], 155);  // the large scale for all three
}

TEST(V2DotTableRead, Version4Ink0WithoutSmallReadsZero) {
  V4DotTable t = V4DotTable::ForInks(kLayout8Inks);
  t.value = [](int s, int i) { return static_cast<uint32_t>(i + s + 1); };
  for (auto& ink : t.inks)
    if (ink.code == 0) ink.marks[0] = 0;
  Read r = ReadTable(t.Build(), 2);
  ASSERT_EQ(r.status, 0);
  // Only the small word becomes zero; medium and large are still read from their own places, as
  // slot 1 confirms.
  EXPECT_TRUE(Same(r.table->rawDots[0][5], {0, 7, 8}));
  EXPECT_TRUE(Same(r.table->rawDots[1][5], {6, 7, 8}));
}

// Version 3 stores one set of values for all inks, so the reader must repeat it for each channel
// and leave slots beyond the channel count unused.
TEST(V2DotTableRead, Version3GivesEverySlotTheSameTriples) {
  V3DotTable t;
  t.value = [](int s, int i) { return static_cast<uint32_t>(i + 100 * s); };
  for (int32_t channels : {8, 10}) {
    Read r = ReadTable(t.Build(), 2, channels);
    ASSERT_EQ(r.status, 0);
    for (int32_t slot = 0; slot < channels; ++slot) {
      EXPECT_TRUE(Same(r.table->rawDots[slot][300], {300, 400, 500})) << slot;
      EXPECT_EQ(r.table->slotScales[slot][1], 90);
      EXPECT_EQ(r.table->dotCode[slot], 3);
    }
    if (channels == 8) {
      EXPECT_EQ(r.table->dotCode[8], 0);
    }
  }
  // One bit: the large values and the large scale in every word.
  Read one = ReadTable(t.Build(), 1);
  ASSERT_EQ(one.status, 0);
  EXPECT_TRUE(Same(one.table->rawDots[6][300], {500, 500, 500}));
  EXPECT_EQ(one.table->slotScales[6][0], 155);
  EXPECT_EQ(one.table->dotCode[6], 1);
  // Two sizes stored: the size values stand after two values per entry.
  t.sizes = 2;
  Read two = ReadTable(t.Build(), 2);
  ASSERT_EQ(two.status, 0);
  // The absent third size reads as zero, and the scales must still be found right after the
  // shorter entries.
  EXPECT_TRUE(Same(two.table->rawDots[3][300], {300, 400, 0}));
  EXPECT_EQ(two.table->slotScales[3][2], 155);
}

TEST(V2DotTableRead, Version5StretchAndScale) {
  // One size: neighbouring levels 100 and 200 give 100, 150, 200.
  V5DotTable one = V5DotTable::ForInks(kLayout8Inks, 1);
  // Level k lands on entry 2k and the mean with level k + 1 on entry 2k + 1, so levels 40 and 41
  // fill entries 80 to 82.
  for (auto& ink : one.inks)
    ink.value = [](int, int i) { return i == 40 ? 100u : (i == 41 ? 200u : 0u); };
  Read r = ReadTable(one.Build(), 1);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(Same(r.table->rawDots[2][80], {100, 100, 100}));
  EXPECT_TRUE(Same(r.table->rawDots[2][81], {150, 150, 150}));
  EXPECT_TRUE(Same(r.table->rawDots[2][82], {200, 200, 200}));
  EXPECT_EQ(r.table->slotScales[2][2], 40);  // one size: the first scale everywhere

  // Three sizes: a mean that loses a unit of the whole dot keeps t[k].
  V5DotTable three = V5DotTable::ForInks(kLayout8Inks, 3);
  for (auto& ink : three.inks)
    ink.value = [](int s, int i) {
      // Levels 7 and 8 both sum to 61, but their truncated means {10, 20, 30} sum to 60, so entry
      // 15 keeps level 7. Levels 8 and 9 sum to 61 and 63, and their means sum to 62, which is
      // allowed.
      const uint32_t a[3] = {11, 20, 30}, b[3] = {10, 21, 30}, c[3] = {10, 21, 32};
      return i == 7 ? a[s] : (i == 8 ? b[s] : (i == 9 ? c[s] : 0u));
    };
  r = ReadTable(three.Build(), 2);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(Same(r.table->rawDots[0][15], {11, 20, 30}));
  EXPECT_TRUE(Same(r.table->rawDots[0][17], {10, 21, 31}));  // sums 61 and 62: the mean
  EXPECT_TRUE(Same(r.table->rawDots[0][510], r.table->rawDots[0][511]));
  EXPECT_EQ(r.table->slotScales[0][1], 90);

  // Full scale 65280.
  V5DotTable wide = V5DotTable::ForInks(kLayout8Inks, 1);
  wide.full = 65280;
  // 65280 is 16 times 4080, so 32640 becomes 2040. Level 255 has no upper neighbour and also fills
  // entry 511.
  for (auto& ink : wide.inks)
    ink.value = [](int, int i) { return i == 255 ? 65280u : (i == 0 ? 32640u : 0u); };
  r = ReadTable(wide.Build(), 1);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.table->rawDots[5][511].large, 4080);
  EXPECT_EQ(r.table->rawDots[5][0].large, 2040);
}

TEST(V2DotTableRead, Version5PassesOverInksOutsideTheLayout) {
  V5DotTable t = V5DotTable::ForInks({1, 2, 3, 0, 4, 5, 7, 11, 14, 16}, 3);
  // 5000 lies above the full dot, so the read would be refused if this ink were examined.
  t.inks[8].value = [](int, int) { return 5000u; };  // ink 14 is not read in layout 8
  Read r = ReadTable(t.Build(), 2, 8);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.table->dotCode[8], 0);
}

TEST(V2DotTableStretch, ComponentwiseMeans) {
  ToneTriple in[256] = {};
  in[3] = {11, 20, 30};
  in[4] = {10, 21, 30};
  ToneTriple out[512];
  V2StretchDots(in, 2, out);
  EXPECT_TRUE(Same(out[7], {11, 20, 30}));
  V2StretchDots(in, 1, out);  // one size: the small component everywhere
  // With one size the small components are averaged alone: (11 + 10) / 2 truncates to 10, and the
  // medium and large inputs have no effect.
  EXPECT_TRUE(Same(out[7], {10, 10, 10}));
  EXPECT_TRUE(Same(out[6], {11, 11, 11}));
}

// ---- Slot curves ----

TEST(V2SlotCurves, IdentitySuppliedCurvesKeepTheTriples) {
  V4DotTable t = V4DotTable::ForInks(kLayout8Inks);
  // Each value stays below 1302, so three of them never exceed the full dot, which a two-bit read
  // requires.
  t.value = [](int s, int i) { return static_cast<uint32_t>(i * 7 % 1300 + s); };
  Read r = ReadTable(t.Build(), 2);
  ASSERT_EQ(r.status, 0);
  static int32_t supplied[kV2Slots][kV2CurveLevels], curves[kV2Slots][kV2CurveLevels];
  for (auto& c : supplied)
    for (int32_t i = 0; i < 256; ++i) c[i] = i * 256;
  // With 0 the supplied curves are not used, and this table has none of its own, so there is
  // nothing to apply and the result is false.
  EXPECT_FALSE(V2BuildSlotCurves(*r.table, 0, supplied, curves));
  ASSERT_TRUE(V2BuildSlotCurves(*r.table, 2, supplied, curves));
  auto curved = std::make_unique<ToneTriple[][kV2DotEntries]>(kV2Slots);
  V2ApplySlotCurves(*r.table, curves, curved.get());
  for (int32_t i = 0; i < 511; ++i) EXPECT_TRUE(Same(curved[1][i], r.table->rawDots[1][i])) << i;
  // The curve ends at level 255, where 65280 / 128 = 510. Entry 511 therefore repeats raw entry
  // 510 and not its own old value.
  EXPECT_TRUE(Same(curved[1][511], r.table->rawDots[1][510]));
}

TEST(V2SlotCurves, HalvingCurveInterpolates) {
  V4DotTable t = V4DotTable::ForInks(kLayout8Inks);
  t.value = [](int s, int i) { return static_cast<uint32_t>((i * 4 + s) % 1300); };
  Read r = ReadTable(t.Build(), 2);
  ASSERT_EQ(r.status, 0);
  static int32_t supplied[kV2Slots][kV2CurveLevels], curves[kV2Slots][kV2CurveLevels];
  for (auto& c : supplied)
    for (int32_t i = 0; i < 256; ++i) c[i] = i * 128;
  ASSERT_TRUE(V2BuildSlotCurves(*r.table, 2, supplied, curves));
  auto curved = std::make_unique<ToneTriple[][kV2DotEntries]>(kV2Slots);
  V2ApplySlotCurves(*r.table, curves, curved.get());
  // Entry 4: u = 256, raw[2] = {8, 9, 10}. Entry 1: u = 64, halfway from raw[0] to raw[1].
  EXPECT_TRUE(Same(curved[3][4], {8, 9, 10}));
  EXPECT_TRUE(Same(curved[3][1], {2, 3, 4}));
}

TEST(V2SlotCurves, OwnCurvesAloneAndComposed) {
  V5DotTable t = V5DotTable::ForInks(kLayout8Inks, 3);
  t.inks[0].hasCurve = true;  // ink 1: slot 1
  t.inks[0].shift = 4;
  t.inks[0].curve.resize(256);
  // A falling curve at shift 4: level 0 holds 255 * 16 = 4080, the largest value that shift
  // allows. A reversed order makes a mix-up with the identity visible.
  for (int i = 0; i < 256; ++i) t.inks[0].curve[i] = static_cast<uint16_t>((255 - i) * 16);
  Read r = ReadTable(t.Build(), 2);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.table->curveFlag, 1);
  static int32_t supplied[kV2Slots][kV2CurveLevels], curves[kV2Slots][kV2CurveLevels];
  for (auto& c : supplied)
    for (int32_t i = 0; i < 256; ++i) c[i] = i * 128;
  // Own curve alone: shifted to the 65280 scale; slots without one keep the identity.
  ASSERT_TRUE(V2BuildSlotCurves(*r.table, 0, supplied, curves));
  EXPECT_EQ(curves[1][0], 65280);
  // The stored 55 * 16 is multiplied by 16 again to reach the common scale, giving 55 * 256.
  EXPECT_EQ(curves[1][200], 55 * 256);
  EXPECT_EQ(curves[2][200], 200 * 256);
  // Composed: supplied v = 128 i, h = i / 2; odd i lies halfway between two own values.
  ASSERT_TRUE(V2BuildSlotCurves(*r.table, 2, supplied, curves));
  // Supplied level 10 is 1280, which is position 5 of the own curve, where the value is 250 * 256.
  // The supplied curve is applied first and the own curve to its result.
  EXPECT_EQ(curves[1][10], (255 - 5) * 256);
  EXPECT_EQ(curves[1][11], (255 - 5) * 256 - 127);  // (-256 * 128 + 128) / 256 truncates
  EXPECT_EQ(curves[2][11], 11 * 128);               // no own curve: the supplied curve
}

}  // namespace
}  // namespace dotgen
