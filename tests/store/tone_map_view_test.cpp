// The tone map view: head and version, the version-2 lists, name lookups, selection
// and index parts, and the version-1 record walk; every offset or count that points
// outside the block is refused.
#include "store/tone_map_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dotgen/dotgen.h"
#include "store/module_layout.h"
#include "support/tone_blocks.h"

namespace dotgen {
namespace {

using testing::Bytes;
using testing::MapV1;
using testing::MapV2;
using testing::Put16;
using testing::PutName;
using testing::Set32;

// A name as a fixed field of kToneMapNameField bytes, the form in which LookUp and WalkRecords
// take the text to search for. The array starts zeroed, so a shorter string is followed by zero
// bytes; a string that fills the field leaves no zero byte at all. A longer one is cut without
// notice.
struct Field {
  char text[kToneMapNameField] = {};
  explicit Field(const char* s) {
    for (size_t i = 0; i < sizeof text && s[i] != '\0'; ++i) text[i] = s[i];
  }
};

// Reads four little-endian bytes without a bounds check, so the caller must keep `at` + 3 inside
// the block. The top byte is widened before its shift because a byte of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
uint32_t U32At(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A map with one selection record for layout 15 at two bits, its part {3, 1, 7, 8, 9}.
Bytes OneRecordMap() {
  // The name lists stay at the builder's defaults. IndexPartDeclaresItsBytes counts on the five
  // part bytes being the last in the block, so nothing may be placed after them.
  MapV2 m;
  m.selections = {{15, 2, 255, 255, {3, 1, 7, 8, 9}}};
  return m.Build();
}

// Open judges the magic and the whole 16-bit version word, and nothing behind them. Version 258 is
// the telling case: setting byte 9 to 1 gives 2 + 256, which a reader of the low byte alone would
// take for version 2.
TEST(ToneMapView, OpenTakesTheMagicAndVersionsOneAndTwo) {
  struct Case {
    const char* what;
    Bytes block;
    int32_t status;
    uint16_t version;
  };
  const Bytes v2 = OneRecordMap();
  const Bytes v1 = MapV1({{255, {}}});
  // The block is taken by value, so an edit changes a copy and the shared `v2` stays good for the
  // cases after it.
  auto edit = [](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  const Case cases[] = {
      {"version 2", v2, HT_OK, 2},
      {"version 1", v1, HT_OK, 1},
      {"version 0", edit(v2, 8, 0), HT_ERR_MODE, 0},
      {"version 3", edit(v2, 8, 3), HT_ERR_MODE, 0},
      {"version 258", edit(v2, 9, 1), HT_ERR_MODE, 0},
      {"magic", edit(v2, 1, 'l'), HT_ERR_MODE, 0},
      {"cut inside the version", Bytes(v2.begin(), v2.begin() + 9), HT_ERR_MODE, 0},
      {"cut inside the magic", Bytes(v2.begin(), v2.begin() + 3), HT_ERR_MODE, 0},
      {"empty", Bytes{}, HT_ERR_MODE, 0},
  };
  for (const Case& c : cases) {
    ToneMapView view;
    EXPECT_EQ(view.Open(c.block), c.status) << c.what;
    // A refused block leaves the version at 0, even where the stored word could be read, as with
    // version 3.
    EXPECT_EQ(view.version(), c.version) << c.what;
  }
}

// Open accepts these damaged blocks; it is Lists that compares the stored offsets with the stored
// length. The length, not the number of bytes at hand, is the limit here, and the reads made later
// through the lists have the block's end as their own limit.
TEST(ToneMapView, ListsAreBoundByTheStoredLength) {
  const Bytes good = OneRecordMap();
  ToneMapView view;
  ASSERT_EQ(view.Open(good), HT_OK);
  ToneMapLists lists{};
  ASSERT_EQ(view.Lists(&lists), HT_OK);
  EXPECT_EQ(lists.length, good.size());
  EXPECT_EQ(lists.microList, 32u);
  // One count byte, then two default names of 9 bytes: a length byte, seven bytes for "size17" or
  // "size18" with its zero, and a value byte. That gives 32 + 1 + 18 = 51.
  EXPECT_EQ(lists.inkSetList, 32u + 1 + 2 * (1 + 7 + 1));
  // The ink-set list is empty and so only its count byte long, which puts the selection table at
  // 52.
  EXPECT_EQ(lists.selection, lists.inkSetList + 1);

  struct Case {
    const char* what;
    size_t at;  // 0: cut the block at `value` instead
    uint32_t value;
  };
  // Byte 4 holds the length; bytes 16, 20 and 24 hold the micro list, ink-set list and selection
  // offsets. An offset of 0 is refused rather than taken as an absent list. A block cut to 27
  // bytes loses the last byte of the selection offset, which occupies bytes 24 to 27.
  const Case cases[] = {
      {"length 11", 4, 11},
      {"micro list at 0", 16, 0},
      {"ink-set list at 0", 20, 0},
      {"selection at 0", 24, 0},
      {"micro list past the length", 16, static_cast<uint32_t>(good.size() + 1)},
      {"selection past the length", 24, static_cast<uint32_t>(good.size() + 1)},
      {"offsets cut short", 0, 27},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    if (c.at == 0) {
      b.resize(c.value);
    } else {
      Set32(&b, c.at, c.value);
    }
    ToneMapView v;
    ASSERT_EQ(v.Open(b), HT_OK) << c.what;
    EXPECT_EQ(v.Lists(&lists), HT_ERR_MODE) << c.what;
  }
  // Lengths 11 and 12 with every offset at the length: only the length decides.
  for (uint32_t length : {11u, 12u}) {
    Bytes b = good;
    // Moving the three offsets along with the length keeps them within the rule that an offset may
    // not exceed it, so 12 shows as the smallest accepted length.
    for (size_t at : {4, 16, 20, 24}) Set32(&b, at, length);
    ASSERT_EQ(view.Open(b), HT_OK);
    EXPECT_EQ(view.Lists(&lists), length < 12 ? HT_ERR_MODE : HT_OK) << length;
  }
  // An offset may equal the length (an empty tail), and the length may exceed the
  // bytes: the lists' own reads are bounded by the block.
  Bytes b = good;
  Set32(&b, 4, 5000);
  Set32(&b, 24, 5000);
  ASSERT_EQ(view.Open(b), HT_OK);
  ASSERT_EQ(view.Lists(&lists), HT_OK);
  uint32_t part = 1;
  EXPECT_EQ(view.Select(lists, 15, 2, 0, 0, &part), HT_ERR_MODE) << "selection past the bytes";
}

// A missing name is a success with kNoValue, while a false return means a damaged list. The values
// 254 and 255 are refused in a stored entry, but only once the lookup reaches that entry, so the
// order of the entries decides between success and refusal.
TEST(ToneMapView, NameLookupStopsAtTheFirstMatch) {
  struct Case {
    const char* what;
    std::vector<MapV2::Name> names;
    const char* text;
    bool ok;
    uint8_t entries, value;
  };
  // `entries` is the count the list declares, not the number of entries visited: with "size17"
  // first of two it is still 2. It is also set when the lookup is refused because of a value.
  const Case cases[] = {
      {"second entry", {{"size18", 1}, {"size17", 4}}, "size17", true, 2, 4},
      {"missing", {{"size18", 1}}, "size17", true, 1, tone_map::kNoValue},
      {"empty list", {}, "size17", true, 0, tone_map::kNoValue},
      {"a prefix is not the name", {{"size1", 1}}, "size17", true, 1, tone_map::kNoValue},
      {"value 254 after the match is not read", {{"size17", 3}, {"size18", 254}}, "size17",
       true, 2, 3},
      {"value 254 before the match", {{"size18", 254}, {"size17", 3}}, "size17", false, 2, 0},
      {"value 255 before the match", {{"size18", 255}, {"size17", 3}}, "size17", false, 2, 0},
      {"value 255 on the match", {{"size17", 255}}, "size17", false, 1, 0},
  };
  for (const Case& c : cases) {
    MapV2 m;
    m.micro = c.names;
    const Bytes b = m.Build();
    ToneMapView view;
    ASSERT_EQ(view.Open(b), HT_OK);
    ToneMapName name{};
    EXPECT_EQ(view.LookUp(32, Field(c.text).text, &name), c.ok) << c.what;
    EXPECT_EQ(name.entries, c.entries) << c.what;
    if (c.ok) {
      EXPECT_EQ(name.value, c.value) << c.what;
    }
  }
  // Bounds: the name's length byte, a name without its zero byte, the list's count
  // past the block, the list's offset past the block.
  MapV2 m;
  const Bytes base = m.Build();  // micro list at 32: {2, 7 "size17\0" 0, 7 "size18\0" 1}
  struct Bound {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // The first entry has its length at 33, its name from 34 and its zero byte at 33 + 7 = 40. The
  // second entry ends at 50, so with a count of 200 the third would have to start at 51, exactly
  // where the block is cut.
  const Bound bounds[] = {
      {"name length past the block", 33, 250},
      {"name without its zero byte", 33 + 7, 'x'},
      {"count past the entries", 32, 200},
  };
  for (const Bound& c : bounds) {
    Bytes b = base;
    b[c.at] = c.value;
    b.resize(32 + 1 + 2 * 9);  // the list is the last thing in the block
    ToneMapView view;
    ASSERT_EQ(view.Open(b), HT_OK);
    ToneMapName name{};
    // The text must match neither stored name. A match would end the lookup before it reached the
    // damaged entry or ran out of entries.
    EXPECT_FALSE(view.LookUp(32, Field("size99").text, &name)) << c.what;
  }
  ToneMapView view;
  ASSERT_EQ(view.Open(base), HT_OK);
  ToneMapName name{};
  EXPECT_FALSE(view.LookUp(static_cast<uint32_t>(base.size()), Field("size17").text, &name))
      << "offset at the block end: no count byte";
  // In 32 bits this offset plus one is 0, so a bounds check that adds before comparing would wrap
  // back to the start of the block.
  EXPECT_FALSE(view.LookUp(0xFFFFFFFFu, Field("size17").text, &name)) << "offset past the block";
}

// Select goes through the records in stored order. A record serves when layout and bits are equal
// and its micro and ink-set bytes each equal the given value or are 255. A 254 in either byte is
// an error as soon as its record is reached, even if the record is for another layout.
TEST(ToneMapView, SelectionTakesTheFirstRecordThatServes) {
  const Bytes part = {1, 1, 0};
  struct Case {
    const char* what;
    std::vector<MapV2::Selection> records;
    uint8_t microValue, inkSetValue;
    int32_t status;
    int32_t pick;  // the record whose part is chosen, -1 for none
  };
  // With an ink-set value of 4, a record asking for 3 is passed over and the next one, asking for
  // 4, is picked. A serving record with offset 0 ends the search: the usable record behind it is
  // not tried, and the result looks the same as when none serves.
  const Case cases[] = {
      {"first of two", {{15, 2, 255, 255, part}, {15, 2, 255, 255, part}}, 0, 0, HT_OK, 0},
      {"other layout, other bits passed over",
       {{9, 2, 255, 255, part}, {15, 1, 255, 255, part}, {15, 2, 255, 255, part}}, 0, 0, HT_OK,
       2},
      {"micro value must match", {{15, 2, 1, 255, part}, {15, 2, 0, 255, part}}, 0, 0, HT_OK, 1},
      {"ink-set value must match", {{15, 2, 255, 3, part}, {15, 2, 255, 4, part}}, 0, 4, HT_OK, 1},
      {"a missing name's 254 matches only 255", {{15, 2, 0, 255, part}, {15, 2, 255, 255, part}},
       254, 0, HT_OK, 1},
      {"none serves", {{9, 2, 255, 255, part}}, 0, 0, HT_OK, -1},
      {"empty table", {}, 0, 0, HT_OK, -1},
      {"the match has offset 0", {{15, 2, 255, 255, {}}, {15, 2, 255, 255, part}}, 0, 0, HT_OK,
       -1},
      {"254 in a micro byte before the match",
       {{9, 2, 254, 255, part}, {15, 2, 255, 255, part}}, 0, 0, HT_ERR_MODE, -1},
      {"254 in an ink-set byte before the match",
       {{9, 2, 255, 254, part}, {15, 2, 255, 255, part}}, 0, 0, HT_ERR_MODE, -1},
      {"254 after the match is not read", {{15, 2, 255, 255, part}, {9, 2, 254, 254, part}}, 0,
       0, HT_OK, 0},
  };
  for (const Case& c : cases) {
    MapV2 m;
    m.selections = c.records;
    const Bytes b = m.Build();
    ToneMapView view;
    ASSERT_EQ(view.Open(b), HT_OK);
    ToneMapLists lists{};
    ASSERT_EQ(view.Lists(&lists), HT_OK);
    // A start value that is neither 0 nor a result expected here shows that Select itself writes
    // the 0 when no record serves.
    uint32_t offset = 77;
    EXPECT_EQ(view.Select(lists, 15, 2, c.microValue, c.inkSetValue, &offset), c.status) << c.what;
    if (c.status != HT_OK) continue;
    if (c.pick < 0) {
      EXPECT_EQ(offset, 0u) << c.what;
    } else {
      // The table is a count byte followed by records of 8 bytes, each with its part's offset in
      // the last four. Record 2 therefore starts 17 bytes after the table.
      const size_t record = lists.selection + 1 + 8 * static_cast<size_t>(c.pick);
      EXPECT_EQ(offset, U32At(b, record + 4)) << c.what;
      // Without this check, a record built with offset 0 would pass the comparison above and could
      // not be told from no choice at all.
      EXPECT_NE(offset, 0u) << c.what;
    }
  }
  // The match's offset past the stored length, and a table cut inside a record.
  Bytes b = OneRecordMap();
  ToneMapView view;
  ToneMapLists lists{};
  ASSERT_EQ(view.Open(b), HT_OK);
  ASSERT_EQ(view.Lists(&lists), HT_OK);
  const size_t record = lists.selection + 1;
  // `lists` still describes the block, because only the record's own offset is changed. Select
  // measures that offset against the stored length in `lists`, and one past it is refused.
  Set32(&b, record + 4, lists.length + 1);
  ASSERT_EQ(view.Open(b), HT_OK);
  uint32_t offset = 0;
  EXPECT_EQ(view.Select(lists, 15, 2, 0, 0, &offset), HT_ERR_MODE);
  Set32(&b, record + 4, lists.length);
  ASSERT_EQ(view.Open(b), HT_OK);
  EXPECT_EQ(view.Select(lists, 15, 2, 0, 0, &offset), HT_OK) << "an offset may equal L";
  EXPECT_EQ(offset, lists.length);
  // Seven of the record's eight bytes remain, so its offset lacks the top byte. The record would
  // have served, but it must be read whole first.
  b.resize(record + 7);
  ASSERT_EQ(view.Open(b), HT_OK);
  EXPECT_EQ(view.Select(lists, 15, 2, 0, 0, &offset), HT_ERR_MODE);
}

// IndexPart needs only the two head bytes to lie in the block. Whether the declared groupCount x
// groupSize index bytes are there is decided later by Indices, so a good head does not yet mean
// usable indices.
TEST(ToneMapView, IndexPartDeclaresItsBytes) {
  Bytes b = OneRecordMap();
  const size_t part = b.size() - 5;
  ToneMapView view;
  ASSERT_EQ(view.Open(b), HT_OK);
  ToneMapIndexPart head{};
  ASSERT_TRUE(view.IndexPart(static_cast<uint32_t>(part), &head));
  EXPECT_EQ(head.groupCount, 3);
  EXPECT_EQ(head.groupSize, 1);
  std::span<const uint8_t> indices;
  ASSERT_TRUE(head.Indices(&indices));
  EXPECT_EQ(std::vector<uint8_t>(indices.begin(), indices.end()), (std::vector<uint8_t>{7, 8, 9}));

  struct Case {
    const char* what;
    uint8_t groupCount, groupSize;
    size_t cut;  // bytes taken off the block end
    bool head, indices;
  };
  // Three index bytes are stored. 2 x 2 declares four and is refused. 255 x 255 is 65025, whose
  // low byte is 1, so a product kept in eight bits would wrongly fit. Taking four bytes off the
  // end leaves the group count without the group size.
  const Case cases[] = {
      {"exactly the declared bytes", 3, 1, 0, true, true},
      {"fewer declared than stored", 1, 2, 0, true, true},
      {"one byte past the block", 2, 2, 0, true, false},
      {"255 x 255 past the block", 255, 255, 0, true, false},
      {"group size 0 declares nothing", 3, 0, 0, true, true},
      {"indices cut short", 3, 1, 1, true, false},
      {"head cut inside", 3, 1, 4, false, false},
  };
  for (const Case& c : cases) {
    Bytes e = b;
    e[part] = c.groupCount;
    e[part + 1] = c.groupSize;
    e.resize(e.size() - c.cut);
    ASSERT_EQ(view.Open(e), HT_OK);
    ToneMapIndexPart h{};
    ASSERT_EQ(view.IndexPart(static_cast<uint32_t>(part), &h), c.head) << c.what;
    if (!c.head) continue;
    std::span<const uint8_t> got;
    ASSERT_EQ(h.Indices(&got), c.indices) << c.what;
    if (c.indices) {
      EXPECT_EQ(got.size(), size_t{c.groupCount} * c.groupSize) << c.what;
      // The indices are a window into the block, not a copy, so the block must outlive them. This
      // holds for an empty window too.
      EXPECT_EQ(got.data(), e.data() + part + 2) << c.what;
    }
  }
  ToneMapIndexPart h{};
  EXPECT_FALSE(view.IndexPart(0xFFFFFFF0u, &h)) << "offset past the block";
}

// Records what the walk hands over, and can end it at a chosen record.
struct Recorder {
  std::vector<std::string> seen;
  // More records than the walks here hand over, so a walk runs to its end unless a test lowers it.
  size_t stopAt = 1000;
  int32_t stopWith = HT_OK;

  // The record is noted before the stop is decided, so stopAt = 2 leaves exactly two notes. Only
  // that one note returns stopWith; a walk that ignored it would go on and show up as extra notes.
  int32_t Note(std::string what) {
    seen.push_back(std::move(what));
    return seen.size() == stopAt ? stopWith : HT_OK;
  }
  int32_t Axes(const ToneMapAxes& a) {
    return Note("axes " + std::to_string(a.entry) + " " + std::to_string(a.micro) + " " +
                std::to_string(a.size));
  }
  int32_t AxisOrder(const uint8_t (&o)[3]) {
    return Note("order " + std::to_string(o[0]) + std::to_string(o[1]) + std::to_string(o[2]));
  }
  int32_t SizePositions(std::span<const uint8_t> p) {
    std::string s = "sizes";
    for (uint8_t v : p) s += " " + std::to_string(v);
    return Note(s);
  }
  // The entries must be read in this order: the name, then the counts, then Next once for each
  // entry, since each call moves on. A failure becomes text in the note and the return value stays
  // HT_OK, so a bad entry list shows in `seen` without ending the walk.
  int32_t InkEntries(ToneMapInkEntries& e) {
    std::string s = "entries " + std::to_string(e.layout);
    if (!e.named) return Note(s + " unnamed");
    s += " '" + std::string(e.name.begin(), e.name.end()) + "'";
    uint8_t count = 0, groupSize = 0;
    if (!e.Counts(&count, &groupSize)) return Note(s + " no counts");
    s += " G" + std::to_string(groupSize);
    for (uint8_t i = 0; i < count; ++i) {
      // Two indices are enough because Counts refuses group sizes other than 1 and 2.
      uint8_t code = 0, index[2] = {};
      if (!e.Next(groupSize, &code, index)) return Note(s + " cut");
      s += " " + std::to_string(code) + ":" + std::to_string(index[0]);
      if (groupSize == 2) s += "," + std::to_string(index[1]);
    }
    return Note(s);
  }
  int32_t MicroName(const ToneMapMicroName& m) {
    return Note("micro " + std::to_string(m.count) + (m.found ? " found " : " none ") +
                std::to_string(m.value));
  }
};

// The count is given apart from the names so that a test can declare more entries than it stores.
Bytes Micro(std::vector<std::pair<std::string, uint8_t>> names, uint16_t count) {
  Bytes m;
  Put16(&m, count);
  for (const auto& [name, value] : names) {
    PutName(&m, name);
    m.push_back(value);
  }
  return m;
}

// `rest` holds the entry count, the group size and then the entries, each a code followed by its
// indices. It is passed raw so that tests can cut it short or give it counts that do not fit.
Bytes Entries(uint8_t layout, const std::string& name, Bytes rest) {
  Bytes e = {layout};
  PutName(&e, name);
  e.insert(e.end(), rest.begin(), rest.end());
  return e;
}

TEST(ToneMapView, RecordsReachTheSinkInStoredOrder) {
  const Bytes map = MapV1({{0, {1, 10, 2, 3}},
                           {1, {2, 0, 1}},
                           {2, {0, 1, 2}},
                           {3, Entries(15, "", {2, 2, 1, 4, 5, 2, 6, 7})},
                           {3, Entries(16, "SET", {1, 1, 9, 3})},
                           {4, Micro({{"size18", 0x10}, {"size17", 0x21}}, 2)},
                           {255, {}}});
  ToneMapView view;
  ASSERT_EQ(view.Open(map), HT_OK);
  Recorder r;
  ASSERT_EQ(view.WalkRecords(Field("size17").text, r), HT_OK);
  // The leading 1 of the axes data is not handed over. In the first ink record, {2, 2, 1, 4, 5, 2,
  // 6, 7} reads as two entries of group size 2: code 1 with 4,5 and code 2 with 6,7. The micro
  // value 0x21 prints as 33, and the end record leaves no note.
  const std::vector<std::string> want = {
      "axes 10 2 3",   "order 201", "sizes 0 1 2", "entries 15 '' G2 1:4,5 2:6,7",
      "entries 16 'SET' G1 9:3", "micro 2 found 33"};
  EXPECT_EQ(r.seen, want);

  // The sink's status ends the walk at once, whatever it is.
  for (int32_t status : {-1, HT_ERR_MODE, HT_ERR_PARAM}) {
    Recorder stop;
    stop.stopAt = 2;
    stop.stopWith = status;
    EXPECT_EQ(view.WalkRecords(Field("size17").text, stop), status);
    EXPECT_EQ(stop.seen.size(), 2u);
  }
  // No records at all, and a micro list without the text or with nothing in it.
  const Bytes noRecords = MapV1({});
  ASSERT_EQ(view.Open(noRecords), HT_OK);
  Recorder none;
  EXPECT_EQ(view.WalkRecords(Field("size17").text, none), HT_OK);
  EXPECT_TRUE(none.seen.empty());
  const Bytes micros = MapV1({{4, Micro({{"size18", 1}}, 1)}, {4, Micro({}, 0)}});
  ASSERT_EQ(view.Open(micros), HT_OK);
  Recorder missing;
  ASSERT_EQ(view.WalkRecords(Field("size17").text, missing), HT_OK);
  // A list without the text still reaches the sink, with its count and a value of 0. The sink must
  // look at `found`, since 0 alone could also be a stored value.
  EXPECT_EQ(missing.seen, (std::vector<std::string>{"micro 1 none 0", "micro 0 none 0"}));
}

TEST(ToneMapView, RecordsThatBreakTheLayoutEndTheWalk) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, Bytes>> records;
    size_t seen;  // records handed over before the refusal
  };
  // The walk checks a record's shape before handing it over, so the faulty record is not among the
  // notes, though good ones before it are. Axes take exactly four data bytes and axis order
  // exactly three. The micro count of 256 is refused although the first entry would match; its low
  // byte is 0, so reading one byte would give an empty list.
  const Case cases[] = {
      {"unknown tag", {{0, {1, 1, 1, 1}}, {5, {}}}, 1},
      {"end record before the last", {{255, {}}, {0, {1, 1, 1, 1}}}, 0},
      {"axes of 5 data bytes", {{0, {1, 1, 1, 1, 0}}}, 0},
      {"axes of 3 data bytes", {{0, {1, 1, 1}}}, 0},
      {"axes not starting with 1", {{0, {2, 1, 1, 1}}}, 0},
      {"axis order of 2 bytes", {{1, {2, 0}}}, 0},
      {"axis order of 4 bytes", {{1, {2, 0, 1, 0}}}, 0},
      {"ink entries without a layout byte", {{1, {2, 0, 1}}, {3, {}}}, 1},
      {"micro count 256", {{4, Micro({{"size17", 1}}, 256)}}, 0},
      {"micro count without its second byte", {{4, {1}}}, 0},
      {"micro entry cut before the match", {{4, Micro({{"size18", 1}}, 2)}}, 0},
  };
  for (const Case& c : cases) {
    ToneMapView view;
    const Bytes map = MapV1(c.records);
    ASSERT_EQ(view.Open(map), HT_OK) << c.what;
    Recorder r;
    EXPECT_EQ(view.WalkRecords(Field("size17").text, r), HT_ERR_MODE) << c.what;
    EXPECT_EQ(r.seen.size(), c.seen) << c.what;
  }
  // A micro entry cut after the match is never read.
  ToneMapView view;
  const Bytes cutAfter = MapV1({{4, Micro({{"size17", 1}}, 2)}});
  ASSERT_EQ(view.Open(cutAfter), HT_OK);
  Recorder r;
  // The list declares two entries and stores one, just like the refused case above, but here the
  // first entry matches and the second is not needed.
  EXPECT_EQ(view.WalkRecords(Field("size17").text, r), HT_OK);

  // Record lengths against the block: shorter than the head, past the block, the
  // count past the records, and the count cut inside.
  struct Bound {
    const char* what;
    size_t at;
    uint8_t value;
    size_t keep;  // bytes kept, 0 for all
    size_t seen;
  };
  // The record's 7 bytes are 3 of head and 4 of data, so a length of 2 does not even cover the
  // head, and a length of 0 would keep the walk on the same record. A length of 8 reaches one byte
  // past the block.
  const Bound bounds[] = {
      {"record length 2", 12, 2, 0, 0},
      {"record length 0", 12, 0, 0, 0},
      {"record length past the block", 12, 8, 0, 0},
      {"count past the records", 10, 3, 0, 1},
      {"record cut inside", 10, 1, 14, 0},
      {"count cut inside", 10, 1, 11, 0},
  };
  const Bytes base = MapV1({{0, {1, 1, 1, 1}}});  // one record of 7 bytes at 12
  for (const Bound& c : bounds) {
    Bytes b = base;
    b[c.at] = c.value;
    if (c.keep != 0) b.resize(c.keep);
    ToneMapView v;
    ASSERT_EQ(v.Open(b), HT_OK) << c.what;
    Recorder seen;
    EXPECT_EQ(v.WalkRecords(Field("size17").text, seen), HT_ERR_MODE) << c.what;
    EXPECT_EQ(seen.seen.size(), c.seen) << c.what;
  }
  // A record may be longer than its data needs where its tag allows: size positions.
  ToneMapView v;
  const Bytes longSizes = MapV1({{2, {0, 1, 2, 3, 4}}});
  ASSERT_EQ(v.Open(longSizes), HT_OK);
  Recorder sizes;
  ASSERT_EQ(v.WalkRecords(Field("size17").text, sizes), HT_OK);
  EXPECT_EQ(sizes.seen, (std::vector<std::string>{"sizes 0 1 2 3 4"}));
}

// For ink entries the walk itself requires only the layout byte. The rest is read by the sink
// through the entry reader, which stops at the record's end, so these walks succeed and the fault
// shows in the note.
TEST(ToneMapView, InkEntriesAreBoundByTheirRecord) {
  struct Case {
    const char* what;
    Bytes record;
    std::string seen;
  };
  // In the cut case two entries of three bytes are declared but five bytes are stored: the first
  // reads as 1:4,5 and the second fails. Bytes left over after the declared entries, such as the
  // 99, are ignored.
  const Case cases[] = {
      {"name without its zero byte", {15, 'A', 'B'}, "entries 15 unnamed"},
      {"no counts after the name", {15, 'A', 0}, "entries 15 'A' no counts"},
      {"group size 0", Entries(15, "A", {1, 0, 3}), "entries 15 'A' no counts"},
      {"group size 3", Entries(15, "A", {1, 3, 3, 1, 1, 1}), "entries 15 'A' no counts"},
      {"entries cut inside", Entries(15, "", {2, 2, 1, 4, 5, 2, 6}), "entries 15 '' G2 1:4,5 cut"},
      {"bytes after the entries", Entries(15, "", {1, 1, 1, 4, 99}), "entries 15 '' G1 1:4"},
  };
  for (const Case& c : cases) {
    ToneMapView view;
    const Bytes map = MapV1({{3, c.record}});
    ASSERT_EQ(view.Open(map), HT_OK) << c.what;
    Recorder r;
    ASSERT_EQ(view.WalkRecords(Field("size17").text, r), HT_OK) << c.what;
    ASSERT_EQ(r.seen.size(), 1u) << c.what;
    EXPECT_EQ(r.seen[0], c.seen) << c.what;
  }
  // The name ends inside its own record, not in the next one.
  Bytes map = MapV1({{3, {15, 'A'}}, {255, {}}});
  ToneMapView view;
  ASSERT_EQ(view.Open(map), HT_OK);
  Recorder r;
  ASSERT_EQ(view.WalkRecords(Field("size17").text, r), HT_OK);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"entries 15 unnamed"}));
}

