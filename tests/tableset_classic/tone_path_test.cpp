// Tone path on small fixtures: tone map versions 1 and 2, the ink response, the stamps,
// the weights, the curve solve and the black-curve copy.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/follow_up.h"
#include "tableset_classic/ink_curves.h"
#include "tableset_classic/tone_path.h"
#include "support/tone_blocks.h"

namespace dotgen {
namespace {

using namespace dotgen::testing;

// Index part of a row whose inks have `sizes` dot sizes each: index = 20 * size + ink.
Bytes IndexPart(int32_t inks, int32_t sizes, int32_t groupSize = 1) {
  Bytes part = {static_cast<uint8_t>(inks * sizes), static_cast<uint8_t>(groupSize)};
  for (int32_t g = 0; g < inks; ++g) {
    for (int32_t a = 0; a < sizes; ++a) {
      for (int32_t t = 0; t < groupSize; ++t) part.push_back(static_cast<uint8_t>(20 * a + g + t));
    }
  }
  return part;
}

// Entry axis 10, micro axis 2, size axis 3; micro "size17" at index 1; for row 15,
// ink 1 at entry 4 and ink 2 at entry 5.
std::vector<std::pair<uint8_t, Bytes>> V1Records(uint8_t microValue = 0x21) {
  Bytes entries = {15};
  PutName(&entries, "");
  entries.insert(entries.end(), {2, 1, 1, 4, 2, 5});
  Bytes micro;
  Put16(&micro, 2);
  PutName(&micro, "size18");
  micro.push_back(0x00);
  PutName(&micro, "size17");
  micro.push_back(microValue);
  return {{0, {1, 10, 2, 3}}, {1, {2, 0, 1}}, {2, {0, 1, 2}}, {3, entries}, {4, micro},
          {255, {}}};
}

// A tone state over a dot-table area with one record per code, each on its own block
// of `sizes` dot sizes (dot value 16v per size, size value 1; a twentieth record shares
// the last block); curves at level * 256.
struct ToneFixture {
  std::unique_ptr<FollowUp> followUp = std::make_unique<FollowUp>();
  std::unique_ptr<ClassicTables> tables = std::make_unique<ClassicTables>();
  ToneState& tone = followUp->tone;
  DotTables& dots = tables->dots;

