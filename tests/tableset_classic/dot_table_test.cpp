// Dot table reader: every stored form, the refusals, the two fit tests and the lookups,
// on small tables built here.
#include "tableset_classic/dot_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "support/dot_table_builder.h"

namespace dotgen {
namespace {

using testing::Magic;
using testing::Resource311;
using testing::StoredValue;
using testing::TableBytes;
using testing::V4Block;
using testing::V4Table;

// Checks block values against StoredValue at stored index v * step.
void ExpectValues(const DotBlock& block, int seed, int sizes, int step, int widthBits) {
  // Level v is compared with stored row v * step: with step 2, as for 512 stored rows, level 100
  // must hold row 200. A failed ASSERT leaves only this helper, and the calling test goes on.
  for (int v = 0; v < kLevels; ++v) {
    for (int s = 0; s < sizes; ++s) {
      ASSERT_EQ(block.values[v][s], static_cast<int32_t>(StoredValue(seed, s, v * step, widthBits)))
          << "level " << v << " size " << s;
    }
  }
}

// Version 5: header, then the records the sections point to, then the directory.
struct V5Table {
  // The section counts in the directory are taken from these vectors, so a case that changes one
  // of them still gets a directory that agrees with its records. Damage that breaks this agreement
  // is done on the finished bytes.
  struct Format {
    // The reader accepts mark 2 and full scales such as 4080 and 65535. Size values are stored at
    // ten times what it reports, so 400 is read as 40. maxSizes limits the sizes of the blocks
    // that use this format.
    uint8_t mark = 2;
    uint16_t full = 4080;
    uint8_t maxSizes = 3;
    std::vector<uint16_t> sizeValues{400, 900, 1550};
  };
  // format and parameter are indices into those two sections, and sizeIndex picks the format's
  // size value for each dot size. The values themselves are produced from seed by StoredValue.
  struct Block {
    uint8_t format = 0, sizes = 3, parameter = 0;
    std::vector<uint8_t> sizeIndex{0, 1, 2};
    int seed = 0;
  };
  // shift is the number of fraction bits in a curve value, and format must name the same format as
  // the block that the curve is used with.
  struct CurveFormat {
    uint8_t shift = 4, format = 0;
  };
  // The block named here must be that of the entry using the curve. The default values end at 255
  // * 15 = 3825, under the limit of 255 << 4 = 4080.
  struct Curve {
    uint8_t curveFormat = 0, block = 0;
    std::vector<uint16_t> values;  // empty: i * 15 (shift 4 units)
  };
  // A curve of 255 means that the entry has none. The code is written to the directory, while
  // block and curve go to a record that the directory points to.
  struct Entry {
    uint8_t code, block, curve = 255;
  };

  uint8_t edgeMode = 0;
  uint16_t levelMark = 256;
  std::vector<Format> formats{Format{}};
  std::vector<uint8_t> parameterMarks{1};
  std::vector<Block> blocks;
  std::vector<CurveFormat> curveFormats{CurveFormat{}};
  std::vector<Curve> curves;
  std::vector<Entry> entries;
  std::vector<int> directory{0, 1, 2, 3, 4, 5};  // section types in order; 9 is unknown

  // Where the builder put things, for byte-level damage.
  struct Layout {
    size_t directory = 0;
    // Indexed by section type, with room for the unknown type 9. When a type is listed twice, the
    // later position is kept.
    size_t sectionHead[10] = {};
    std::vector<size_t> blocks, entries, curves;
  };

