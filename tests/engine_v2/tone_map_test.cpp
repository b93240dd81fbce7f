// Engine V2's tone map reader: version-2 selection, index parts and averages; version-1
// records, strides, positions and the one-bit group copy; the end rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v2/ink_description.h"
#include "engine_v2/ink_description_fixture.h"

namespace dotgen {
namespace {

using testing::Bytes;
using testing::Description;
using testing::IndexPartOf;
using testing::MapV1;
using testing::MapV2;
using testing::Put16;
using testing::PutName;

// Builds small tone maps in memory, feeds them to ToneMapReadV2 and checks the status and the
// fields it leaves in the InkDescription. Version-2 maps come from Map9 with one edit per case;
// version-1 maps come from the V1 struct, whose fields are turned into tagged records by Build.
// The tone bytes sit in the description and not in the map, so each test pairs a map with tones
// chosen to make its indices visible. Every read gets a new description, because the reader writes
// its results into it.
const Bytes kPart9 = IndexPartOf(8, 1, {0, 1, 2, 3, 4, 5, 6, 7});
const std::vector<uint8_t> kTones8 = {10, 20, 30, 40, 50, 60, 70, 80};

// One selection record for layout 9 at one bit, with 255 as both its micro and its ink-set value,
// so it matches whatever those two resolve to. The cases narrow or spoil it from there.
MapV2 Map9(Bytes part = kPart9) {
  MapV2 m;
  m.selections = {{9, 1, 255, 255, std::move(part)}};
  return m;
}

TEST(ReadToneMapV2, SelectionAndNameLists) {
  struct Case {
    std::string name;
    std::function<void(MapV2&, InkDescription&)> change;
    int32_t status;
    int32_t toneFlag;  // after the read, when it succeeds
  };
  // The cases separate three outcomes: a match sets toneFlag to 1, no match still returns HT_OK
  // with toneFlag 0, and bad data met on the way to the match is an error.
  const Case cases[] = {
      {"layout 9 selected", {}, HT_OK, 1},
      {"only other layouts",
       [](MapV2& m, InkDescription&) {
         // The third record has the right layout but two bits per dot, so layout and bits must
         // both agree with the job.
         m.selections = {
             {15, 1, 255, 255, kPart9}, {16, 1, 255, 255, kPart9}, {9, 2, 255, 255, kPart9}};
       },
       HT_OK, 0},
      {"empty selection table", [](MapV2& m, InkDescription&) { m.selections.clear(); }, HT_OK, 0},
      {"selected record with offset 0",
       [](MapV2& m, InkDescription&) { m.selections[0].part.clear(); }, HT_OK, 0},
      {"micro value of the job", [](MapV2& m, InkDescription&) { m.selections[0].micro = 0; },
       HT_OK, 1},
      {"micro value of another job", [](MapV2& m, InkDescription&) { m.selections[0].micro = 1; },
       HT_OK, 0},
      {"name value 254", [](MapV2& m, InkDescription&) { m.micro[0].value = 254; }, HT_ERR_MODE, 0},
      {"name value 255 before the match",
       [](MapV2& m, InkDescription&) {
         // The job's name is size17. The bad value belongs to size18, yet it is refused because
         // the list is checked entry by entry up to the match.
         m.micro = {{"size18", 255}, {"size17", 0}};
       },
       HT_ERR_MODE, 0},
      {"value 254 after the match is not read",
       [](MapV2& m, InkDescription&) {
         // The walk through the names stops at size17, so a bad value behind it has no effect.
         m.micro.push_back({"size07", 254});
       },
       HT_OK, 1},
      {"name missing from a non-empty list",
       [](MapV2&, InkDescription& d) { std::strcpy(d.microName, "size99"); }, HT_ERR_MODE, 0},
      {"empty list gives 255: any-record matches",
       [](MapV2& m, InkDescription&) { m.micro.clear(); }, HT_OK, 1},
      {"empty list gives 255: a record for value 0 does not",
       [](MapV2& m, InkDescription&) {
         // Without a list the job's micro value becomes 255. That is compared as a plain value
         // here: a record asking for 0 is not satisfied by it, while a record holding 255 is.
         m.micro.clear();
         m.selections[0].micro = 0;
       },
       HT_OK, 0},
      {"ink-set value matches",
       [](MapV2& m, InkDescription& d) {
         // The name inks resolves to 3, the value the record asks for. The entry for other is
         // passed over on the way.
         m.inkSets = {{"other", 1}, {"inks", 3}};
         std::strcpy(d.inkSetName, "inks");
         m.selections[0].inkSet = 3;
       },
       HT_OK, 1},
      {"selection byte 254 before the match",
       [](MapV2& m, InkDescription&) {
         // Layout 15 could not match this job, but the 254 is still an error: the byte is checked
         // on each record ahead of the match, before the layout can rule the record out.
         m.selections.insert(m.selections.begin(), {15, 1, 254, 255, kPart9});
       },
       HT_ERR_MODE, 0},
      {"ink-set byte 254 before the match",
       [](MapV2& m, InkDescription&) {
         m.selections.insert(m.selections.begin(), {9, 2, 255, 254, kPart9});
       },
       HT_ERR_MODE, 0},
      {"selection byte 254 after the match",
       [](MapV2& m, InkDescription&) {
         // The same record placed behind the match is not looked at, so the read succeeds.
         m.selections.push_back({15, 1, 254, 255, kPart9});
       },
       HT_OK, 1},
      {"no tone bytes", [](MapV2&, InkDescription& d) { d.tonePresent = 0; }, HT_OK, 0},
      {"layout without an ink list",
       [](MapV2& m, InkDescription& d) {
         // Job and record both move to layout 12, so the selection would match and the failure
         // comes from the layout itself.
         d.layout = 12;
         m.selections[0].layout = 12;
       },
       HT_ERR_PARAM, 0},
      {"bits per dot 3",
       [](MapV2& m, InkDescription& d) {
         // Changed on both sides for the same reason: a mismatch alone would give HT_OK with
         // toneFlag 0.
         d.bitsPerDot = 3;
         m.selections[0].bits = 3;
       },
       HT_ERR_PARAM, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapV2 map = Map9();
    auto d = Description(9, 1, kTones8);
    if (c.change) c.change(map, *d);
    ASSERT_EQ(ToneMapReadV2(map.Build(), d.get()), c.status);
    if (c.status == HT_OK) {
      // toneFlag is compared for successful reads only; the 0 in the error cases is a filler.
      EXPECT_EQ(d->toneFlag, c.toneFlag);
    }
  }
}

TEST(ReadToneMapV2, IndexPartFaults) {
  struct Case {
    std::string name;
    Bytes part;
    bool tones;
    int32_t status;
  };
  // There are eight tones, so 7 is the last good index and 8 the first bad one. The upper bound
  // applies only when tone bytes are present, and 255 is exempt because it marks an unused place.
  // The declared count times the group size must also fit: 8 groups of 2 need 16 bytes where the
  // part holds 8.
  const Case cases[] = {
      {"index at toneCount", IndexPartOf(8, 1, {0, 1, 2, 3, 4, 5, 6, 8}), true, HT_ERR_MODE},
      {"index at toneCount without tone bytes", IndexPartOf(8, 1, {0, 1, 2, 3, 4, 5, 6, 8}), false,
       HT_OK},
      {"index 255 names none", IndexPartOf(8, 1, {0, 1, 2, 3, 4, 5, 6, 255}), true, HT_OK},
      {"declared bytes beyond the groups are checked",
       IndexPartOf(9, 1, {0, 1, 2, 3, 4, 5, 6, 7, 9}), true, HT_ERR_MODE},
      {"fewer groups than inks", IndexPartOf(7, 1, {0, 1, 2, 3, 4, 5, 6}), true, HT_ERR_MODE},
      {"part runs past the block", IndexPartOf(8, 2, {0, 1, 2, 3, 4, 5, 6, 7}), true, HT_ERR_MODE},
      {"group size 0", IndexPartOf(8, 0, {}), true, HT_ERR_MODE},
      {"part without its head", Bytes{8}, true, HT_ERR_MODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Description(9, 1, kTones8, c.tones);
    EXPECT_EQ(ToneMapReadV2(Map9(c.part).Build(), d.get()), c.status);
  }
  // An index part offset past the length.
  Bytes map = Map9().Build();
  // The part is the last thing in the map and its offset is the four bytes just before it, hence
  // the map size less the part size less 4.
  testing::Set32(&map, map.size() - kPart9.size() - 4, static_cast<uint32_t>(map.size() + 1));
  EXPECT_EQ(ToneMapReadV2(map, Description(9, 1, kTones8).get()), HT_ERR_MODE);
}

TEST(ReadToneMapV2, AveragesSkipNoneAndRound) {
  // Groups of two: none at all, {10, 11}, {7, none}, {7, 200}, then {50, 50}.
  const std::vector<uint8_t> tones = {10, 11, 7, 200, 50};
  const Bytes part = IndexPartOf(8, 2, {255, 255, 0, 1, 2, 255, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4});
  auto d = Description(9, 1, tones);
  ASSERT_EQ(ToneMapReadV2(Map9(part).Build(), d.get()), HT_OK);
  // Only real indices count in the divisor. {10, 11} gives 10.5 and rounds up to 11, {7, none}
  // stays 7 rather than being halved, and {7, 200} gives 103.5 and rounds up to 104. A group with
  // no index at all gives 0, not the -1 of a group that was never filled.
  const int32_t want[8] = {0, 11, 7, 104, 50, 50, 50, 50};
  for (int32_t p = 0; p < 8; ++p) {
    EXPECT_EQ(d->toneAvg[p][0], want[p]) << p;
    EXPECT_EQ(d->toneAvg[p][1], -1) << p;  // one bit: one group per ink
    EXPECT_EQ(d->slotCode[p], testing::kLayout9Codes[p]) << p;
  }
  EXPECT_EQ(d->groupSize, 2);
  // The raw indices of ink 1 are kept beside their average.
  EXPECT_EQ(d->indexGroups[1][0], 0);
  EXPECT_EQ(d->indexGroups[1][1], 1);
  EXPECT_EQ(d->toneFlag, 1);
}

// Two bits per dot need three groups for each ink, so ten inks use all 30 tones. Tone i holds i +
// 1, which ties each average to one index: ink 9, group 2 reads index 29 and must give 30.
TEST(ReadToneMapV2, TwoBitsTenInksThreeGroupsEach) {
  std::vector<uint8_t> tones(30);
  for (int32_t i = 0; i < 30; ++i) tones[i] = static_cast<uint8_t>(i + 1);
  auto d = Description(16, 2, tones);
  ASSERT_EQ(ToneMapReadV2(testing::OneBytePerInkMap(16, 2), d.get()), HT_OK);
  for (int32_t p = 0; p < 10; ++p) {
    EXPECT_EQ(d->slotCode[p], testing::kLayout16Codes[p]);
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(d->indexGroups[p][k], 3 * p + k);
      EXPECT_EQ(d->toneAvg[p][k], 3 * p + k + 1);
    }
  }
  // The first slot behind the ten inks stays marked as unused.
  EXPECT_EQ(d->slotCode[10], 255);
}

// Version 1: entry axis 4, micro axis 2, size axis 3 (24 tone bytes, tone i = i + 1),
// micro "size17" at index 1; on layout 9 ink 0 at entry 1 and ink 7 at entry 3.
struct V1 {
  // A leading 1, then the lengths of the entry, micro and size axes. Their product, 4 * 2 * 3 =
  // 24, has to equal toneCount.
  Bytes axes = {1, 4, 2, 3};
  // Axis codes from fastest to slowest: 2 is the entry axis, 0 the micro axis and 1 the size axis.
  Bytes order = {2, 0, 1};  // entry fastest, then micro, then size
  // Element k is the group that receives size k.
  Bytes sizePos = {0, 1, 2};
  uint8_t layout = 9;
  std::string inkSet;
  // Each entry is an ink code followed by groupSize positions on the entry axis.
  std::vector<Bytes> entries = {{0, 1}, {7, 3}};
  uint8_t groupSize = 1;
  // The low four bits are the micro index, the high four bits the selected group.
  uint8_t microValue = 0x01;
  std::vector<std::pair<uint8_t, Bytes>> extra;  // before the end record

  // The entry count is taken from the vector, but groupSize is written as it stands. A case can
  // therefore make the two disagree with the bytes that follow, as the one for entries cut short
  // does.
  Bytes InkEntries() const {
    Bytes e = {layout};
    PutName(&e, inkSet);
    e.push_back(static_cast<uint8_t>(entries.size()));
    e.push_back(groupSize);
    for (const Bytes& entry : entries) e.insert(e.end(), entry.begin(), entry.end());
    return e;
  }
  // size18 comes first with value 0, so reading the wrong name would give micro index 0 instead of
  // 1.
  Bytes Micro() const {
    Bytes m;
    Put16(&m, 2);
    PutName(&m, "size18");
    m.push_back(0x00);
    PutName(&m, "size17");
    m.push_back(microValue);
    return m;
  }
  // Tags 0 to 4 in order, then the extra records, then the end record with tag 255. Extras go in
  // ahead of the end so that a case can add a record without breaking the end rule.
  std::vector<std::pair<uint8_t, Bytes>> Records() const {
    std::vector<std::pair<uint8_t, Bytes>> r = {
        {0, axes}, {1, order}, {2, sizePos}, {3, InkEntries()}, {4, Micro()}};
    r.insert(r.end(), extra.begin(), extra.end());
    r.push_back({255, {}});
    return r;
  }
  Bytes Build() const { return MapV1(Records()); }
};

// Tone i holds i + 1, so an average over a single index reveals which index was read.
std::vector<uint8_t> Tones24() {
  std::vector<uint8_t> t(24);
  for (int32_t i = 0; i < 24; ++i) t[i] = static_cast<uint8_t>(i + 1);
  return t;
}

TEST(ReadToneMapV1, StridesFollowTheAxisOrder) {
  struct Case {
    Bytes order;
    std::function<int32_t(int32_t entry, int32_t micro, int32_t size)> index;
  };
  // Each lambda spells out the strides its order should give. For {1, 2, 0} size has stride 1,
  // entry has the size length 3, and micro has 3 * 4 = 12.
  const Case cases[] = {
      {{2, 0, 1}, [](int e, int m, int k) { return e + 4 * m + 8 * k; }},
      {{0, 2, 1}, [](int e, int m, int k) { return m + 2 * e + 8 * k; }},
      {{1, 2, 0}, [](int e, int m, int k) { return k + 3 * e + 12 * m; }},
      {{1, 0, 2}, [](int e, int m, int k) { return k + 3 * m + 6 * e; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.order[0]) + std::to_string(c.order[1]) +
                 std::to_string(c.order[2]));
    V1 v1;
    v1.order = c.order;
    auto d = Description(9, 2, Tones24());
    ASSERT_EQ(ToneMapReadV2(v1.Build(), d.get()), HT_OK);
    EXPECT_EQ(d->toneFlag, 1);
    EXPECT_EQ(d->microIndex, 1);
    EXPECT_EQ(d->slotCode[0], 0);
    EXPECT_EQ(d->slotCode[6], 7);  // ink 7 stands at position 6 of layout 9
    EXPECT_EQ(d->slotCode[1], 255);
    for (int32_t k = 0; k < 3; ++k) {
      // With order {2, 0, 1}, ink 0 at entry 1 and micro 1 gives 1 + 4 + 8k, that is 5, 13 and 21.
      // Ink 7 at entry 3 gives 7, 15 and 23, the last tone.
      EXPECT_EQ(d->indexGroups[0][k], c.index(1, 1, k)) << k;
      EXPECT_EQ(d->indexGroups[6][k], c.index(3, 1, k)) << k;
      EXPECT_EQ(d->toneAvg[0][k], c.index(1, 1, k) + 1) << k;
      EXPECT_EQ(d->toneAvg[6][k], c.index(3, 1, k) + 1) << k;
    }
  }
}

TEST(ReadToneMapV1, SizePositionsAndPairs) {
  // Reversed size positions put size k into group 2 - k; pairs average two entries.
  V1 v1;
  v1.sizePos = {2, 1, 0};
  v1.groupSize = 2;
  v1.entries = {{0, 1, 2}};
  auto d = Description(9, 2, Tones24());
  ASSERT_EQ(ToneMapReadV2(v1.Build(), d.get()), HT_OK);
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t g = 2 - k;
    // Entries 1 and 2 of ink 0, at micro index 1 with stride 4 and size stride 8.
    const int32_t i1 = 1 + 4 + 8 * k, i2 = 2 + 4 + 8 * k;
    EXPECT_EQ(d->indexGroups[0][2 * g], i1);
    EXPECT_EQ(d->indexGroups[0][2 * g + 1], i2);
    // This average rounds down, unlike the one for version 2. For k = 0 the indices are 5 and 6,
    // the tones 6 and 7, and 13 / 2 gives 6.
    EXPECT_EQ(d->toneAvg[0][g], (i1 + 1 + i2 + 1) / 2);
  }
  // The entry is also kept unresolved: its ink code first, then its positions on the entry axis.
  EXPECT_EQ(d->inkEntries[0][0], 0);
  EXPECT_EQ(d->inkEntries[0][2], 2);
  EXPECT_EQ(d->entryCount, 1);
}

TEST(ReadToneMapV1, OneBitWithThreeSizesCopiesTheSelectedGroup) {
  V1 v1;
  v1.microValue = 0x21;  // selected group 2, micro index 1
  auto d = Description(9, 1, Tones24());
  ASSERT_EQ(ToneMapReadV2(v1.Build(), d.get()), HT_OK);
  EXPECT_EQ(d->selectedGroup, 2);
  for (int32_t k = 0; k < 3; ++k) {
    // One bit needs one group, yet the map has three sizes, so all three averages repeat group 2.
    // Ink 0 reads index 1 + 4 + 16 = 21, tone 22; ink 7 reads index 23, tone 24.
    EXPECT_EQ(d->toneAvg[0][k], 1 + 4 + 16 + 1) << k;
    EXPECT_EQ(d->toneAvg[6][k], 3 + 4 + 16 + 1) << k;
  }
}

TEST(ReadToneMapV1, CodesTakeTheirPositions) {
  // Code 13 is not in layout 9's list, which starts with 0: position 0.
  V1 v1;
  // Code 11 goes to its own position, 7. The entry with code 255 still counts, so entryCount is 3.
  v1.entries = {{13, 1}, {11, 2}, {255, 0}};
  auto d = Description(9, 2, Tones24());
  ASSERT_EQ(ToneMapReadV2(v1.Build(), d.get()), HT_OK);
  EXPECT_EQ(d->slotCode[0], 13);
  EXPECT_EQ(d->slotCode[7], 11);
  EXPECT_EQ(d->entryCount, 3);
}

TEST(ReadToneMapV1, RecordsThatApplyAndTheEndRule) {
  struct Case {
    std::string name;
    std::function<void(V1&, InkDescription&)> change;
    int32_t toneFlag;
  };
  const Case cases[] = {
      {"applies", {}, 1},
      {"ink entries of another layout", [](V1& v, InkDescription&) { v.layout = 16; }, 0},
      {"ink entries of another ink set",
       [](V1& v, InkDescription& d) {
         v.inkSet = "other";
         std::strcpy(d.inkSetName, "inks");
       },
       0},
      {"ink entries of the job's ink set",
       [](V1& v, InkDescription& d) {
         v.inkSet = "inks";
         std::strcpy(d.inkSetName, "inks");
       },
       1},
      {"no tone bytes", [](V1&, InkDescription& d) { d.tonePresent = 0; }, 0},
      {"micro name list empty",
       [](V1& v, InkDescription&) {
         v.extra = {};
         v.microValue = 0;
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V1 v1;
    auto d = Description(9, 2, Tones24());
    if (c.change) c.change(v1, *d);
    ASSERT_EQ(ToneMapReadV2(v1.Build(), d.get()), HT_OK);
    EXPECT_EQ(d->toneFlag, c.toneFlag);
  }
  // A map without ink entries keeps toneFlag at 0 and reads no tone byte.
  auto d = Description(9, 2, Tones24());
  EXPECT_EQ(ToneMapReadV2(MapV1({{0, {1, 4, 2, 3}}, {1, {2, 0, 1}}, {255, {}}}), d.get()), HT_OK);
  EXPECT_EQ(d->toneFlag, 0);
  // -1 shows that no average was written.
  EXPECT_EQ(d->toneAvg[0][0], -1);
}

TEST(ReadToneMapV1, MalformedRecordsGive768) {
  struct Case {
    std::string name;
    std::function<void(V1&, InkDescription&)> change;
  };
  const Case cases[] = {
      {"end record not last",
       [](V1& v, InkDescription&) {
         // The extra end record comes before the real one, so records follow the end.
         v.extra = {{255, {}}};
       }},
      {"entry count 33",
       [](V1& v, InkDescription&) {
         // One more than the 32 entries a record may hold.
         v.entries.assign(33, Bytes{0, 0});
       }},
      {"index at toneCount",
       [](V1& v, InkDescription&) {
         // Entry 4 lies one past the entry axis. Its indices are 4 + 4 + 8k, so size 2 reaches 24,
         // which equals toneCount.
         v.entries = {{0, 4}};
       }},
      {"index above 32",
       [](V1& v, InkDescription& d) {
         // Tone bytes are switched off so that toneCount is not what stops the index; the limit of
         // 32 holds without them.
         v.entries = {{0, 33}};
         d.tonePresent = 0;
       }},
      {"index above 255 without tone bytes",
       [](V1& v, InkDescription& d) {
         // The entry is within the limit of 32, but the sum is 256, one more than a byte can hold.
         v.axes = {1, 32, 3, 3};  // entry 32, micro 1, size 2: 32 + 32 + 192
         v.entries = {{0, 32}};
         d.tonePresent = 0;
       }},
      {"size position 3",
       [](V1& v, InkDescription&) {
         v.sizePos = {0, 1, 3};
       }},
      {"selected group 3", [](V1& v, InkDescription&) { v.microValue = 0x31; }},
      {"micro index 7", [](V1& v, InkDescription&) { v.microValue = 0x07; }},
      {"micro name missing", [](V1&, InkDescription& d) { std::strcpy(d.microName, "size99"); }},
      {"axis lengths do not give toneCount",
       [](V1& v, InkDescription&) {
         // 5 * 2 * 3 = 30, while the description has 24 tones.
         v.axes = {1, 5, 2, 3};
       }},
      {"axes record without its 1",
       [](V1& v, InkDescription&) {
         v.axes = {2, 4, 2, 3};
       }},
      {"axes record of the wrong length",
       [](V1& v, InkDescription&) {
         v.axes = {1, 4, 2, 3, 0};
       }},
      {"axis order of the wrong length",
       [](V1& v, InkDescription&) {
         v.order = {2, 0};
       }},
      {"axis code 3",
       [](V1& v, InkDescription&) {
         v.order = {2, 0, 3};
       }},
      {"an axis listed twice",
       [](V1& v, InkDescription&) {
         // Naming the micro axis twice leaves the size axis without a stride.
         v.order = {2, 0, 0};
       }},
      {"four sizes",
       [](V1& v, InkDescription& d) {
         // 2 * 2 * 4 = 16 agrees with the lowered toneCount, so the product is not what is wrong
         // here.
         v.axes = {1, 2, 2, 4};
         v.sizePos = {0, 1, 2, 2};
         d.toneCount = 16;
       }},
      {"group size 0", [](V1& v, InkDescription&) { v.groupSize = 0; }},
      {"group size 3", [](V1& v, InkDescription&) { v.groupSize = 3; }},
      {"entries cut short", [](V1& v, InkDescription&) { v.entries = {{0}}; }},
      {"a second record for the job",
       [](V1& v, InkDescription&) {
         // The same ink entries again. Two records that both fit the job are an error, not a case
         // of the later one winning.
         v.extra = {{3, v.InkEntries()}};
       }},
      {"unknown tag",
       [](V1& v, InkDescription&) {
         v.extra = {{5, {}}};
       }},
      {"ink code 16",
       [](V1& v, InkDescription&) {
         v.entries = {{16, 1}};
       }},
      {"ink code 6 outside layout 9",
       [](V1& v, InkDescription&) {
         v.entries = {{6, 1}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V1 v1;
    auto d = Description(9, 2, Tones24());
    c.change(v1, *d);
    EXPECT_EQ(ToneMapReadV2(v1.Build(), d.get()), HT_ERR_MODE);
  }
  // A record length past the block.
  Bytes map = V1().Build();
  map[12] = 200;
  EXPECT_EQ(ToneMapReadV2(map, Description(9, 2, Tones24()).get()), HT_ERR_MODE);
}

TEST(ReadToneMap, HeadFaults) {
  Bytes map = Map9().Build();
  auto d = Description(9, 1, kTones8);
  // A stale value is planted to show that a version-2 read sets selectedGroup back to 0.
  d->selectedGroup = 2;
  ASSERT_EQ(ToneMapReadV2(map, d.get()), HT_OK);
  EXPECT_EQ(d->selectedGroup, 0);
  struct Case {
    std::string name;
    std::function<void(Bytes&)> edit;
  };
  // Each edit spoils one part of a map that has just been read with success, so the failure comes
  // from that edit.
  const Case cases[] = {
      {"magic", [](Bytes& b) { b[2] = '>'; }},
      {"version 3", [](Bytes& b) { b[8] = 3; }},
      {"length 11", [](Bytes& b) { testing::Set32(&b, 4, 11); }},
      {"micro list offset 0", [](Bytes& b) { testing::Set32(&b, 16, 0); }},
      {"ink-set list offset past the length",
       [](Bytes& b) { testing::Set32(&b, 20, b.size() + 1); }},
      {"selection past the bytes",
       [](Bytes& b) {
         // The declared length is raised to 4000 so that offset 3000 lies inside it. The offset
         // must then be refused against the bytes really present.
         testing::Set32(&b, 4, 4000);
         testing::Set32(&b, 24, 3000);
       }},
      {"too short for a version", [](Bytes& b) { b.resize(9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = map;
    c.edit(b);
    EXPECT_EQ(ToneMapReadV2(b, Description(9, 1, kTones8).get()), HT_ERR_MODE);
  }
}

}  // namespace
}  // namespace dotgen