  explicit ToneFixture(std::vector<int32_t> codes, int32_t sizes = 3, int32_t layout = 15,
                       int32_t bits = 2) {
    tone.tables = tables.get();
    tone.curvesAdjusted = &tables->curvesAdjusted;
    tone.layout = layout;
    tone.bitsPerDot = bits;
    std::strcpy(tone.microName, "size17");
    for (int32_t r = 0; r < kInkRecords; ++r) {
      dots.records[r].toneStamps[kStampInkCode] = kStampUnset;
    }
    for (size_t r = 0; r < codes.size(); ++r) {
      InkRecord& record = dots.records[r];
      record.inkCode = codes[r];
      record.blockIndex = static_cast<int32_t>(r < kDotBlocks ? r : kDotBlocks - 1);
      for (int32_t v = 0; v < kLevels; ++v) record.curve[v] = v * 256;
      DotBlock& block = dots.blocks[record.blockIndex];
      block.sizeCount = sizes;
      for (int32_t k = 0; k < sizes; ++k) {
        for (int32_t v = 0; v < kLevels; ++v) block.values[v][k] = 16 * v;
        block.sizeValues[k] = 1;
      }
    }
    dots.recordCount = static_cast<int32_t>(codes.size());
    dots.blockCount = static_cast<int32_t>(codes.size() < kDotBlocks ? codes.size() : kDotBlocks);
  }
  void SetTone(std::vector<int32_t> bytes) {
    tone.toneCount = static_cast<int32_t>(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) tone.tone[i] = bytes[i];
  }
  const int32_t* Stamp(int32_t code) { return DotRecordFind(&dots, code)->toneStamps; }
};

TEST(ToneMapRead, DeliveredMapGivesRowFifteenOneIndexPerInkAndSize) {
  const Bytes map = test::ModuleTable(991);
  ASSERT_FALSE(map.empty());
  ToneFixture f({0, 1, 2, 3, 4, 5, 14, 15});
  ASSERT_EQ(ToneMapReadClassic(f.tone, map), HT_OK);
  EXPECT_EQ(f.tone.mapVersion, 2);
  EXPECT_EQ(f.tone.inkCount, 8);
  EXPECT_EQ(f.tone.groupSize, 1);
  EXPECT_EQ(f.tone.sizeLen, 3);
  EXPECT_EQ(f.tone.itemTotal, 24);
  const int32_t expected[3][3] = {{6, 26, 46}, {0, 20, 40}, {1, 21, 41}};
  for (int g = 0; g < 3; ++g) {
    for (int a = 0; a < 3; ++a) EXPECT_EQ(f.tone.items[g][a][0], expected[g][a]) << g << a;
  }
  EXPECT_EQ(f.tone.inkCodes[8], 255);
  StampToneItems(f.tone);
  const int32_t* stamp = f.Stamp(1);
  EXPECT_EQ(stamp[kStampSet], 1);
  EXPECT_EQ(stamp[kStampInkCode], 1);
  EXPECT_EQ(stamp[kStampGroupSize], 1);
  EXPECT_EQ(stamp[kStampItems + 0], 0);
  EXPECT_EQ(stamp[kStampItems + 2], 20);
  EXPECT_EQ(stamp[kStampItems + 4], 40);
}

TEST(ToneMapRead, VersionTwoSelection) {
  // The special row: ink-set row 11 with bits value 35 gives 3, 5, 5, 3 sizes.
  {
    MapV2 m;
    m.selections = {{11, 35, 255, 255, IndexPart(4, 5)}};
    m.selections[0].part[0] = 16;
    m.selections[0].part.resize(2 + 16);
    ToneFixture f({0, 1, 2, 3}, 3, 11, 35);
    ASSERT_EQ(ToneMapReadClassic(f.tone, m.Build()), HT_OK);
    EXPECT_EQ(f.tone.sizeLen, 5);
    EXPECT_EQ(f.tone.itemTotal, 16);
    EXPECT_EQ(f.tone.sizesPerInk[1], 5);
  }
  // Records for another row, other bits or another drop set are passed over; the
  // named drop set's value matches; two indices per size are read in order.
  {
    MapV2 m;
    m.selections = {{9, 2, 255, 255, IndexPart(8, 3)},
                    {15, 1, 255, 255, IndexPart(8, 1)},
                    {15, 2, 1, 255, IndexPart(8, 3)},
                    {15, 2, 0, 255, IndexPart(8, 3, 2)}};
    ToneFixture f({0});
    ASSERT_EQ(ToneMapReadClassic(f.tone, m.Build()), HT_OK);
    EXPECT_EQ(f.tone.groupSize, 2);
    EXPECT_EQ(f.tone.items[1][2][0], 41);
    EXPECT_EQ(f.tone.items[1][2][1], 42);
  }
}

TEST(ToneMapRead, VersionTwoSelectsNothing) {
  struct Case {
    const char* what;
    MapV2::Selection selection;
    const char* micro;
    int32_t layout = 15;
  };
  const Case cases[] = {
      {"no record for the row", {9, 2, 255, 255, IndexPart(8, 3)}, "size17"},
      {"index part at offset 0", {15, 2, 255, 255, {}}, "size17"},
      {"a drop set missing from the list matches only 255", {15, 2, 0, 255, IndexPart(8, 3)},
       "size99"},
      {"a row without a built-in ink list", {23, 2, 255, 255, IndexPart(8, 3)}, "size17", 23},
  };
  for (const Case& c : cases) {
    MapV2 m;
    m.selections = {c.selection};
    ToneFixture f({0}, 3, c.layout);
    std::strcpy(f.tone.microName, c.micro);
    EXPECT_EQ(ToneMapReadClassic(f.tone, m.Build()), kToneMapNothing) << c.what;
  }
}

TEST(ToneMapRead, MalformedMapsAreRefused) {
  MapV2 good;
  good.selections = {{15, 2, 255, 255, IndexPart(8, 3)}};
  const Bytes base = good.Build();
  struct Case {
    const char* what;
    Bytes map;
    int32_t bits = 2;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* what, auto change, int32_t bits = 2) {
    Bytes b = base;
    change(b);
    cases.push_back({what, b, bits});
  };
  edit("bad magic", [](Bytes& b) { b[3] = 'C'; });
  edit("version 3", [](Bytes& b) { b[8] = 3; });
  edit("length below 12", [](Bytes& b) { Set32(&b, 4, 11); });
  edit("micro list offset 0", [](Bytes& b) { Set32(&b, 16, 0); });
  edit("selection offset past the length", [](Bytes& b) { Set32(&b, 24, 1000); });
  edit("selection past the bytes", [](Bytes& b) { Set32(&b, 4, 5000); Set32(&b, 24, 4000); });
  edit("name value 254", [](Bytes& b) { b[33 + 1 + 7] = 254; });
  edit("name without a zero byte", [](Bytes& b) { b[33 + 1 + 6] = 'x'; });
  edit("selection micro byte 254", [](Bytes& b) {
    const size_t sel = test::U32At(b, 24);
    b[sel + 1 + 2] = 254;
  });
  edit("count byte not the item total", [](Bytes& b) {
    const size_t part = test::U32At(b, test::U32At(b, 24) + 1 + 4);
    b[part] = 23;
  });
  edit("group size 0", [](Bytes& b) {
    b[test::U32At(b, test::U32At(b, 24) + 1 + 4) + 1] = 0;
  });
  edit("group size 3", [](Bytes& b) {
    b[test::U32At(b, test::U32At(b, 24) + 1 + 4) + 1] = 3;
  });
  edit("indices cut short", [](Bytes& b) { b.resize(b.size() - 1); Set32(&b, 4, b.size()); });
  {
    MapV2 m;
    m.selections = {{15, 3, 255, 255, IndexPart(8, 7)}};
    cases.push_back({"three bits per dot", m.Build(), 3});
  }
  Bytes wrongTag = MapV1(V1Records());
  wrongTag[12 + 2] = 7;
  cases.push_back({"unknown tag", wrongTag});
  auto v1 = [&](const char* what, auto change, int32_t bits = 2) {
    auto records = V1Records();
    change(records);
    cases.push_back({what, MapV1(records), bits});
  };
  v1("end record not last", [](auto& r) { std::swap(r[4], r[5]); });
  v1("axes record of 8 bytes", [](auto& r) { r[0].second.push_back(0); });
  v1("axes record not starting with 1", [](auto& r) { r[0].second[0] = 2; });
  v1("axis order other than entry, micro, size", [](auto& r) { r[1].second = {0, 2, 1}; });
  v1("size positions out of order", [](auto& r) { r[2].second = {1, 0, 2}; });
  v1("size axis above 3 with positions", [](auto& r) {
    r[0].second[3] = 4;
    r[2].second = {0, 1, 2, 3};
  });
  v1("group size 3", [](auto& r) { r[3].second[3] = 3; });
  v1("more entries than the entry axis", [](auto& r) { r[0].second[1] = 1; });
  v1("entry index 19", [](auto& r) { r[3].second[5] = 19; });
  v1("ink entries past their record", [](auto& r) { r[3].second.resize(5); });
  v1("ink-set name of 15 characters", [](auto& r) {
    Bytes e = {15};
    PutName(&e, "ABCDEFGHIJKLMNO");
    e.insert(e.end(), {1, 1, 1, 4});
    r[3].second = e;
  });
  v1("micro index 7", [](auto& r) { r[4].second.back() = 0x07; });
  v1("micro index past the micro axis", [](auto& r) { r[4].second.back() = 0x02; });
  v1("drop set not in the list", [](auto& r) { r[4].second[10] = 'X'; });
  v1("entry axis 0", [](auto& r) {
    r[0].second[1] = 0;
    r[3].second[0] = 9;  // entries for another row, passed over
  });
  v1("micro axis 7", [](auto& r) { r[0].second[2] = 7; });
  {
    Bytes b = MapV1(V1Records());
    b[12] = 2;  // first record shorter than its head
    cases.push_back({"record of 2 bytes", b});
    b = MapV1(V1Records());
    b.resize(b.size() - 1);  // the end record runs past the block
    cases.push_back({"record past the block", b});
  }
  for (const Case& c : cases) {
    ToneFixture f({0, 1, 2}, 3, 15, c.bits);
    EXPECT_EQ(ToneMapReadClassic(f.tone, c.map), HT_ERR_MODE) << c.what;
  }
}

TEST(ToneMapRead, VersionOneItems) {
  ToneFixture f({0, 1, 2});
  f.SetTone(std::vector<int32_t>(60, 128));
  ASSERT_EQ(ToneMapReadClassic(f.tone, MapV1(V1Records())), HT_OK);
  EXPECT_EQ(f.tone.mapVersion, 1);
  EXPECT_EQ(f.tone.inkCount, 2);
  EXPECT_EQ(f.tone.microIndex, 1);
  EXPECT_EQ(f.tone.selectedGroup, 2);
  ASSERT_EQ(ToneItemsV1(f.tone), HT_OK);
  EXPECT_EQ(f.tone.items[0][0][0], 14);
  EXPECT_EQ(f.tone.items[0][1][0], 34);
  EXPECT_EQ(f.tone.items[0][2][0], 54);
  EXPECT_EQ(f.tone.items[1][2][0], 55);
  StampToneItems(f.tone);
  EXPECT_EQ(f.Stamp(1)[kStampItems + 4], 54);
  EXPECT_EQ(f.Stamp(0)[kStampSet], 0) << "ink 0 has no entry in the map";

  // One bit: every size takes the items of the selected group.
  ToneFixture one({0, 1, 2}, 1, 15, 1);
  one.SetTone(std::vector<int32_t>(60, 128));
  ASSERT_EQ(ToneMapReadClassic(one.tone, MapV1(V1Records())), HT_OK);
  ASSERT_EQ(ToneItemsV1(one.tone), HT_OK);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(one.tone.items[0][a][0], 54) << a;
  // A selected group outside the size axis is refused.
  ToneFixture past({0, 1, 2}, 1, 15, 1);
  past.SetTone(std::vector<int32_t>(60, 128));
  ASSERT_EQ(ToneMapReadClassic(past.tone, MapV1(V1Records(0x31))), HT_OK);
  EXPECT_EQ(ToneItemsV1(past.tone), HT_ERR_MODE);
}

TEST(ToneMapRead, VersionOneGridSizeBindsOnlyContextsThatBuildCurves) {
  for (int32_t modeFlag : {0, 1}) {
    ToneFixture f({0, 1, 2});
    f.tone.modeFlag = modeFlag;
    f.SetTone({128});  // one tone byte against a grid of 60
    ASSERT_EQ(ToneMapReadClassic(f.tone, MapV1(V1Records())), HT_OK);
    EXPECT_EQ(ToneItemsV1(f.tone), modeFlag == 0 ? HT_ERR_MODE : HT_OK) << modeFlag;
  }
}

TEST(ToneMapRead, VersionOneWithoutFittingEntriesOrWithAnUnservedDropSet) {
  // Entries for another row leave the group size 0: the chain ends without stamps.
  auto records = V1Records();
  records[3].second[0] = 9;
  ToneFixture f({0, 1, 2});
  ASSERT_EQ(ToneMapReadClassic(f.tone, MapV1(records)), HT_OK);
  EXPECT_EQ(f.tone.groupSize, 0);
  // An empty ink-set name serves every name, a different name is passed over.
  records = V1Records();
  Bytes named = {15};
  PutName(&named, "OTHER");
  named.insert(named.end(), {1, 1, 1, 4});
  records[3].second = named;
  ToneFixture g({0, 1, 2});
  std::strcpy(g.tone.inkSetName, "MINE");
  ASSERT_EQ(ToneMapReadClassic(g.tone, MapV1(records)), HT_OK);
  EXPECT_EQ(g.tone.groupSize, 0);
  // The drop set's value 255: nothing selected.
  ToneFixture h({0, 1, 2});
  EXPECT_EQ(ToneMapReadClassic(h.tone, MapV1(V1Records(0xFF))), kToneMapNothing);
}

TEST(InkResponseRead, FormsAndRefusals) {
  {
    ToneFixture f({0, 1});
    ASSERT_EQ(InkResponseReadClassic(f.tone, Response({1, 0}, 3, 1)), HT_OK);
    EXPECT_EQ(f.tone.respInkCount, 2);
    EXPECT_EQ(f.tone.respSizeCount, 3);
    EXPECT_EQ(f.tone.respInkCode[1], 0);
    EXPECT_EQ(f.tone.respData[24 * 1 + 4 * 2 + 3], 230);
  }
  {
    ToneFixture f({0});
    ASSERT_EQ(InkResponseReadClassic(f.tone, Response({0, 5}, 2, 0)), HT_OK);
    EXPECT_EQ(f.tone.respForm, 0);
    EXPECT_EQ(f.tone.respData[1536 * 1 + 256 * 1 + 200], 101);
  }
  struct Case {
    const char* what;
    Bytes block;
  };
  std::vector<Case> cases;
  Bytes b = Response({1}, 1, 1, {128, 128, 128, 230});
  cases.push_back({"x0 = x1", b});
  cases.push_back({"20 inks", Response(std::vector<uint16_t>(20, 1), 1, 1)});
  cases.push_back({"7 sizes", Response({1}, 7, 1)});
  cases.push_back({"0 sizes", Response({1}, 0, 1)});
  b = Response({1}, 1, 1);
  b[0] = 0;
  cases.push_back({"bad magic", b});
  b = Response({1}, 1, 1);
  b[8] = 2;
  cases.push_back({"version 2", b});
  b = Response({1}, 1, 1);
  b[16] = 1;
  cases.push_back({"width code 1", b});
  b = Response({1}, 1, 2);
  cases.push_back({"form 2", b});
  b = Response({1}, 1, 1);
  b[34] = 0;
  b[35] = 0;
  cases.push_back({"offset 0", b});
  b = Response({1}, 1, 1);
  b.resize(b.size() - 1);
  cases.push_back({"line past the block", b});
  b = Response({1, 2}, 1, 0);
  b.resize(34);
  cases.push_back({"ink records past the block", b});
  for (const Case& c : cases) {
    ToneFixture f({1});
    EXPECT_EQ(InkResponseReadClassic(f.tone, c.block), HT_ERR_MODE) << c.what;
  }
}

TEST(StampResponse, OnlyRecordsTheMapStamped) {
  ToneFixture f({0, 1, 16});
  MapV2 m;
  m.selections = {{15, 2, 255, 255, IndexPart(8, 3)}};
  ASSERT_EQ(ToneMapReadClassic(f.tone, m.Build()), HT_OK);
  StampToneItems(f.tone);
  ASSERT_EQ(InkResponseReadClassic(f.tone, Response({0, 16}, 3, 1)), HT_OK);
  StampResponse(f.tone);
  EXPECT_EQ(f.Stamp(0)[kStampForm], 1);
  const int32_t line[4] = {128, 128, 255, 230};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.Stamp(0)[kStampResponse + 8 + i], line[i]) << i;
  EXPECT_EQ(f.Stamp(16)[kStampInkCode], kStampUnset);
  EXPECT_EQ(f.Stamp(16)[kStampSet], 0);
  EXPECT_EQ(f.Stamp(16)[kStampForm], 0) << "ink 16 is not in row 15: no response";
  EXPECT_EQ(f.Stamp(16)[kStampResponse + 3], 0);
}

TEST(EdgeFiveCopy, TwoSizeBlocksTakeSizeZerosResponseAndItems) {
  ToneFixture f({0, 1}, 2);
  f.dots.blocks[1].sizeCount = 1;
  f.dots.edgeMode = 5;
  f.tone.mapVersion = 1;
  f.tone.sizeLen = 1;
  f.tone.respForm = 1;
  f.tone.respInkCount = 2;
  f.tone.respSizeCount = 1;
  f.tone.respInkCode[0] = 0;
  f.tone.respInkCode[1] = 1;
  for (int g = 0; g < 2; ++g) {
    for (int i = 0; i < 4; ++i) f.tone.respData[24 * g + i] = 10 * g + i + 1;
  }
  for (int r = 0; r < 2; ++r) {
    int32_t* stamp = f.dots.records[r].toneStamps;
    stamp[kStampGroupSize] = 1;
    stamp[kStampItems] = 7 + r;
  }
  ASSERT_EQ(EdgeFiveCopy(f.tone), HT_OK);
  EXPECT_EQ(f.tone.sizeLen, 2);
  EXPECT_EQ(f.tone.respSizeCount, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.tone.respData[4 + i], i + 1) << i;
  EXPECT_EQ(f.tone.respData[24 + 4], 0) << "ink 1's block has one size";
  EXPECT_EQ(f.dots.records[0].toneStamps[kStampItems + 2], 7);
  EXPECT_EQ(f.dots.records[1].toneStamps[kStampItems + 2], 0);

  // A three-size block anywhere: nothing changes.
  ToneFixture g({0, 1}, 2);
  g.dots.blocks[1].sizeCount = 3;
  g.tone.sizeLen = 1;
  g.tone.respSizeCount = 1;
  g.tone.respForm = 1;
  ASSERT_EQ(EdgeFiveCopy(g.tone), HT_OK);
  EXPECT_EQ(g.tone.sizeLen, 1);
  EXPECT_EQ(g.tone.respSizeCount, 1);
}

TEST(ResponseWeight, LinesAndLevelTables) {
  struct Case {
    int32_t x0, y0, x1, y1, avg;
    int64_t weight;
  };
  const Case cases[] = {
      {128, 128, 255, 230, 128, 65536}, {128, 128, 255, 230, 255, 91648},
      {128, 128, 255, 230, 0, 39219},   {128, 128, 129, 255, 255, 98048},
      {128, 128, 129, 0, 255, 32768},   {128, 128, 255, 128, 17, 65536},
  };
  InkRecord record{};
  record.toneStamps[kStampForm] = 1;
  for (const Case& c : cases) {
    int32_t* line = record.toneStamps + kStampResponse + 4;  // size 1
    line[0] = c.x0;
    line[1] = c.y0;
    line[2] = c.x1;
    line[3] = c.y1;
    EXPECT_EQ(ResponseWeight(1, c.avg, record), c.weight)
        << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1 << " at " << c.avg;
  }
  // A size with no line (both points zero) has no weight.
  EXPECT_EQ(ResponseWeight(2, 128, record), -1);
  record.toneStamps[kStampForm] = 0;
  record.toneStamps[kStampResponse + 256 * 2 + 40] = 100;
  EXPECT_EQ(ResponseWeight(2, 40, record), 58368);
  EXPECT_EQ(ResponseWeight(2, 41, record), 32768) << "an empty level table: half weight";
  record.toneStamps[kStampForm] = 2;
  EXPECT_EQ(ResponseWeight(0, 40, record), -1);
}

TEST(CurveSolve, OneSizeWithLinearDots) {
  ToneFixture f({0}, 1);
  const InkRecord& record = f.dots.records[0];
  const DotBlock& block = f.dots.blocks[0];
  const int64_t a[6] = {65536};
  struct Case {
    int64_t b;
    int32_t (*expected)(int32_t v);
  };
  const Case cases[] = {
      {65536, [](int32_t v) { return v * 256; }},
      {131072, [](int32_t v) { return (2 * v < 255 ? 2 * v : 255) * 256; }},
      {98304, [](int32_t v) { return v <= 170 ? 384 * v : 65280; }},
      {32768, [](int32_t v) { return v * 128; }},
  };
  for (const Case& c : cases) {
    const int64_t b[6] = {c.b};
    int32_t curve[256];
    CurveSolve(a, b, record, block, curve);
    for (int32_t v = 0; v < 256; ++v) ASSERT_EQ(curve[v], c.expected(v)) << c.b << " at " << v;
  }
}

TEST(CurveSolve, TargetBelowLevelZeroGivesZero) {
  ToneFixture f({0}, 1);
  DotBlock& block = f.dots.blocks[0];
  for (int32_t v = 0; v < kLevels; ++v) block.values[v][0] = 1000 + 16 * v;
  const int64_t a[6] = {65536}, b[6] = {32768};
  int32_t curve[256];
  CurveSolve(a, b, f.dots.records[0], block, curve);
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[10], 0) << "half of 1160 lies below the amount of level 0";
  EXPECT_GT(curve[255], 0);
}

