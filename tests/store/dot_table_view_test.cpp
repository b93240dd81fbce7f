// The dot-table view: where head fields, ink entries, blocks, value arrays, the section
// directory and its records lie, and refusal of anything that lies outside the table
// or, for version-5 record offsets, beyond the stored length.
#include "store/dot_table_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/dot_table_builder.h"
#include "support/v2_dot_tables.h"

namespace dotgen {
namespace {

namespace layout = dot_table;
using testing::Magic;
using testing::Resource311;
using testing::StoredValue;
using testing::TableBytes;
using testing::V5DotTable;

// A plain head of `version` whose 16-bit fields from byte 16 hold 1000 + their offset.
TableBytes MarkedHead(int32_t version, size_t size) {
  TableBytes t;
  Magic(&t, version);
  for (size_t at = 16; at + 2 <= size; at += 2) t.U16(at, static_cast<uint32_t>(1000 + at));
  t.Resize(size);
  return t;
}

TEST(DotTableView, OpenNeedsTheMagicAndTheWholeVersionWord) {
  TableBytes v4;
  Magic(&v4, 4);
  TableBytes minus1;
  Magic(&minus1, -1);
  TableBytes foreign = v4;
  foreign.U8(7, 0xDD);
  struct Case {
    const char* name;
    std::span<const uint8_t> bytes;
    bool opens;
    int32_t version;
  };
  const Case cases[] = {
      {"empty", {}, false, 0},
      {"magic only", v4.prefix(8), false, 0},
      {"version cut", v4.prefix(11), false, 0},
      {"version 4", v4.span(), true, 4},
      {"version -1", minus1.span(), true, -1},
      {"foreign magic", foreign.span(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DotTableView view;
    EXPECT_EQ(view.Open(c.bytes), c.opens);
    if (c.opens) {
      EXPECT_EQ(view.version(), c.version);
      EXPECT_EQ(view.table().size(), c.bytes.size());
    }
  }
}

// Each plain version's head ends with its last field: one byte less is refused, and
// every field comes from its own place.
TEST(DotTableView, HeadEndsWithTheLastFieldOfItsVersion) {
  struct Case {
    int32_t version;
    size_t end;  // 0: the version has no plain head
  };
  const Case cases[] = {{0, 20}, {3, 26}, {4, 36}, {2, 0}, {5, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const TableBytes t = MarkedHead(c.version, 64);
    DotTableView view;
    ASSERT_TRUE(view.Open(t.span()));
    DotTableHead head;
    if (c.end == 0) {
      EXPECT_FALSE(view.Head(&head));
      continue;
    }
    ASSERT_TRUE(view.Head(&head));
    EXPECT_EQ(head.perSize, 1018);
    if (c.version == 4) {
      EXPECT_EQ(head.sizeCount, 0);  // not a field of version 4
      EXPECT_EQ(head.blockCount, 1032);
      EXPECT_EQ(head.entryCount, 1034);
    } else {
      EXPECT_EQ(head.sizeCount, 1016);
      EXPECT_EQ(head.blockCount, 0);
    }
    if (c.version == 0) {
      EXPECT_EQ(head.widthBits, 8);  // bytes, whatever byte 20 holds
      EXPECT_EQ(head.form, 0);
    } else {
      EXPECT_EQ(head.widthBits, 1020);
      EXPECT_EQ(head.exponent, 1022);
      EXPECT_EQ(head.form, 1024);
    }
    ASSERT_TRUE(view.Open(t.prefix(c.end)));
    EXPECT_TRUE(view.Head(&head));
    ASSERT_TRUE(view.Open(t.prefix(c.end - 1)));
    EXPECT_FALSE(view.Head(&head));
  }
}

// 16-bit words that hold their own word index from byte 0.
ByteReader CountingWords(std::vector<uint8_t>* bytes, size_t words) {
  bytes->resize(2 * words);
  for (size_t i = 0; i < words; ++i) {
    (*bytes)[2 * i] = static_cast<uint8_t>(i);
    (*bytes)[2 * i + 1] = static_cast<uint8_t>(i >> 8);
  }
  return ByteReader(*bytes);
}

TEST(DotValues, PositionsOfBothLayoutsAndTheirBounds) {
  std::vector<uint8_t> bytes;
  const ByteReader words = CountingWords(&bytes, 64);
  struct Case {
    const char* name;
    DotValues values;
    uint32_t s, i;
    bool ok;
    uint32_t value;
  };
  const Case cases[] = {
      // 3 sizes of 5 values from byte 4: size 1, value 3 is word 2 + 1 * 5 + 3.
      {"size by size", DotValues(words, 4, 3, 5, 2, true), 1, 3, true, 10},
      // The same level by level: position 3, size 1 is word 2 + 3 * 3 + 1.
      {"level by level", DotValues(words, 4, 3, 5, 2, false), 1, 3, true, 12},
      // Bytes: byte 3 + (1 * 10 + 7) is the low byte of word 10.
      {"one byte", DotValues(words, 3, 2, 10, 1, true), 1, 7, true, 10},
      {"last word", DotValues(words, 0, 2, 32, 2, true), 1, 31, true, 63},
      {"a word past the end", DotValues(words, 0, 2, 32, 2, true), 1, 32, false, 0},
      {"a word across the end", DotValues(words, 127, 1, 1, 2, true), 0, 0, false, 0},
      {"width 3", DotValues(words, 0, 1, 4, 3, true), 0, 0, false, 0},
      {"width 0", DotValues(words, 0, 1, 4, 0, true), 0, 0, false, 0},
      {"start far past the end", DotValues(words, 1u << 20, 1, 1, 2, true), 0, 0, false, 0},
      // 2^31 + 2^31 + 2 is 2 in 32 bits: a position that wraps must not land on word 2.
      {"position past 2^32", DotValues(words, 0, 2, 0x80000000, 2, true), 1, 0x80000002, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t value = 0xDEAD;
    EXPECT_EQ(c.values.At(c.s, c.i, &value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 0xDEADu);  // untouched when refused
  }
  EXPECT_TRUE(DotValues(words, 128, 1, 1, 2, true).StartsInside());
  EXPECT_FALSE(DotValues(words, 129, 1, 1, 2, true).StartsInside());
}

TEST(DotTableView, PlainValuesAndTheSizeValuesAfterThem) {
  // Version 3, d = 2, L = 5, 16-bit values: 20 value bytes from 32, 4 more, then the
  // size values at 56.
  TableBytes t;
  Magic(&t, 3);
  t.U16(layout::kSizeCount, 2);
  t.U16(layout::kPerSize, 5);
  t.U16(layout::kWidthBits, 16);
  for (uint32_t i = 0; i < 10; ++i) t.U16(32 + 2 * i, 500 + i);
  t.U16(56, 71);
  t.U16(58, 72);
  DotTableView view;
  ASSERT_TRUE(view.Open(t.span()));
  DotTableHead head;
  ASSERT_TRUE(view.Head(&head));
  uint32_t value = 0;
  ASSERT_TRUE(view.PlainValues(head).At(1, 3, &value));  // position 3, size 1
  EXPECT_EQ(value, 507u);
  uint16_t size = 0;
  ASSERT_TRUE(view.PlainSizeValue(head, 1, &size));
  EXPECT_EQ(size, 72);
  EXPECT_FALSE(view.PlainSizeValue(head, 2, &size));

  // Version 0 stores bytes: the size values follow 10 value bytes and 4 more.
  Magic(&t, 0);
  t.U16(46, 0x1234);
  ASSERT_TRUE(view.Open(t.span()));
  ASSERT_TRUE(view.Head(&head));
  ASSERT_TRUE(view.PlainSizeValue(head, 0, &size));
  EXPECT_EQ(size, 0x1234);
  ASSERT_TRUE(view.PlainValues(head).At(1, 0, &value));
  EXPECT_EQ(value, 500u >> 8);  // the high byte of the first stored word

  // A head whose sizes and count put the size values beyond any table.
  t.U16(layout::kSizeCount, 0xFFFF);
  t.U16(layout::kPerSize, 0xFFFF);
  ASSERT_TRUE(view.Open(t.span()));
  ASSERT_TRUE(view.Head(&head));
  EXPECT_FALSE(view.PlainSizeValue(head, 0, &size));
}

TEST(DotTableView, Version4EntriesAndBlocks) {
  const TableBytes t = Resource311().Build();
  DotTableView view;
  ASSERT_TRUE(view.Open(t.span()));
  // Entry 3 is ink 0 on block B, stored third in the file: C, A, B after 9 entries.
  const size_t blockBytes = layout::kBlockValues + 3 * 512 * 2;
  const uint32_t blockB =
      static_cast<uint32_t>(layout::kEntries + 9 * layout::kEntryBytes + 2 * blockBytes);
  uint8_t code = 0;
  uint32_t offset = 0;
  ASSERT_TRUE(view.Entry(3, &code, &offset));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(offset, blockB);
  ASSERT_TRUE(view.EntryCode(8, &code));
  EXPECT_EQ(code, 16);

  DotTableBlock block;
  ASSERT_TRUE(view.Block(offset, &block));
  uint16_t d = 0;
  uint16_t sizeValue = 0;
  ASSERT_TRUE(block.SizeCount(&d));
  EXPECT_EQ(d, 3);
  ASSERT_TRUE(block.SizeValue(2, &sizeValue));
  EXPECT_EQ(sizeValue, 1550);
  // Block B is made from seed 2; L = 512 values per size.
  uint32_t value = 0;
  ASSERT_TRUE(block.Values(3, 512, 2).At(1, 300, &value));
  EXPECT_EQ(value, StoredValue(2, 1, 300, 16));
  // The last block's last value ends the table; one further is outside.
  ASSERT_TRUE(block.Values(3, 512, 2).At(2, 511, &value));
  EXPECT_FALSE(block.Values(3, 512, 2).At(2, 512, &value));

  // The whole-word count sees bytes 10 and 11; the 2-byte count does not.
  TableBytes wide = t;
  wide.U8(blockB + layout::kBlockSizeCount + 2, 1);
  wide.U8(blockB + layout::kBlockMarks + 1, 9);
  ASSERT_TRUE(view.Open(wide.span()));
  ASSERT_TRUE(view.Block(blockB, &block));
  uint32_t word = 0;
  uint8_t mark = 0;
  ASSERT_TRUE(block.SizeCount(&d));
  ASSERT_TRUE(block.SizeCountWord(&word));
  ASSERT_TRUE(block.Mark(1, &mark));
  EXPECT_EQ(d, 3);
  EXPECT_EQ(word, 0x10003u);
  EXPECT_EQ(mark, 9);
}

TEST(DotTableView, Version4BoundsAreRefused) {
  const TableBytes t = Resource311().Build();
  const uint32_t size = static_cast<uint32_t>(t.size());
  DotTableView view;
  ASSERT_TRUE(view.Open(t.span()));
  DotTableBlock block;
  uint8_t code = 0;
  uint32_t offset = 0;
  uint16_t d = 0;
  uint32_t word = 0;
  uint16_t sizeValue = 0;
  struct Case {
    const char* name;
    std::function<bool()> read;
  };
  const Case cases[] = {
      {"entry past the end", [&] { return view.Entry((size - 48) / 8, &code, &offset); }},
      {"entry offset cut off",
       [&] {
         DotTableView cut;
         return cut.Open(t.prefix(48 + 3)) && cut.Entry(0, &code, &offset);
       }},
      {"entry code past the end", [&] { return view.EntryCode((size - 48) / 8 + 1, &code); }},
      {"entry at 2^32", [&] { return view.Entry(0xFFFFFFFF, &code, &offset); }},
      {"block past the end", [&] { return view.Block(size + 1, &block); }},
      {"block offset near 2^32", [&] { return view.Block(0xFFFFFFF8, &block); }},
      {"count of a block at the end",
       [&] { return view.Block(size, &block) && block.SizeCount(&d); }},
      {"whole-word count across the end",
       [&] { return view.Block(size - 10, &block) && block.SizeCountWord(&word); }},
      {"size value across the end",
       [&] { return view.Block(size - 33, &block) && block.SizeValue(0, &sizeValue); }},
      {"values of a block shorter than its head",
       [&] {
         uint32_t value = 0;
         return view.Block(size - 50, &block) && block.Values(1, 1, 1).At(0, 0, &value);
       }},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.read()) << c.name;
  // The 2-byte count still fits where the whole word does not.
  ASSERT_TRUE(view.Block(size - 10, &block));
  EXPECT_TRUE(block.SizeCount(&d));
}

// A version-5 table from the builder, with the directory at byte 32.
V5DotTable FourInks() {
  V5DotTable table = V5DotTable::ForInks({1, 2, 3, 0}, 2);
  table.inks[1].hasCurve = true;
  table.inks[1].shift = 3;
  table.inks[1].curve.assign(256, 0);
  for (int i = 0; i < 256; ++i) table.inks[1].curve[i] = static_cast<uint16_t>(8 * i);
  table.inks[2].value = [](int s, int i) { return static_cast<uint32_t>(1000 * s + i); };
  return table;
}

bool OpenDirectory(const TableBytes& t, DotTableView* view, DotSectionDirectory* dir) {
  DotSectionHead head;
  return view->Open(t.span()) && view->SectionHead(&head) && view->Directory(head, dir);
}

TEST(DotSectionDirectory, WalksSectionsAndFindsRecords) {
  const TableBytes t = FourInks().Build();
  DotTableView view;
  DotSectionHead head;
  ASSERT_TRUE(view.Open(t.span()));
  ASSERT_TRUE(view.SectionHead(&head));
  EXPECT_EQ(head.total, t.size());
  EXPECT_EQ(head.directory, 32u);
  EXPECT_EQ(head.levelMark, 256);
  DotSectionDirectory dir;
  ASSERT_TRUE(view.Directory(head, &dir));
  ASSERT_EQ(dir.count(), 6u);
  const uint8_t counts[6] = {4, 1, 1, 4, 1, 1};
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(dir.section(i).type, i);
    EXPECT_EQ(dir.section(i).count, counts[i]);
    EXPECT_EQ(dir.section(i).elementSize, i == 0 ? 5 : 4);
  }

  // Ink 3 (entry 2): its entry record names block 2, no curve.
  uint8_t code = 0;
  uint32_t offset = 0;
  ByteReader bytes;
  DotEntryRecord entry;
  ASSERT_TRUE(dir.InkEntry(dir.section(0), 2, &code, &offset));
  EXPECT_EQ(code, 3);
  ASSERT_TRUE(dir.At(offset, &bytes));
  ASSERT_TRUE(entry.Read(bytes));
  EXPECT_EQ(entry.block, 2);
  EXPECT_EQ(entry.curve, layout::kNoCurve);

  DotBlockRecord block;
  ASSERT_TRUE(dir.Record(&dir.section(3), entry.block, &bytes));
  ASSERT_TRUE(block.Read(bytes));
  EXPECT_EQ(block.format, 0);
  EXPECT_EQ(block.dotCount, 2);
  EXPECT_EQ(block.parameter, 0);
  uint32_t value = 0;
  ASSERT_TRUE(block.Values().At(1, 255, &value));
  EXPECT_EQ(value, 1255u);
  uint8_t index = 0;
  ASSERT_TRUE(block.SizeIndex(1, &index));
  EXPECT_EQ(index, 1);

  DotFormatRecord format;
  uint16_t sizeValue = 0;
  ASSERT_TRUE(dir.Record(&dir.section(1), block.format, &bytes));
  ASSERT_TRUE(format.Read(bytes));
  EXPECT_EQ(format.mark, 2);
  EXPECT_EQ(format.full, 4080);
  EXPECT_EQ(format.largest, 3);
  ASSERT_TRUE(format.SizeValue(index, &sizeValue));
  EXPECT_EQ(sizeValue, 900);

  DotParameterRecord parameter;
  ASSERT_TRUE(dir.Record(&dir.section(2), 0, &bytes));
  ASSERT_TRUE(parameter.Read(bytes));
  EXPECT_EQ(parameter.mark, 1);

  // Ink 2 (entry 1) has curve 0.
  ASSERT_TRUE(dir.InkEntry(dir.section(0), 1, &code, &offset));
  ASSERT_TRUE(dir.At(offset, &bytes));
  ASSERT_TRUE(entry.Read(bytes));
  DotCurveRecord curve;
  DotCurveFormatRecord curveFormat;
  ASSERT_TRUE(dir.Record(&dir.section(5), entry.curve, &bytes));
  ASSERT_TRUE(curve.Read(bytes));
  EXPECT_EQ(curve.block, 1);
  EXPECT_EQ(curve.curveFormat, 0);
  uint16_t level = 0;
  ASSERT_TRUE(curve.Value(255, &level));
  EXPECT_EQ(level, 8 * 255);
  ASSERT_TRUE(dir.Record(&dir.section(4), curve.curveFormat, &bytes));
  ASSERT_TRUE(curveFormat.Read(bytes));
  EXPECT_EQ(curveFormat.shift, 3);
  EXPECT_EQ(curveFormat.format, 0);
}

// The walk judges no types or element sizes; those are the readers' rules.
TEST(DotSectionDirectory, TypesAndElementSizesAreLeftToTheReaders) {
  TableBytes t;
  Magic(&t, 5);
  t.U32(layout::kDirectory, 20);
  t.U16(layout::kLevelMark, 256);
  t.U8(20, 3);  // three sections:
  t.U8(21, 9);  // type 9, 2 elements of 7 bytes
  t.U8(22, 2);
  t.U8(23, 7);
  t.U8(38, 3);  // type 3, 1 element of 6 bytes
  t.U8(39, 1);
  t.U8(40, 6);
  t.U32(41, 20);  // pointing at the directory
  t.U8(47, 3);    // type 3 again, no elements
  t.U8(48, 0);
  t.U8(49, 4);
  t.U32(layout::kLength, 50);
  DotTableView view;
  DotSectionDirectory dir;
  ASSERT_TRUE(OpenDirectory(t, &view, &dir));
  ASSERT_EQ(dir.count(), 3u);
  EXPECT_EQ(dir.section(0).type, 9);
  EXPECT_EQ(dir.section(0).elements.size(), 14u);
  EXPECT_EQ(dir.section(1).elementSize, 6);
  EXPECT_EQ(dir.section(2).count, 0);
  ByteReader record;
  ASSERT_TRUE(dir.Record(&dir.section(1), 0, &record));
  uint8_t sections = 0;
  ASSERT_TRUE(record.U8At(0, &sections));
  EXPECT_EQ(sections, 3);
}

TEST(DotSectionDirectory, AnythingOutsideTheTableOrBeyondItsLengthIsRefused) {
  const V5DotTable shape = FourInks();
  const TableBytes good = shape.Build();
  const uint32_t size = static_cast<uint32_t>(good.size());
  // Section heads of the builder's directory: 33, then after 4 five-byte elements 56.
  constexpr size_t kDir = 32, kHead0 = 33, kHead1 = 56;
  struct Case {
    const char* name;
    std::function<void(TableBytes*)> change;
  };
  const Case cases[] = {
      {"directory beyond T", [](TableBytes* t) { t->U32(layout::kLength, kDir - 1); }},
      {"directory past the end",
       [&](TableBytes* t) {
         t->U32(layout::kLength, 0xFFFFFFFF);
         t->U32(layout::kDirectory, size);
       }},
      {"seven sections", [](TableBytes* t) { t->U8(kDir, 7); }},
      {"elements past the end", [](TableBytes* t) { t->Resize(kHead1 + 3 + 2); }},
      {"head cut off", [](TableBytes* t) { t->Resize(kHead0 + 2); }},
      {"head fields cut off", [](TableBytes* t) { t->Resize(layout::kEdgeMode); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableBytes t = good;
    c.change(&t);
    DotTableView view;
    DotSectionDirectory dir;
    EXPECT_FALSE(OpenDirectory(t, &view, &dir));
  }

  // Records: an element outside its section, a missing section, an offset beyond T
  // or beyond the table.
  DotTableView view;
  DotSectionDirectory dir;
  ASSERT_TRUE(OpenDirectory(good, &view, &dir));
  ByteReader record;
  EXPECT_FALSE(dir.Record(&dir.section(3), 4, &record));
  EXPECT_FALSE(dir.Record(nullptr, 0, &record));
  EXPECT_TRUE(dir.At(size, &record));  // at T and at the end: an empty record
  EXPECT_EQ(record.size(), 0u);
  EXPECT_FALSE(dir.At(size + 1, &record));

  TableBytes shortT = good;
  uint32_t blockAt = 0;
  ASSERT_TRUE(dir.section(3).elements.U32At(0, &blockAt));
  shortT.U32(layout::kLength, blockAt - 1);
  ASSERT_TRUE(OpenDirectory(shortT, &view, &dir));
  EXPECT_FALSE(dir.Record(&dir.section(3), 0, &record));
  EXPECT_FALSE(dir.At(blockAt, &record));

  TableBytes longT = good;
  longT.U32(layout::kLength, 0xFFFFFFFF);
  ASSERT_TRUE(OpenDirectory(longT, &view, &dir));
  EXPECT_FALSE(dir.At(size + 1, &record));
  EXPECT_FALSE(dir.At(0xFFFFFFFF, &record));
}

// Each record kind refuses a record that ends before its last fixed field.
TEST(DotSectionDirectory, RecordsShorterThanTheirFieldsAreRefused) {
  std::vector<uint8_t> bytes(16, 1);
  struct Case {
    const char* name;
    size_t need;
    std::function<bool(const ByteReader&)> read;
  };
  const Case cases[] = {
      {"entry", 2,
       [](const ByteReader& r) {
         DotEntryRecord x;
         return x.Read(r);
       }},
      {"format", 4,
       [](const ByteReader& r) {
         DotFormatRecord x;
         return x.Read(r);
       }},
      {"parameter", 1,
       [](const ByteReader& r) {
         DotParameterRecord x;
         return x.Read(r);
       }},
      {"block", 5,
       [](const ByteReader& r) {
         DotBlockRecord x;
         return x.Read(r);
       }},
      {"curve format", 5,
       [](const ByteReader& r) {
         DotCurveFormatRecord x;
         return x.Read(r);
       }},
      {"curve", 2,
       [](const ByteReader& r) {
         DotCurveRecord x;
         return x.Read(r);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.read(ByteReader(bytes.data(), c.need)));
    EXPECT_FALSE(c.read(ByteReader(bytes.data(), c.need - 1)));
  }
  // A block record's size indices follow its q arrays of 256 values.
  std::vector<uint8_t> record(6 + 2 * 512 + 2, 0);
  record[layout::kBlockRecordDotCount] = 2;
  record[6 + 2 * 512 + 1] = 7;
  DotBlockRecord block;
  ASSERT_TRUE(block.Read(ByteReader(record)));
  uint8_t index = 0;
  ASSERT_TRUE(block.SizeIndex(1, &index));
  EXPECT_EQ(index, 7);
  EXPECT_FALSE(block.SizeIndex(2, &index));
}

}  // namespace
}  // namespace dotgen