  // Space for the directory is reserved first and the records are appended behind it. The
  // directory is filled in last, because only then are the record offsets known.
  TableBytes Build(Layout* layout = nullptr) const {
    Layout local;
    Layout& l = layout == nullptr ? local : *layout;
    auto countOf = [&](int type) -> size_t {
      switch (type) {
        case 0:
          return entries.size();
        case 1:
          return formats.size();
        case 2:
          return parameterMarks.size();
        case 3:
          return blocks.size();
        case 4:
          return curveFormats.size();
        case 5:
          return curves.size();
        default:
          return 2;
      }
    };
    // Elements of type 0 take five bytes, an ink code and a 32-bit offset; the other known types
    // hold just the offset. Type 9 gets a size of its own to show that the reader steps by the
    // stated size.
    auto sizeOf = [](int type) -> size_t { return type == 0 ? 5 : type <= 5 ? 4 : 3; };
    TableBytes t;
    Magic(&t, 5);
    t.U16(16, levelMark);
    t.U8(18, edgeMode);
    // The header ends here: total length at 0, directory offset at 12, level mark at 16 and edge
    // mode at 18.
    size_t at = 20;
    auto place = [&](size_t bytes) {
      const size_t start = at;
      at += bytes;
      t.Resize(at);
      return start;
    };
    // The directory comes first, so that a short total length cuts off records only.
    size_t directoryBytes = 1;
    // One byte for the section count, three for each section head, then the elements. GoodV5 needs
    // 1 + 18 + 43 = 62 bytes, so its records begin at byte 82.
    for (int type : directory) directoryBytes += 3 + countOf(type) * sizeOf(type);
    l.directory = place(directoryBytes);
    // Record offsets by section type, in the order in which the elements will list them.
    std::vector<size_t> targets[6];
    for (const Format& f : formats) {
      // Size values are spaced six bytes apart, of which the first two are written here.
      const size_t p = place(4 + 6 * f.sizeValues.size());
      t.U8(p, f.mark);
      t.U16(p + 1, f.full);
      t.U8(p + 3, f.maxSizes);
      for (size_t i = 0; i < f.sizeValues.size(); ++i) t.U16(p + 4 + 6 * i, f.sizeValues[i]);
      targets[1].push_back(p);
    }
    for (uint8_t mark : parameterMarks) {
      const size_t p = place(5);
      t.U8(p, mark);
      t.U16(p + 1, 7);
      t.U16(p + 3, 9);
      targets[2].push_back(p);
    }
    for (const Block& b : blocks) {
      // Values are stored size by size, all levels of size 0 first, unlike the level-by-level
      // order of versions 0, 2 and 3. With three sizes the record takes 6 + 1536 + 3 = 1545 bytes
      // and its index bytes come last.
      const size_t p = place(6 + 512 * b.sizes + b.sizeIndex.size());
      t.U8(p + 2, b.format);
      t.U8(p + 3, b.sizes);
      t.U8(p + 4, b.parameter);
      for (int s = 0; s < b.sizes; ++s) {
        for (int v = 0; v < kLevels; ++v) {
          t.U16(p + 6 + 512 * s + 2 * v, StoredValue(b.seed, s, v, 16));
        }
      }
      for (size_t s = 0; s < b.sizeIndex.size(); ++s) {
        t.U8(p + 6 + 512 * b.sizes + s, b.sizeIndex[s]);
      }
      targets[3].push_back(p);
    }
    for (const CurveFormat& f : curveFormats) {
      const size_t p = place(5);
      t.U8(p + 3, f.shift);
      t.U8(p + 4, f.format);
      targets[4].push_back(p);
    }
    for (const Entry& e : entries) {
      const size_t p = place(2);
      t.U8(p, e.block);
      t.U8(p + 1, e.curve);
      targets[0].push_back(p);
    }
    // Curves are placed last, so a total length that ends just before the first curve cuts off
    // nothing else, which one of the refusal cases needs.
    for (const Curve& c : curves) {
      const size_t p = place(2 + 512);
      t.U8(p, c.curveFormat);
      t.U8(p + 1, c.block);
      for (int v = 0; v < kLevels; ++v) {
        t.U16(p + 2 + 2 * v, c.values.empty() ? v * 15 : c.values[v]);
      }
      targets[5].push_back(p);
    }
    l.blocks = targets[3];
    l.entries = targets[0];
    l.curves = targets[5];

    size_t d = l.directory;
    t.U8(d++, directory.size());
    for (int type : directory) {
      const size_t count = countOf(type), size = sizeOf(type);
      l.sectionHead[type] = d;
      t.U8(d, type);
      t.U8(d + 1, count);
      t.U8(d + 2, size);
      d += 3;
      for (size_t i = 0; i < count; ++i, d += size) {
        if (type == 0) {
          t.U8(d, entries[i].code);
          t.U32(d + 1, targets[0][i]);
        } else if (type <= 5) {
          t.U32(d, targets[type][i]);
        } else {
          t.U8(d, 0xEE);  // an unknown section's elements are passed over
        }
      }
    }
    t.U32(12, l.directory);
    // Written at the end, when the table has reached its full size.
    t.U32(0, t.size());
    return t;
  }
};

// Two blocks (3 sizes and 1 size), a curve on the first block's ink 1.
V5Table GoodV5() {
  V5Table table;
  table.edgeMode = 2;
  // The second format has another full scale and a single size, so a block read with the wrong
  // format gives a different scale and size value.
  table.formats = {V5Table::Format{}, V5Table::Format{2, 65535, 1, {250}}};
  table.blocks = {V5Table::Block{0, 3, 0, {0, 1, 2}, 11}, V5Table::Block{1, 1, 0, {0}, 12}};
  table.curves = {V5Table::Curve{0, 0, {}}};
  // Code 200 is not an ink the reader knows, so this entry becomes the wildcard record.
  table.entries = {{1, 0, 0}, {0, 1, 255}, {200, 0, 255}};
  return table;
}

void WithoutCurves(V5Table* table) {
  table->curves.clear();
  // Emptying the section alone would leave entry 0 with an index to a curve that is gone, and the
  // table would be refused for that instead.
  for (V5Table::Entry& entry : table->entries) entry.curve = 255;
}

std::unique_ptr<DotTables> NewArea() { return std::make_unique<DotTables>(); }

// ---- Reading ----

TEST(DotTableRead, Version4LikeResource311) {
  auto area = NewArea();
  const TableBytes table = Resource311().Build();
  ASSERT_EQ(DotTableRead(area.get(), table.span()), HT_OK);
  EXPECT_EQ(area->blockCount, 3);
  EXPECT_EQ(area->recordCount, 9);
  EXPECT_EQ(area->edgeMode, 0);
  for (int b = 0; b < 3; ++b) {
    const DotBlock& block = area->blocks[b];
    EXPECT_EQ(block.scale, kFullDot);
    EXPECT_EQ(block.sizeCount, 3);
    EXPECT_EQ(block.sizeValues[0], 40);
    EXPECT_EQ(block.sizeValues[1], 90);
    EXPECT_EQ(block.sizeValues[2], 155);
    EXPECT_EQ(block.sizeValues[3], 0);
    // Numbered by first appearance: A (seed 1), B (seed 2), C (seed 3); L = 512 keeps
    // the even stored values.
    ExpectValues(block, b + 1, 3, 2, 16);
  }
  const int32_t codes[] = {1, 2, 3, 0, 4, 5, 14, 15, 16};
  const int32_t blocks[] = {0, 0, 0, 1, 0, 0, 0, 0, 2};
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(area->records[k].inkCode, codes[k]) << k;
    EXPECT_EQ(area->records[k].blockIndex, blocks[k]) << k;
  }
  // The record after the last one is a wildcard although recordCount does not include it.
  // DotRecordFind ends there for inks without a record of their own.
  EXPECT_EQ(area->records[9].inkCode, kWildcardInk);
  EXPECT_EQ(area->records[9].blockIndex, 0);
  // A record without a supplied curve gets the identity in units of 1/256 level, and this holds
  // for the unused records as well.
  for (int r = 0; r < kInkRecords; ++r) {
    ASSERT_EQ(area->records[r].curve[0], 0);
    ASSERT_EQ(area->records[r].curve[255], 255 * 256);
  }
}

TEST(DotTableRead, Version4ByteValuesAndScaleForms) {
  struct Case {
    uint16_t widthBits, perSize, exponent, form;
    int32_t scale;
  };
  // With form 0 the scale is 255 shifted left by the exponent, and with form 1 it is a run of 8 +
  // exponent one bits, so exponent 4 gives 4095. 255 << 23 is the largest shift of 255 that fits
  // in 32 signed bits, and exponent 24 is refused.
  const Case cases[] = {
      {8, 256, 0, 0, 255},
      {16, 512, 4, 1, 4095},
      {16, 256, 8, 1, 65535},
      {8, 512, 23, 0, 255 << 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    V4Table shape;
    shape.widthBits = c.widthBits;
    shape.perSize = c.perSize;
    shape.exponent = c.exponent;
    shape.form = c.form;
    shape.blocks = {V4Block{2, {70, 130}, 5}, V4Block{1, {33}, 6}};
    // The first entry names stored block 1, so that one becomes block 0 of the area. Its size 33
    // is reported as 3 because the division by ten drops the rest.
    shape.entries = {{7, 1}, {11, 0}};
    auto area = NewArea();
    ASSERT_EQ(DotTableRead(area.get(), shape.Build().span()), HT_OK);
    EXPECT_EQ(area->blocks[0].scale, c.scale);
    EXPECT_EQ(area->blocks[0].sizeCount, 1);
    EXPECT_EQ(area->blocks[0].sizeValues[0], 3);
    EXPECT_EQ(area->blocks[1].sizeCount, 2);
    EXPECT_EQ(area->blocks[1].sizeValues[1], 13);
    ExpectValues(area->blocks[0], 6, 1, c.perSize == 512 ? 2 : 1, c.widthBits);
    ExpectValues(area->blocks[1], 5, 2, c.perSize == 512 ? 2 : 1, c.widthBits);
    EXPECT_EQ(area->records[2].inkCode, kWildcardInk);
  }
}

// An unknown code is not an error: the entry keeps its block and just changes to the wildcard
// code.
TEST(DotTableRead, Version4UnknownInkCodeBecomesWildcard) {
  V4Table shape = Resource311();
  shape.entries[2].first = 99;
  auto area = NewArea();
  ASSERT_EQ(DotTableRead(area.get(), shape.Build().span()), HT_OK);
  EXPECT_EQ(area->records[2].inkCode, kWildcardInk);
  EXPECT_EQ(area->records[2].blockIndex, 0);
}

TEST(DotTableRead, HeaderlessAndVersionMinus1AreRowsOfThreeBytes) {
  TableBytes headerless;
  // Filling starts at byte 3 because the form is recognised by three leading zero bytes and a
  // small fourth one.
  for (size_t i = 3; i < 768; ++i) headerless.U8(i, (i * 7) & 0xFF);
  headerless.U8(3, 20);  // the largest fourth byte that still marks the form
  TableBytes minus1;
  for (size_t i = 0; i < 768; ++i) minus1.U8(i, (i * 5 + 1) & 0xFF);
  // Written over the filled bytes on purpose. This form has no separate header, so the magic
  // itself is read as the first dot values.
  Magic(&minus1, -1);
  for (const TableBytes* t : {&headerless, &minus1}) {
    auto area = NewArea();
    ASSERT_EQ(DotTableRead(area.get(), t->span()), HT_OK);
    EXPECT_EQ(area->blockCount, 1);
    EXPECT_EQ(area->recordCount, 1);
    EXPECT_EQ(area->records[0].inkCode, kWildcardInk);
    EXPECT_EQ(area->records[0].blockIndex, 0);
    EXPECT_EQ(area->blocks[0].scale, 255);
    EXPECT_EQ(area->blocks[0].sizeCount, 3);
    EXPECT_EQ(area->blocks[0].sizeValues[0], 0);
    for (int v = 0; v < kLevels; ++v) {
      // Compared with the table's own bytes from offset 0, so level 10 is found at bytes 30 to 32
      // in both forms.
      for (int s = 0; s < 3; ++s) ASSERT_EQ(area->blocks[0].values[v][s], (*t)[3 * v + s]);
    }
    // A byte short of 256 rows.
    EXPECT_EQ(DotTableRead(area.get(), t->prefix(767)), HT_ERR_MODE);
  }
}

TEST(DotTableRead, Version0LevelByLevelWithSizeValues) {
  // d = 2, L = 512: rows of 2 bytes, every second row skipped; size values after
  // d * L value bytes and 4 more.
  TableBytes t;
  Magic(&t, 0);
  t.U16(16, 2);
  t.U16(18, 512);
  for (int i = 0; i < 512; ++i) {
    // Level 100 comes from stored row 200, at byte 32 + 400 = 432.
    for (int s = 0; s < 2; ++s) t.U8(32 + 2 * i + s, StoredValue(4, s, i, 8));
  }
  // The size values start at 32 + 1024 + 4 = 1060 and are taken as stored, not divided by ten as
  // in versions 4 and 5.
  t.U16(32 + 1024 + 4, 123);
  t.U16(32 + 1024 + 6, 456);
  auto area = NewArea();
  ASSERT_EQ(DotTableRead(area.get(), t.span()), HT_OK);
  EXPECT_EQ(area->blockCount, 1);
  EXPECT_EQ(area->recordCount, 1);
  EXPECT_EQ(area->records[0].inkCode, kWildcardInk);
  EXPECT_EQ(area->blocks[0].scale, 255);
  EXPECT_EQ(area->blocks[0].sizeCount, 2);
  EXPECT_EQ(area->blocks[0].sizeValues[0], 123);
  EXPECT_EQ(area->blocks[0].sizeValues[1], 456);
  ExpectValues(area->blocks[0], 4, 2, 2, 8);
  // Cuts into the second size value, so the reader has to check the length beyond the dot values.
  EXPECT_EQ(DotTableRead(area.get(), t.prefix(t.size() - 1)), HT_ERR_MODE);
}

// Bytes 16 and 17 hold the size count and value width of block 1, and bytes 20 and 21 those of
// block 0. Ink 0 gets block 0 and the wildcard gets block 1.
TEST(DotTableRead, Version2TwoBlocksBlockOneFirst) {
  // Block 1: 3 sizes of 2 bytes; block 0: 2 sizes of 1 byte, right after block 1.
  TableBytes t;
  Magic(&t, 2);
  t.U8(16, 3);
  t.U8(17, 2);
  t.U16(18, 256);
  t.U8(20, 2);
  t.U8(21, 1);
  for (int v = 0; v < 256; ++v) {
    for (int s = 0; s < 3; ++s) t.U16(32 + 2 * (3 * v + s), StoredValue(8, s, v, 16));
  }
  // Block 1 takes 3 * 2 * 256 = 1536 bytes, so block 0 starts at 1568. Its position depends on the
  // shape of block 1, and a wrong count or width there would shift the values read for block 0.
  const size_t block0 = 32 + 3 * 2 * 256;
  for (int v = 0; v < 256; ++v) {
    for (int s = 0; s < 2; ++s) t.U8(block0 + 2 * v + s, StoredValue(9, s, v, 8));
  }
  auto area = NewArea();
  ASSERT_EQ(DotTableRead(area.get(), t.span()), HT_OK);
  EXPECT_EQ(area->blockCount, 2);
  EXPECT_EQ(area->recordCount, 2);
  EXPECT_EQ(area->records[0].inkCode, 0);
  EXPECT_EQ(area->records[0].blockIndex, 0);
  EXPECT_EQ(area->records[1].inkCode, kWildcardInk);
  EXPECT_EQ(area->records[1].blockIndex, 1);
  EXPECT_EQ(area->blocks[0].scale, 255);
  EXPECT_EQ(area->blocks[0].sizeCount, 2);
  EXPECT_EQ(area->blocks[1].scale, 65535);
  EXPECT_EQ(area->blocks[1].sizeCount, 3);
  ExpectValues(area->blocks[0], 9, 2, 1, 8);
  ExpectValues(area->blocks[1], 8, 3, 1, 16);

  TableBytes fewer = t;  // block 1 may not have fewer sizes than block 0
  fewer.U8(16, 1);
  EXPECT_EQ(DotTableRead(area.get(), fewer.span()), HT_ERR_MODE);
  TableBytes wide = t;
  // Three bytes a value is not a width the reader accepts; one byte gives scale 255 and two give
  // 65535.
  wide.U8(21, 3);
  EXPECT_EQ(DotTableRead(area.get(), wide.span()), HT_ERR_MODE);
  EXPECT_EQ(DotTableRead(area.get(), t.prefix(t.size() - 1)), HT_ERR_MODE);
}

TEST(DotTableRead, Version3WidthAndScaleFromHeader) {
  // d = 3, L = 512, 16-bit values, f = 1 and e = 4: scale 4095.
  TableBytes t;
  Magic(&t, 3);
  t.U16(16, 3);
  t.U16(18, 512);
  t.U16(20, 16);
  t.U16(22, 4);
  t.U16(24, 1);
  for (int i = 0; i < 512; ++i) {
    for (int s = 0; s < 3; ++s) t.U16(32 + 2 * (3 * i + s), StoredValue(10, s, i, 16));
  }
  // 32 + 3072 + 4 = 3108: four bytes lie between the dot values and the size values, as in version
  // 0.
  const size_t sizeValues = 32 + 3 * 2 * 512 + 4;
  t.U16(sizeValues, 30);
  t.U16(sizeValues + 2, 60);
  t.U16(sizeValues + 4, 120);
  auto area = NewArea();
  ASSERT_EQ(DotTableRead(area.get(), t.span()), HT_OK);
  EXPECT_EQ(area->records[0].inkCode, kWildcardInk);
  EXPECT_EQ(area->blocks[0].scale, 4095);
  EXPECT_EQ(area->blocks[0].sizeCount, 3);
  EXPECT_EQ(area->blocks[0].sizeValues[2], 120);
  ExpectValues(area->blocks[0], 10, 3, 2, 16);

  // These two changes touch header words alone. The length still fits, so the refusal comes from
  // the width or the scale form.
  TableBytes width12 = t;
  width12.U16(20, 12);
  EXPECT_EQ(DotTableRead(area.get(), width12.span()), HT_ERR_MODE);
  TableBytes form2 = t;
  form2.U16(24, 2);
  EXPECT_EQ(DotTableRead(area.get(), form2.span()), HT_ERR_MODE);
}

TEST(DotTableRead, Version5SectionedForm) {
  V5Table shape = GoodV5();
  auto area = NewArea();
  ASSERT_EQ(DotTableRead(area.get(), shape.Build().span()), HT_OK);
  EXPECT_EQ(area->edgeMode, 2);
  EXPECT_EQ(area->blockCount, 2);
  EXPECT_EQ(area->recordCount, 3);
  EXPECT_EQ(area->blocks[0].scale, 4080);
  EXPECT_EQ(area->blocks[0].sizeCount, 3);
  // 400 and 1550 in the format come out as 40 and 155, picked through the block's size indices.
  EXPECT_EQ(area->blocks[0].sizeValues[0], 40);
  EXPECT_EQ(area->blocks[0].sizeValues[2], 155);
  ExpectValues(area->blocks[0], 11, 3, 1, 16);
  EXPECT_EQ(area->blocks[1].scale, 65535);
  EXPECT_EQ(area->blocks[1].sizeCount, 1);
  EXPECT_EQ(area->blocks[1].sizeValues[0], 25);
  ExpectValues(area->blocks[1], 12, 1, 1, 16);

  const InkRecord& curved = area->records[0];
  EXPECT_EQ(curved.inkCode, 1);
  EXPECT_EQ(curved.blockIndex, 0);
  EXPECT_EQ(curved.curveSet, 1);
  for (int v = 0; v < kLevels; ++v) {
    // Four fraction bits are widened to eight. Level 100 is stored as 1500, which is 93.75 levels,
    // and becomes 24000 in units of 1/256.
    ASSERT_EQ(curved.curve[v], v * 15 * 16);  // shift 4 values in 1/256 level units
    ASSERT_EQ(curved.suppliedCurve[v], v * 15 * 16);
  }
  EXPECT_EQ(area->records[1].inkCode, 0);
  EXPECT_EQ(area->records[1].blockIndex, 1);
  EXPECT_EQ(area->records[1].curveSet, 0);
  // Without a curve index the record keeps the identity curve, and curveSet stays 0.
  EXPECT_EQ(area->records[1].curve[100], 100 * 256);
  EXPECT_EQ(area->records[2].inkCode, kWildcardInk);
}

TEST(DotTableRead, Version5UnknownSectionsArePassedOverAndCurvesAreOptional) {
  V5Table shape = GoodV5();
  WithoutCurves(&shape);
  // The unknown section stands first, so the reader has to step over its head and its elements
  // before it meets a section it knows.
  shape.directory = {9, 3, 2, 1, 0, 4};  // any order, no curve section
  auto area = NewArea();
  ASSERT_EQ(DotTableRead(area.get(), shape.Build().span()), HT_OK);
  EXPECT_EQ(area->recordCount, 3);
  EXPECT_EQ(area->records[0].curveSet, 0);
  ExpectValues(area->blocks[0], 11, 3, 1, 16);
}

// Each case starts from GoodV5, which is accepted, and makes one change. Changes in shape go in
// before the build, so that counts and offsets still agree; damage to single bytes is done
// afterwards with the layout's offsets.
TEST(DotTableRead, Version5Refusals) {
  using Layout = V5Table::Layout;
  struct Case {
    const char* name;
    std::function<void(V5Table*)> shape;
    std::function<void(TableBytes*, const Layout&)> bytes;
  };
  auto none = [](V5Table*) {};
  auto same = [](TableBytes*, const Layout&) {};
  // Seven sections are refused because of their number: the seventh is of the unknown type that
  // the test above passes over when there are six.
  const Case cases[] = {
      {"level mark", [](V5Table* s) { s->levelMark = 512; }, same},
      {"edge mode 6", [](V5Table* s) { s->edgeMode = 6; }, same},
      {"seven sections", [](V5Table* s) { s->directory = {0, 1, 2, 3, 4, 5, 9}; }, same},
      // Without curves, so that nothing else needs the sections in question.
      {"no section 4",
       [](V5Table* s) {
         WithoutCurves(s);
         s->directory = {0, 1, 2, 3, 5};
       },
       same},
      {"section 2 twice",
       [](V5Table* s) {
         WithoutCurves(s);
         s->directory = {0, 1, 2, 2, 3, 4};
       },
       same},
      {"curve without section 5",
       [](V5Table* s) {
         // The first entry of GoodV5 uses curve 0, so here the curve section is not optional.
         s->directory = {0, 1, 2, 3, 4};
       },
       same},
      {"format mark", [](V5Table* s) { s->formats[0].mark = 3; }, same},
      {"full scale", [](V5Table* s) { s->formats[1].full = 4095; }, same},
      {"more sizes than the format allows", [](V5Table* s) { s->formats[1].maxSizes = 0; }, same},
      {"parameter mark", [](V5Table* s) { s->parameterMarks[0] = 0; }, same},
      {"format index", [](V5Table* s) { s->blocks[1].format = 2; }, same},
      {"parameter index", [](V5Table* s) { s->blocks[0].parameter = 1; }, same},
      {"twenty blocks", [](V5Table* s) { s->blocks.resize(20, s->blocks[1]); }, same},
      {"twenty-one entries",
       [](V5Table* s) {
         // Code 3 on block 0 is a valid entry, so the count is the only thing wrong.
         s->entries.resize(21, V5Table::Entry{3, 0, 255});
       },
       same},
      {"entry block index", [](V5Table* s) { s->entries[2].block = 2; }, same},
      {"curve index", [](V5Table* s) { s->entries[0].curve = 1; }, same},
      {"curve on another block", [](V5Table* s) { s->curves[0].block = 1; }, same},
      {"curve format index", [](V5Table* s) { s->curves[0].curveFormat = 1; }, same},
      {"curve shift 9", [](V5Table* s) { s->curveFormats[0].shift = 9; }, same},
      {"curve format of another value format", [](V5Table* s) { s->curveFormats[0].format = 1; },
       same},
      {"curve value above 255 << shift",
       [](V5Table* s) {
         s->curves[0].values.assign(256, 100);
         // 255 * 16 + 1 = 4081 is one above the largest value that shift 4 allows.
         s->curves[0].values[255] = 255 * 16 + 1;
       },
       same},
      {"element size", none,
       [](TableBytes* t, const Layout& l) { t->U8(l.sectionHead[3] + 2, 5); }},
      {"directory past the total length", none,
       [](TableBytes* t, const Layout&) { t->U32(12, t->size() + 1); }},
      {"total length before the dot blocks", none,
       [](TableBytes* t, const Layout& l) { t->U32(0, l.blocks[0] - 1); }},
      {"total length before the curve", none,
       [](TableBytes* t, const Layout& l) { t->U32(0, l.curves[0] - 1); }},
      {"block offset outside the table", none,
       [](TableBytes* t, const Layout& l) {
         // The stated length is raised to the maximum, so the offset must be checked against the
         // bytes really supplied. Adding a record size to FFFFFFF0 would wrap round in 32 bits and
         // look like a small offset.
         t->U32(0, 0xFFFFFFFF);
         t->U32(l.sectionHead[3] + 3, 0xFFFFFFF0);
       }},
      {"entry offset outside the table", none,
       [](TableBytes* t, const Layout& l) {
         // The offset follows the three bytes of the section head and the one-byte ink code. It
         // points just past the last byte of the table.
         t->U32(0, 0xFFFFFFFF);
         t->U32(l.sectionHead[0] + 3 + 1, static_cast<uint32_t>(t->size()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V5Table shape = GoodV5();
    c.shape(&shape);
    Layout layout;
    TableBytes table = shape.Build(&layout);
    c.bytes(&table, layout);
    auto area = NewArea();
    EXPECT_EQ(DotTableRead(area.get(), table.span()), HT_ERR_MODE);
  }
}

TEST(DotTableRead, ForeignAndUnknownFormsGive992) {
  TableBytes notHeaderless;
  notHeaderless.Resize(768);
  // One more than the largest fourth byte accepted for the headerless form.
  notHeaderless.U8(3, 21);
  TableBytes nonZero;
  nonZero.Resize(768);
  // A non-zero byte among the first three rules out the headerless form too.
  nonZero.U8(1, 1);
  const TableBytes empty;
  TableBytes three;
  three.Resize(3);
  std::vector<TableBytes> tables{notHeaderless, nonZero, empty, three};
  for (int32_t version : {-2, 1, 6, 0x7FFFFFFF}) {
    TableBytes t;
    Magic(&t, version);
    // Made long enough that the version, and not a short table, decides the answer.
    t.Resize(2048);
    tables.push_back(t);
  }
  for (const TableBytes& t : tables) {
    auto area = NewArea();
    EXPECT_EQ(DotTableRead(area.get(), t.span()), HT_ERR_DOT_FORM) << t.size();
  }
  // The magic with a cut-off version word is a broken table, not a foreign one.
  TableBytes cut;
  Magic(&cut, 4);
  auto area = NewArea();
  EXPECT_EQ(DotTableRead(area.get(), cut.prefix(10)), HT_ERR_MODE);
  EXPECT_EQ(DotTableRead(nullptr, cut.span()), HT_ERR_PARAM);
}

// Resource311 is accepted as it is, so each refusal comes from the single change in its case.
// EntryAt(8) is the last of the nine entries, and its block offset comes after the one-byte code.
TEST(DotTableRead, Version4Refusals) {
  struct Case {
    const char* name;
    std::function<void(V4Table*)> shape;
    std::function<void(TableBytes*, const V4Table&)> bytes;
  };
  auto same = [](TableBytes*, const V4Table&) {};
  auto none = [](V4Table*) {};
  // Offsets near 2^32 would wrap when a size is added to them. An offset 100 bytes before the end
  // lies inside the table, yet one size of 512 two-byte values already needs 1024 bytes.
  const Case cases[] = {
      {"4 declared blocks, 3 named", [](V4Table* s) { s->declaredBlocks = 4; }, same},
      {"19 declared blocks", [](V4Table* s) { s->declaredBlocks = 19; }, same},
      {"20 entries",
       [](V4Table* s) {
         while (s->entries.size() < 20) s->entries.push_back({6, 0});
       },
       same},
      {"width 12", [](V4Table* s) { s->widthBits = 12; }, same},
      {"scale form 2", [](V4Table* s) { s->form = 2; }, same},
      {"scale exponent 24", [](V4Table* s) { s->exponent = 24; }, same},
      {"9 dot sizes", [](V4Table* s) { s->blocks[2].sizes = 9; }, same},
      {"entry offset past the end", none,
       [](TableBytes* t, const V4Table& s) { t->U32(s.EntryAt(8) + 1, t->size()); }},
      {"entry offset near 2^32", none,
       [](TableBytes* t, const V4Table& s) { t->U32(s.EntryAt(8) + 1, 0xFFFFFFF8); }},
      {"entries past the end", none, [](TableBytes* t, const V4Table&) { t->U16(34, 19); }},
      {"block offset leaves no room for its values", none,
       [](TableBytes* t, const V4Table& s) { t->U32(s.EntryAt(8) + 1, t->size() - 100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V4Table shape = Resource311();
    c.shape(&shape);
    TableBytes table = shape.Build();
    c.bytes(&table, shape);
    auto area = NewArea();
    EXPECT_EQ(DotTableRead(area.get(), table.span()), HT_ERR_MODE);
  }
}

// Every prefix of a table short of its last value read is refused, and the reader never
// writes outside the area.
TEST(DotTableRead, TruncatedTablesAreRefusedWithinTheArea) {
  // Puts 256 bytes of a known pattern on either side of the area, so that a write outside it shows
  // afterwards.
  struct Guarded {
    uint32_t before[64];
    DotTables area;
    uint32_t after[64];
  };
  auto guarded = std::make_unique<Guarded>();
  std::memset(guarded->before, 0xA5, sizeof guarded->before);
  std::memset(guarded->after, 0x5A, sizeof guarded->after);
  const TableBytes v4 = Resource311().Build();
  const TableBytes v5 = GoodV5().Build();
  // The last stored value of an L = 512 table is skipped, so the table may end before it.
  for (size_t cut = 12; cut + 2 < v4.size(); ++cut) {
    ASSERT_EQ(DotTableRead(&guarded->area, v4.prefix(cut)), HT_ERR_MODE) << cut;
  }
  // Level 255 is read from stored row 510, so the two bytes of row 511 may be absent.
  EXPECT_EQ(DotTableRead(&guarded->area, v4.prefix(v4.size() - 2)), HT_OK);
  // Version 5 stores 256 levels and skips none, and the table ends with a curve that is in use, so
  // even one byte less is refused.
  for (size_t cut = 12; cut < v5.size(); ++cut) {
    ASSERT_EQ(DotTableRead(&guarded->area, v5.prefix(cut)), HT_ERR_MODE) << cut;
  }
  for (uint32_t word : guarded->before) ASSERT_EQ(word, 0xA5A5A5A5u);
  for (uint32_t word : guarded->after) ASSERT_EQ(word, 0x5A5A5A5Au);
}

// ---- Fitting ----

TEST(DotTableFitBits, OneBitKeepsOnlyTheLargestDot) {
  auto area = NewArea();
  ASSERT_EQ(DotTableRead(area.get(), Resource311().Build().span()), HT_OK);
  auto before = std::make_unique<DotTables>(*area);
  ASSERT_EQ(DotTableFitBits(area.get(), 2), 1);
  // Three sizes and "no dot" make four states, which two bits can hold, so nothing is changed.
  EXPECT_EQ(std::memcmp(area.get(), before.get(), sizeof(DotTables)), 0);

  ASSERT_EQ(DotTableFitBits(area.get(), 1), 1);
  for (int b = 0; b < 3; ++b) {
    const DotBlock& block = area->blocks[b];
    EXPECT_EQ(block.sizeCount, 1);
    EXPECT_EQ(block.sizeValues[0], 155);
    EXPECT_EQ(block.sizeValues[1], 0);
    EXPECT_EQ(block.sizeValues[2], 0);
    for (int v = 0; v < kLevels; ++v) {
      // The column of the largest size moves to index 0 and the other columns are cleared; the
      // size values are treated the same way.
      ASSERT_EQ(block.values[v][0], before->blocks[b].values[v][2]);
      ASSERT_EQ(block.values[v][1], 0);
      ASSERT_EQ(block.values[v][2], 0);
    }
  }
  // Already one size: a second pass changes nothing.
  auto once = std::make_unique<DotTables>(*area);
  ASSERT_EQ(DotTableFitBits(area.get(), 1), 1);
  EXPECT_EQ(std::memcmp(area.get(), once.get(), sizeof(DotTables)), 0);
}

TEST(DotTableFitBits, OtherSizeCountsFailUnlessEdgeModeKeepsThem) {
  struct Case {
    uint16_t sizes;
    int32_t edgeMode, bits, fits;
  };
  const Case cases[] = {
      {2, 0, 1, 0}, {4, 0, 1, 0}, {0, 0, 1, 0}, {2, 5, 1, 1}, {2, 0, 2, 1}, {2, 4, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sizes << " sizes, edge " << c.edgeMode);
    V4Table shape = Resource311();
    // Only one of the three blocks gets the other size count, and that is enough to make the whole
    // fit fail.
    shape.blocks[1].sizes = c.sizes;
    auto area = NewArea();
    ASSERT_EQ(DotTableRead(area.get(), shape.Build().span()), HT_OK);
    // Set directly because the version 4 table reads as edge mode 0. Mode 5 lets a block with two
    // sizes through at one bit, while mode 4 does not.
    area->edgeMode = c.edgeMode;
    auto before = std::make_unique<DotTables>(*area);
    EXPECT_EQ(DotTableFitBits(area.get(), c.bits), c.fits);
    if (c.fits) {
      EXPECT_EQ(std::memcmp(area.get(), before.get(), sizeof(DotTables)), 0);
    }
  }
}

// A version-4 table whose entries carry the given stored codes, all on one block.
std::unique_ptr<DotTables> AreaWithCodes(std::vector<uint8_t> codes) {
  V4Table shape;
  shape.blocks = {V4Block{}};
  for (uint8_t code : codes) shape.entries.push_back({code, 0});
  auto area = NewArea();
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // the area.
  EXPECT_EQ(DotTableRead(area.get(), shape.Build().span()), HT_OK);
  return area;
}

// Copies are made only when a wildcard record is counted in recordCount and the row names an ink
// without a record. Here one or the other condition fails, and the area must stay the same byte
// for byte.
TEST(DotTableFitInkSet, WithoutWildcardOrWithAllInksPresentNothingChanges) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<DotTables>()> area;
    int32_t row;
  };
  const Case cases[] = {
      {"311, row 20",
       [] {
         auto a = NewArea();
         DotTableRead(a.get(), Resource311().Build().span());
         return a;
       },
       20},
      {"wildcard in use, row 3 all present",
       [] {
         return AreaWithCodes({1, 2, 3, 200, 0, 4, 5});
       },
       3},
      {"wildcard in use, empty row 23", [] { return AreaWithCodes({200}); }, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto area = c.area();
    auto before = std::make_unique<DotTables>(*area);
    EXPECT_EQ(DotTableFitInkSet(area.get(), c.row), 1);
    EXPECT_EQ(std::memcmp(area.get(), before.get(), sizeof(DotTables)), 0);
  }
}

TEST(DotTableFitInkSet, Refusals) {
  // 200 and 255 both become the wildcard code, and with two wildcards in use the call answers 0.
  auto twoWildcards = AreaWithCodes({1, 200, 255});
  EXPECT_EQ(DotTableFitInkSet(twoWildcards.get(), 0), 0);
  auto area = AreaWithCodes({1});
  // 23 is the last row, so 24 and -1 lie just outside the range.
  EXPECT_EQ(DotTableFitInkSet(area.get(), 24), 0);
  EXPECT_EQ(DotTableFitInkSet(area.get(), -1), 0);
  EXPECT_EQ(DotTableFitInkSet(nullptr, 3), 0);
}

TEST(DotTableFitInkSet, FirstMissingInkTakesOverTheWildcardOthersGetCopies) {
  // Version 2: ink 0 on block 0, the wildcard on block 1. Row 3: 1, 2, 3, 0, 4, 5.
  TableBytes t;
  Magic(&t, 2);
  t.U8(16, 3);
  t.U8(17, 3);
  t.U16(18, 256);
  t.U8(20, 1);
  t.U8(21, 1);
  // 32 + 1536 bytes hold both blocks at three sizes of one byte; the dot values do not matter for
  // this test.
  t.Resize(32 + 2 * 3 * 256);
  auto area = NewArea();
  ASSERT_EQ(DotTableRead(area.get(), t.span()), HT_OK);
  area->records[1].curve[17] = 4242;  // the copies carry the wildcard's whole record
  ASSERT_EQ(DotTableFitInkSet(area.get(), 3), 1);
  EXPECT_EQ(area->recordCount, 6);
  // Ink 0 already has a record and is passed over. Ink 1 is the first without one and takes over
  // record 1, and 2, 3, 4 and 5 are appended as copies of it.
  const int32_t codes[] = {0, 1, 2, 3, 4, 5};
  const int32_t blocks[] = {0, 1, 1, 1, 1, 1};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(area->records[r].inkCode, codes[r]) << r;
    EXPECT_EQ(area->records[r].blockIndex, blocks[r]) << r;
    if (r > 0) {
      EXPECT_EQ(area->records[r].curve[17], 4242) << r;
    }
  }
  EXPECT_EQ(DotBlockFind(area.get(), 0), &area->blocks[0]);
  EXPECT_EQ(DotBlockFind(area.get(), 5), &area->blocks[1]);
  // Row 11 is read as stored (1, 2, 3, 0), not as row 3.
  auto headerless = NewArea();
  TableBytes rows;
  rows.Resize(768);
  ASSERT_EQ(DotTableRead(headerless.get(), rows.span()), HT_OK);
  // The only record is the wildcard. It becomes ink 1, and 2, 3 and 0 follow in the order of the
  // row, so ink 0 ends up in record 3.
  ASSERT_EQ(DotTableFitInkSet(headerless.get(), 11), 1);
  EXPECT_EQ(headerless->recordCount, 4);
  EXPECT_EQ(headerless->records[3].inkCode, 0);
}

TEST(DotTableFitInkSet, AtMostTwentyRecords) {
  // Row 16 has 10 inks; none has a record, so 9 copies are appended to the wildcard.
  const std::vector<uint8_t> others = {6, 8, 9, 10, 12, 13, 16, 128, 129, 130, 131};
  // Ten inks outside the row and the wildcard make 11 records; with 9 copies the list is exactly
  // full at 20.
  std::vector<uint8_t> ten(others.begin(), others.begin() + 10);
  ten.push_back(200);
  auto fits = AreaWithCodes(ten);
  ASSERT_EQ(fits->recordCount, 11);
  EXPECT_EQ(DotTableFitInkSet(fits.get(), 16), 1);
  EXPECT_EQ(fits->recordCount, 20);
  EXPECT_EQ(fits->records[10].inkCode, 1);
  EXPECT_EQ(fits->records[19].inkCode, 15);

  std::vector<uint8_t> eleven = others;
  eleven.push_back(200);
  auto full = AreaWithCodes(eleven);
  // 12 records and 9 copies would make 21. The call answers 0, but only after it has filled the
  // list, so a refusal for lack of room does not leave the area as it was.
  EXPECT_EQ(DotTableFitInkSet(full.get(), 16), 0);
  EXPECT_EQ(full->recordCount, 20);
}

// ---- Lookups ----

TEST(DotRecordFind, OwnRecordCode0For12And13ElseWildcard) {
  auto area = NewArea();
  ASSERT_EQ(DotTableRead(area.get(), Resource311().Build().span()), HT_OK);
  struct Case {
    int32_t code, record;
  };
  // Inks 12 and 13 have no record in this table and use that of ink 0. Others without a record,
  // including -1, get the wildcard at index 9, which lies just past the counted records.
  const Case cases[] = {{1, 0}, {0, 3}, {16, 8}, {12, 3}, {13, 3}, {7, 9}, {254, 9}, {-1, 9}};
  for (const Case& c : cases) {
    EXPECT_EQ(DotRecordFind(area.get(), c.code), &area->records[c.record]) << c.code;
    // The const overload has to find the same record as the other one.
    const DotTables* constArea = area.get();
    EXPECT_EQ(DotRecordFind(constArea, c.code), &area->records[c.record]) << c.code;
  }
  EXPECT_EQ(DotBlockFind(area.get(), 16), &area->blocks[2]);
  EXPECT_EQ(DotBlockFind(area.get(), 13), &area->blocks[1]);
  EXPECT_EQ(DotBlockFind(area.get(), 7), &area->blocks[0]);
}

TEST(DotRecordFind, LastCode0RecordAndNoRecordAtAll) {
  auto area = AreaWithCodes({0, 1, 0, 2});
  area->records[2].blockIndex = 7;
  // Two records carry code 0. The fallback for ink 13 takes the last of them, while a direct
  // search for ink 0 takes the first.
  EXPECT_EQ(DotRecordFind(area.get(), 13), &area->records[2]);
  EXPECT_EQ(DotRecordFind(area.get(), 0), &area->records[0]);

  // No wildcard anywhere: the scan runs over all twenty records.
  auto full = NewArea();
  // Removes every wildcard, including the ones behind the counted records, so the scan can stop
  // only at the end of the array. Record 19 must still be found, and an ink without a match gives
  // null.
  for (InkRecord& record : full->records) record.inkCode = 1;
  full->records[19].inkCode = 2;
  EXPECT_EQ(DotRecordFind(full.get(), 2), &full->records[19]);
  EXPECT_EQ(DotRecordFind(full.get(), 7), nullptr);
  EXPECT_EQ(DotRecordFind(full.get(), 13), nullptr);
  EXPECT_EQ(DotBlockFind(full.get(), 7), nullptr);
  // The cast chooses the overload, since a bare nullptr would fit both.
  EXPECT_EQ(DotRecordFind(static_cast<DotTables*>(nullptr), 1), nullptr);
}

// The record is found in all three cases, and the block index is checked after that. The highest
// valid index gives an address even though the table filled only block 0, so the check is on the
// range and not on blockCount.
TEST(DotBlockFind, BlockIndexOutsideTheAreaGivesNull) {
  auto area = AreaWithCodes({1, 2, 3});
  area->records[0].blockIndex = -1;
  area->records[1].blockIndex = kDotBlocks;
  area->records[2].blockIndex = kDotBlocks - 1;
  EXPECT_EQ(DotBlockFind(area.get(), 1), nullptr);
  EXPECT_EQ(DotBlockFind(area.get(), 2), nullptr);
  EXPECT_EQ(DotBlockFind(area.get(), 3), &area->blocks[kDotBlocks - 1]);
  const DotTables* constArea = area.get();
  EXPECT_EQ(DotBlockFind(constArea, 3), &area->blocks[kDotBlocks - 1]);
}

TEST(InkCodeNormalize, ColourOrderCodesStayOthersBecomeWildcard) {
  struct Case {
    int32_t stored, code;
  };
  // The cases sit on both sides of the edges of the accepted ranges: 16 and 17, 127 and 128, 133
  // and 134, 141 and 142, 144 and 145. A stored 254 is already the wildcard code and stays so.
  const Case cases[] = {{0, 0},     {16, 16},   {17, 254},  {127, 254}, {128, 128},
                        {133, 133}, {134, 254}, {141, 254}, {142, 142}, {144, 144},
                        {145, 254}, {254, 254}, {255, 254}, {-1, 254}};
  for (const Case& c : cases) EXPECT_EQ(InkCodeNormalize(c.stored), c.code) << c.stored;
}

}  // namespace
}  // namespace dotgen