TEST(DotAmount, WideProductsDoNotWrap) {
  ToneFixture f({0}, 3);
  DotBlock& block = f.dots.blocks[0];
  for (int k = 0; k < 3; ++k) {
    block.values[255][k] = 4080;
    block.sizeValues[k] = 3000;
  }
  const int64_t w[6] = {98048, 98048, 98048};
  // (98048 * 4080 >> 8) * 3000 per size: past 32 bits.
  EXPECT_EQ(DotAmount(255, w, f.dots.records[0], block), 3 * ((98048LL * 4080 >> 8) * 3000));
  // Between rows the value is interpolated with the curve's fraction.
  f.dots.records[0].curve[10] = 10 * 256 + 128;
  const int64_t one[6] = {256, 256, 256};
  EXPECT_EQ(DotAmount(10, one, f.dots.records[0], block), 3 * (16 * 10 + 8) * 3000);
}

TEST(ToneCurvesBuild, WeightsFromAveragedToneBytes) {
  ToneFixture f({1, 2, 0}, 1);
  f.SetTone({128, 128, 255, 255, 0});
  for (int r = 0; r < 2; ++r) {
    int32_t* stamp = f.dots.records[r].toneStamps;
    stamp[kStampGroupSize] = 2;
    stamp[kStampForm] = 1;
    const int32_t line[4] = {128, 128, 255, 230};
    std::memcpy(stamp + kStampResponse, line, sizeof line);
  }
  // Ink 1: bytes 0 and 1 (avg 128, nominal). Ink 2: bytes 2 and 255 (absent): avg 255.
  f.dots.records[0].toneStamps[kStampItems] = 0;
  f.dots.records[0].toneStamps[kStampItems + 1] = 1;
  f.dots.records[1].toneStamps[kStampItems] = 2;
  f.dots.records[1].toneStamps[kStampItems + 1] = 255;
  ASSERT_EQ(ToneCurvesBuild(f.tone), HT_OK);
  const CurveList& list = f.tone.curves;
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.shift, 8);
  EXPECT_EQ(f.tables->curvesAdjusted, 1);
  EXPECT_EQ(list.inkCode[0], 1);
  EXPECT_EQ(list.inkCode[2], 0);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(list.curves[0][v], v * 256) << v;
  // Weight 91648 against 65536: level 100 solves to 139.84 levels.
  EXPECT_EQ(list.curves[1][100], 35800);
  // Ink 0 is unstamped: weight 32768, the half curve.
  for (int v = 0; v < 256; ++v) ASSERT_EQ(list.curves[2][v], v * 128) << v;
}