// The stored name comes without a zero byte and its length is that of the span, while the field
// ends at its first zero byte or at its full size. Both lengths must agree, so a prefix on either
// side is no match.
TEST(ToneMapView, NamesCompareUpToTheFieldsZeroByte) {
  const uint8_t stored[] = {'s', 'i', 'z', 'e', '1', '7'};
  EXPECT_TRUE(ToneMapNameIs(stored, Field("size17").text));
  EXPECT_FALSE(ToneMapNameIs(stored, Field("size1").text));
  EXPECT_FALSE(ToneMapNameIs(std::span(stored, 5), Field("size17").text));
  EXPECT_TRUE(ToneMapNameIs({}, Field("").text));
  // A field of 16 characters without a zero byte compares all 16.
  Field full("");
  // Copying 16 bytes leaves out the literal's own zero byte, which would not fit in the field.
  std::memcpy(full.text, "ABCDEFGHIJKLMNOP", 16);
  const std::string sixteen = "ABCDEFGHIJKLMNOP";
  const std::vector<uint8_t> name(sixteen.begin(), sixteen.end());
  EXPECT_TRUE(ToneMapNameIs(name, full.text));
  EXPECT_FALSE(ToneMapNameIs(std::span(name.data(), 15), full.text));
}

}  // namespace
}  // namespace dotgen