TEST(ToneCurvesBuild, Refusals) {
  {
    ToneFixture f({1}, 1);
    f.SetTone({128});
    f.dots.records[0].toneStamps[kStampGroupSize] = 1;
    f.dots.records[0].toneStamps[kStampItems] = 6;  // one tone byte only
    EXPECT_EQ(ToneCurvesBuild(f.tone), HT_ERR_MODE);
  }
  {
    std::vector<int32_t> codes(20);
    for (int i = 0; i < 20; ++i) codes[i] = i;
    ToneFixture f(codes, 1);
    EXPECT_EQ(ToneCurvesBuild(f.tone), HT_ERR_MODE) << "20 records, 19 curves";
  }
  {
    ToneFixture f({1}, 3);
    f.dots.records[0].toneStamps[kStampForm] = 1;  // form 1 without a line for any size
    EXPECT_EQ(ToneCurvesBuild(f.tone), HT_ERR_MODE);
  }
  {
    ToneFixture f({1}, 0);
    ASSERT_EQ(ToneCurvesBuild(f.tone), HT_OK);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(f.tone.curves.curves[0][v], 0) << v;
  }
}

TEST(BlackCurveCopy, OneBlackCodeServesCodeZero) {
  struct Case {
    const char* what;
    std::vector<int32_t> mapCodes;
    std::vector<int32_t> curveCodes;
    int32_t status;
    int32_t count;  // after the step
  };
  const Case cases[] = {
      {"12 alone", {12, 1, 2}, {12, 1, 2}, HT_OK, 4},
      {"13 alone", {1, 13}, {1, 13, 13}, HT_OK, 4},
      {"both", {12, 13}, {12, 13}, HT_OK, 2},
      {"neither", {1, 2}, {1, 2}, HT_OK, 2},
      {"code 0 already has a curve", {12}, {12, 0}, HT_OK, 2},
      {"no curve for 12", {12}, {1, 2}, HT_ERR_MODE, 2},
      {"an empty list", {12}, {}, HT_ERR_MODE, 0},
  };
  for (const Case& c : cases) {
    ToneFixture f({1});
    f.tone.inkCount = static_cast<int32_t>(c.mapCodes.size());
    for (size_t g = 0; g < c.mapCodes.size(); ++g) f.tone.inkCodes[g] = c.mapCodes[g];
    CurveList& list = f.tone.curves;
    list.count = static_cast<int32_t>(c.curveCodes.size());
    for (size_t e = 0; e < c.curveCodes.size(); ++e) {
      list.inkCode[e] = c.curveCodes[e];
      for (int v = 0; v < 256; ++v) list.curves[e][v] = static_cast<int32_t>(e) * 1000 + v;
    }
    EXPECT_EQ(BlackCurveCopy(f.tone), c.status) << c.what;
    EXPECT_EQ(list.count, c.count) << c.what;
    if (c.status == HT_OK && c.count > static_cast<int32_t>(c.curveCodes.size())) {
      const int32_t last = c.count - 1;
      EXPECT_EQ(list.inkCode[last], 0) << c.what;
      // The copy is of the last curve of the found code.
      const int32_t source = c.mapCodes[0] == 12 ? 0 : 2;
      EXPECT_EQ(list.curves[last][7], source * 1000 + 7) << c.what;
    }
  }
  // A full list cannot take the copy.
  ToneFixture f({1});
  f.tone.inkCount = 1;
  f.tone.inkCodes[0] = 12;
  f.tone.curves.count = 19;
  for (int e = 0; e < 19; ++e) f.tone.curves.inkCode[e] = 12;
  EXPECT_EQ(BlackCurveCopy(f.tone), HT_ERR_MODE);
}

}  // namespace
}  // namespace dotgen
