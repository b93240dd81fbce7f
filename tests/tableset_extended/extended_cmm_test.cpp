// The extended set's CMM chunk reader ("inkd", "mnch", "ctcn") and its reading of
// the host's keyed directory (ink scale, curves, tone bytes).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "support/cmm_block_builder.h"
#include "support/extended_fixtures.h"
#include "tableset_extended/extended_readers.h"

namespace dotgen {
namespace {

using testing::Body;
using testing::CmmBlockBuilder;
using testing::Ctcn;
using testing::Directory;
using testing::Mnch;
using testing::Put16;

// Feeds built byte blocks to readCmm and built key lists to applyDirectory, then checks the status
// and the fields each one stores. The chunk and blob builders start from contents the readers
// accept, so most refusal cases change one thing and show one rule. Several tests patch or cut the
// finished bytes by position and so depend on the block layout: the directory count at byte 20,
// eight-byte entries from byte 24 with the offset in their second half, and the chunk at byte 32
// when there is one entry. The applyDirectory tests start from DirectorySet, whose known curves
// show what was added, replaced or left alone.
int32_t ReadBlock(const Body& block, ExtendedTables* t) { return readCmm(block, t); }

// Gives a test tables that no earlier read has touched, so whatever it finds there comes from its
// own block. Tests that reuse one object for several reads mostly check the status alone.
std::unique_ptr<ExtendedTables> Tables() { return std::make_unique<ExtendedTables>(); }

// ---- "inkd" ----

TEST(ReadCmm, Inkd5000FillsSlotsOneToNineteenWithTheSeventhTwice) {
  Body values;
  // The last value is negative to show that the 16-bit fields are read as signed: -3 must not come
  // back as 65533.
  for (int32_t i = 1; i <= 18; ++i) Put16(&values, i == 18 ? -3 : i);
  CmmBlockBuilder b;
  b.marks = "355000";
  b.Add("inkd", values);
  auto t = Tables();
  ASSERT_EQ(ReadBlock(b.Build(), t.get()), HT_OK);
  // Eighteen values fill nineteen slots because the seventh goes to both slot 7 and slot 8. From
  // there on the slot is the value's number plus one: value 8 lands in slot 9 and value 18 in slot
  // 19. Slot 0 and slots 20 to 25 stay zero.
  const int32_t expected[kExtLimitSlots] = {0,  1,  2,  3,  4,  5,  6,  7, 7, 8, 9, 10, 11,
                                            12, 13, 14, 15, 16, 17, -3, 0, 0, 0, 0, 0,  0};
  for (int32_t s = 0; s < kExtLimitSlots; ++s) EXPECT_EQ(t->inkLimit[s], expected[s]) << s;
  EXPECT_EQ(t->inkLimit[7], 7);
  EXPECT_EQ(t->inkLimit[13], 12);  // the twelfth value
}

TEST(ReadCmm, Inkd5000ShortOfItsEighteenValuesRefused) {
  CmmBlockBuilder b;
  b.marks = "355000";
  // 34 bytes hold only 17 two-byte values. The chunk is the last thing in the block, so reading
  // the eighteenth would run past the end.
  b.Add("inkd", Body(34, 1));
  auto t = Tables();
  EXPECT_EQ(ReadBlock(b.Build(), t.get()), HT_ERR_MODE);
}

TEST(ReadCmm, Inkd5100MapsEveryCodeToItsSlot) {
  // In this form a zero byte and a count byte come first, then all the codes, then all the values
  // in the same order. A value is therefore found by its code's position in the list, not next to
  // the code.
  Body body = {0, 24};
  for (uint8_t code = 0; code < 24; ++code) body.push_back(code);
  for (int32_t code = 0; code < 24; ++code) Put16(&body, 1000 + code);
  auto t = Tables();
  ASSERT_EQ(ReadBlock(CmmBlockBuilder().Add("inkd", body).Build(), t.get()), HT_OK);
  // Indexed by code. The mapping is regular only up to code 10, which goes to slot 11; after that
  // it jumps, for example code 11 to slot 22 and code 20 to slot 13. The slots are all different,
  // so no value overwrites another and the loop can check them after a single read.
  const int32_t slotOf[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 22,
                              24, 14, 15, 25, 16, 19, 17, 18, 13, 20, 23, 21};
  for (int32_t code = 0; code < 24; ++code) EXPECT_EQ(t->inkLimit[slotOf[code]], 1000 + code);
  EXPECT_EQ(t->inkLimit[12], 0);  // no code reaches slot 12
}

TEST(ReadCmm, Inkd5100Cases) {
  struct Case {
    const char* name;
    Body body;
    int32_t status;
  };
  // One code and one value: count 1, code 20, limit 204. The other bodies vary this shape.
  Body total = {0, 1, 20};
  Put16(&total, 204);
  Body code24 = {0, 1, 24};
  Put16(&code24, 1);
  Body cutValues = {0, 2, 20, 1};
  Put16(&cutValues, 204);  // the second value is missing
  const Case cases[] = {{"code 20 is the total limit", total, HT_OK},
                        {"code 24 has no slot", code24, HT_ERR_MODE},
                        {"values past the block", cutValues, HT_ERR_MODE},
                        {"no count byte", Body{0}, HT_ERR_MODE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Tables();
    EXPECT_EQ(ReadBlock(CmmBlockBuilder().Add("inkd", c.body).Build(), t.get()), c.status);
    // The stored limit is checked only for the accepted body, since a refusal makes no promise
    // here about what the tables hold.
    if (c.status == HT_OK) {
      EXPECT_EQ(t->inkLimit[kExtTotalLimitSlot], 204);
    }
  }
}

// ---- block ----

TEST(ReadCmm, BlockVersionAndDirectoryCases) {
  auto t = Tables();
  // Each string spoils the version marks in a different way: an unsupported 5200 or 4000, blanks
  // in place of digits, and a string one character short.
  for (const char* marks : {"355200", "354000", "35    ", "35510"}) {
    CmmBlockBuilder b;
    b.marks = marks;
    // A count of zero is a valid chunk body under accepted marks, as the later inkd cases in this
    // test show, so the refusal here comes from the marks alone.
    b.Add("inkd", {0, 0});
    EXPECT_EQ(ReadBlock(b.Build(), t.get()), HT_ERR_MODE) << marks;
  }
  // A directory entry whose chunk lies past the block.
  Body block = CmmBlockBuilder().Add("mnch", Mnch().Build()).Build();
  // Byte 28 is the first entry's offset. Setting it to the block size puts the chunk exactly at
  // the end, the smallest offset at which not even its tag can be read.
  CmmBlockBuilder::Put32(&block, 28, static_cast<uint32_t>(block.size()));
  EXPECT_EQ(ReadBlock(block, t.get()), HT_ERR_MODE);
  // A directory that runs past the block.
  block = CmmBlockBuilder().Build();
  // The block has no entries, so raising the count at byte 20 to 1 makes the directory claim eight
  // bytes that are not there.
  CmmBlockBuilder::Put32(&block, 20, 1);
  EXPECT_EQ(ReadBlock(block, t.get()), HT_ERR_MODE);
  EXPECT_EQ(ReadBlock({}, t.get()), HT_ERR_MODE);
  // Unknown chunks are passed over, and so are their directory entries: an entry this
  // reader never follows may point anywhere.
  EXPECT_EQ(ReadBlock(CmmBlockBuilder().Add("rstp", {}).Add("clut", {1}).Build(), t.get()), HT_OK);
  block = CmmBlockBuilder().Add("clut", {1}).Add("inkd", {0, 0}).Build();
  // With two entries, byte 28 is the offset of "clut" and byte 36 that of "inkd". The same wild
  // offset is harmless in the first and refused in the second, so the range check must come after
  // the tag is recognised. Checking all offsets up front would reject blocks that are accepted
  // now.
  CmmBlockBuilder::Put32(&block, 28, 0xFFFFFFF0u);
  EXPECT_EQ(ReadBlock(block, t.get()), HT_OK);
  CmmBlockBuilder::Put32(&block, 36, 0xFFFFFFF0u);
  EXPECT_EQ(ReadBlock(block, t.get()), HT_ERR_MODE) << "the inkd entry is followed";
}

TEST(ReadCmm, DeliveredSevenChunkBlockGivesLimitsAndNoInkTable) {
  const std::vector<uint8_t> block = test::ModuleTable(11);
  // An empty block is refused with HT_ERR_MODE, so without this check a table that failed to load
  // would look like a fault in the reader.
  ASSERT_FALSE(block.empty());
  auto t = Tables();
  ASSERT_EQ(ReadBlock(block, t.get()), HT_OK);
  // Codes 1, 4, 2, 5, 3, 0, 14, 15 at 255; code 20 at 200 % of 255.
  for (int32_t slot : {2, 5, 3, 6, 4, 1, 15, 25}) EXPECT_EQ(t->inkLimit[slot], 255) << slot;
  // 255 * 200 / 100 = 510: the total is stored as an amount on the same scale as the single
  // limits, not as a percentage.
  EXPECT_EQ(t->inkLimit[kExtTotalLimitSlot], 510);
  EXPECT_EQ(t->inkHeader.channelCount, 0);
  EXPECT_EQ(t->inkHeader.rowCount, 0);
}

// ---- "mnch" ----

TEST(ReadCmm, MnchFillsHeaderCodesLevelsAndPackedAmounts) {
  Mnch m;
  m.codes = {1, 4, 254};
  m.rows = 3;
  auto t = Tables();
  ASSERT_EQ(ReadBlock(CmmBlockBuilder().Add("mnch", m.Build()).Build(), t.get()), HT_OK);
  const InkTableHeader& h = t->inkHeader;
  EXPECT_EQ(h.headByte1, 7);
  EXPECT_EQ(h.channelCount, 3);
  EXPECT_EQ(h.rowCount, 3);
  EXPECT_EQ(h.gamma, 100);
  EXPECT_EQ(h.headByte2, 9);
  EXPECT_EQ(h.fullScale, 65280);
  EXPECT_EQ(t->mnchCount, 1);
  // Channels beyond the three in the chunk are filled with 255, not 0, because 0 is itself a valid
  // ink code.
  const int32_t codes[kExtChannels] = {1, 4, 254, 255, 255, 255, 255, 255, 255, 255};
  for (int32_t c = 0; c < kExtChannels; ++c) EXPECT_EQ(t->inkCode[c], codes[c]);
  // Levels belong to rows: row 0 has 255 and row 2 has 253. Rows the chunk lacks hold kExtNoLevel,
  // up to the last index, 255.
  EXPECT_EQ(t->rowLevel[0], 255);
  EXPECT_EQ(t->rowLevel[2], 253);
  EXPECT_EQ(t->rowLevel[3], kExtNoLevel);
  EXPECT_EQ(t->rowLevel[255], kExtNoLevel);
  // Row stride is the channel count: row 2, channel 1 at 2 * 3 + 1.
  EXPECT_EQ(t->inkTable[2 * 3 + 1], 201);
  // Index 8 is row 2, channel 2, the last of the 3 * 3 amounts. Index 9 must still be zero, which
  // shows that rows are packed without padding to kExtChannels.
  EXPECT_EQ(t->inkTable[8], 202);
  EXPECT_EQ(t->inkTable[9], 0);
}

TEST(ReadCmm, MnchFullScaleBySelector) {
  const int32_t expected[4] = {4080, 4095, 255, 65280};
  // Runs one past the last valid selector. The expected array has four elements, so selector 4
  // must take the refusal branch and never index it.
  for (uint8_t selector = 0; selector <= 4; ++selector) {
    Mnch m;
    m.selector = selector;
    auto t = Tables();
    const int32_t status = ReadBlock(CmmBlockBuilder().Add("mnch", m.Build()).Build(), t.get());
    if (selector == 4) {
      EXPECT_EQ(status, HT_ERR_MODE);
    } else {
      ASSERT_EQ(status, HT_OK);
      EXPECT_EQ(t->inkHeader.fullScale, expected[selector]);
    }
  }
}

TEST(ReadCmm, MnchCountChecks) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one edits a
    // fresh default chunk, so cases cannot affect one another.
    void (*edit)(Mnch&);
    int32_t status;
  };
  const Case cases[] = {
      {"256 rows", [](Mnch& m) { m.rows = 256; }, HT_OK},
      {"257 rows", [](Mnch& m) { m.rows = 257; }, HT_ERR_MODE},
      {"-1 rows", [](Mnch& m) { m.rows = -1; }, HT_ERR_MODE},
      {"0 rows", [](Mnch& m) { m.rows = 0; }, HT_OK},
      {"count 0", [](Mnch& m) { m.count = 0; }, HT_ERR_MODE},
      {"count 16", [](Mnch& m) { m.count = 16; }, HT_OK},
      {"count 17", [](Mnch& m) { m.count = 17; }, HT_ERR_MODE},
      {"gamma 0", [](Mnch& m) { m.gamma = 0; }, HT_ERR_MODE},
      {"gamma -5", [](Mnch& m) { m.gamma = -5; }, HT_ERR_MODE},
      {"10 channels", [](Mnch& m) { m.codes = {1, 4, 2, 5, 3, 0, 7, 11, 14, 15}; }, HT_OK},
      {"11 channels", [](Mnch& m) { m.codes = {1, 4, 2, 5, 3, 0, 7, 11, 14, 15, 16}; },
       HT_ERR_MODE},
      {"code 16 and 255",
       [](Mnch& m) {
         // Ink codes run from 0 to 16, and beyond them 254 and 255 are also accepted; 254 appears
         // in the header test above. The next two cases, 17 and 253, sit just outside those two
         // groups.
         m.codes = {16, 255};
       },
       HT_OK},
      {"code 17",
       [](Mnch& m) {
         m.codes = {1, 17};
       },
       HT_ERR_MODE},
      {"code 253", [](Mnch& m) { m.codes = {253}; }, HT_ERR_MODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mnch m;
    c.edit(m);
    auto t = Tables();
    EXPECT_EQ(ReadBlock(CmmBlockBuilder().Add("mnch", m.Build()).Build(), t.get()), c.status);
  }
}

TEST(ReadCmm, MnchFieldsPastTheBlockRefused) {
  const Body full = CmmBlockBuilder().Add("mnch", Mnch().Build()).Build();
  // Every byte of the chunk is read: any cut, down into its tag, is refused.
  for (size_t cut = 1; cut <= full.size() - 32; ++cut) {
    Body block(full.begin(), full.end() - static_cast<std::ptrdiff_t>(cut));
    auto t = Tables();
    EXPECT_EQ(ReadBlock(block, t.get()), HT_ERR_MODE) << "cut " << cut;
  }
}

TEST(ReadCmm, LaterMnchReplacesTheTableWhole) {
  // The first table is the larger one on purpose: 3 rows of 8 channels, then 1 row of 8. Leftovers
  // can only show if the second read fails to clear what the first one stored.
  Mnch first;
  first.rows = 3;
  Mnch second;
  second.rows = 1;
  second.amounts = {9, 9, 9, 9, 9, 9, 9, 9};
  auto t = Tables();
  ASSERT_EQ(
      ReadBlock(CmmBlockBuilder().Add("mnch", first.Build()).Add("mnch", second.Build()).Build(),
                t.get()),
      HT_OK);
  EXPECT_EQ(t->inkHeader.rowCount, 1);
  EXPECT_EQ(t->inkTable[0], 9);
  EXPECT_EQ(t->rowLevel[1], kExtNoLevel);
  // Indexes 8 to 23 held rows 1 and 2 of the first table. They must be zero again, so the reader
  // has to clear the table before filling it, not just overwrite the part it needs.
  for (int32_t i = 8; i < 3 * 8; ++i) EXPECT_EQ(t->inkTable[i], 0) << i;
}

// ---- "ctcn" ----

TEST(ReadCmm, CtcnFullFormStoresRecordsByInkCode) {
  Ctcn c;
  // The ten codes that have a record, in an order that differs from the record order. Storing by
  // channel instead of by ink would therefore put values in the wrong records.
  c.codes = {1, 4, 2, 5, 3, 0, 7, 11, 14, 15};
  c.count = 16;
  auto t = Tables();
  ASSERT_EQ(ReadBlock(CmmBlockBuilder().Add("ctcn", c.Build()).Build(), t.get()), HT_OK);
  const Toning& g = t->toning;
  EXPECT_EQ(g.channelCount, 10);
  EXPECT_EQ(g.count, 16);
  EXPECT_EQ(g.form, 4);
  EXPECT_EQ(g.mode, 1);
  for (const ToningRange& r : g.range) {
    EXPECT_EQ(r.min, -75);
    EXPECT_EQ(r.max, 75);
  }
  // Channel 1 carries ink 4 (record 4); channel 6 ink 7 (record 6), channel 7 ink 11.
  EXPECT_EQ(g.ink[4].coord[0], 1 * 4 - 10);
  EXPECT_EQ(g.ink[4].coeff[5], 15);
  EXPECT_EQ(g.ink[6].coord[3], 6 * 4 + 3 - 10);
  EXPECT_EQ(g.ink[7].coeff[1], 71);
  // Ink 0 is listed in channel 5, so record 0 gets 5 * 4 - 10 = 10 as its first coordinate.
  EXPECT_EQ(g.ink[0].coord[0], 5 * 4 - 10);
  for (const ToningInk& ink : g.ink) EXPECT_EQ(ink.listed, 1);
  // Unlike the records, inkCode keeps the chunk's channel order: channel 8 carries ink 14.
  EXPECT_EQ(g.inkCode[8], 14);
}

TEST(ReadCmm, CtcnCases) {
  struct Case {
    const char* name;
    void (*edit)(Ctcn&);
    int32_t status;
  };
  // The range fields come in pairs, maximum then minimum, and must be exactly 75 and -75; a
  // narrower range is refused as well. Nine channels fail although 8 and 10 are both accepted, so
  // the channel count is not a simple upper bound.
  const Case cases[] = {
      {"range 75, -74", [](Ctcn& c) { c.ranges[3] = -74; }, HT_ERR_MODE},
      {"range 74, -75", [](Ctcn& c) { c.ranges[4] = 74; }, HT_ERR_MODE},
      {"9 channels", [](Ctcn& c) { c.codes.push_back(14); }, HT_ERR_MODE},
      {"count 0", [](Ctcn& c) { c.count = 0; }, HT_ERR_MODE},
      {"count 17", [](Ctcn& c) { c.count = 17; }, HT_ERR_MODE},
      {"mode 3", [](Ctcn& c) { c.mode = 3; }, HT_ERR_MODE},
      {"ink code 6 has no record", [](Ctcn& c) { c.codes[6] = 6; }, HT_ERR_MODE},
      {"ink code 255 has no record", [](Ctcn& c) { c.codes[0] = 255; }, HT_ERR_MODE},
      {"ink code 17 is not an ink code", [](Ctcn& c) { c.codes[0] = 17; }, HT_ERR_MODE},
      {"coordinate 76 outside the range",
       [](Ctcn& c) {
         c.coords.assign(8, {0, 0, 0, 0});
         // The bad value sits in channel 3, third coordinate, so a check of the first channel or
         // first coordinate alone would miss it.
         c.coords[3][2] = 76;
       },
       HT_ERR_MODE},
      {"coordinates -75 and 75 inside the range",
       [](Ctcn& c) {
         c.coords.assign(8, {-75, 75, 0, 0});
       },
       HT_OK},
      {"mode 1 with a third coefficient",
       [](Ctcn& c) {
         c.coeffs.assign(8, {0, 0, 0, 0, 0, 0});
         // In modes 1 and 2 the third coefficient must be zero in every channel; here only channel
         // 5 breaks the rule. Mode 0 accepts the same kind of value, so the check depends on the
         // mode.
         c.coeffs[5][2] = 1;
       },
       HT_ERR_MODE},
      {"mode 2 with a third coefficient",
       [](Ctcn& c) {
         c.mode = 2;
         c.coeffs.assign(8, {0, 0, 1, 0, 0, 0});
       },
       HT_ERR_MODE},
      {"mode 0 with a third coefficient",
       [](Ctcn& c) {
         c.mode = 0;
         c.coeffs.assign(8, {0, 0, 1, 0, 0, 0});
       },
       HT_OK},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Ctcn c;
    k.edit(c);
    auto t = Tables();
    EXPECT_EQ(ReadBlock(CmmBlockBuilder().Add("ctcn", c.Build()).Build(), t.get()), k.status);
  }
}

TEST(ReadCmm, CtcnOtherFormsReadNothingAfterByteSix) {
  // Form 3 in a chunk of seven bytes that ends the block.
  auto t = Tables();
  // The tag takes bytes 0 to 3, so the body {8, 1, 3} puts the channel count at byte 4 and the
  // form at byte 6. Reading one more byte would pass the end of the block and turn this into a
  // refusal.
  ASSERT_EQ(ReadBlock(CmmBlockBuilder().Add("ctcn", {8, 1, 3}).Build(), t.get()), HT_OK);
  EXPECT_EQ(t->toning.form, 3);
  EXPECT_EQ(t->toning.channelCount, 8);
  // The first checks still apply to a short form.
  EXPECT_EQ(ReadBlock(CmmBlockBuilder().Add("ctcn", {9, 1, 3}).Build(), t.get()), HT_ERR_MODE);
  // Without byte 6 the form is unknown, so the reader cannot tell that the chunk is short and must
  // refuse it.
  EXPECT_EQ(ReadBlock(CmmBlockBuilder().Add("ctcn", {8, 1}).Build(), t.get()), HT_ERR_MODE);
  // The chunk must carry its own tag.
  Body block = CmmBlockBuilder().Add("ctcn", {8, 1, 3}).Build();
  // Byte 32 is the first letter of the chunk's own tag. The directory entry still says "ctcn", so
  // only a second comparison at the chunk itself can catch the mismatch.
  block[32] = 'x';
  EXPECT_EQ(ReadBlock(block, t.get()), HT_ERR_MODE);
}

TEST(ReadCmm, CtcnFieldsPastTheBlockRefused) {
  const Body full = CmmBlockBuilder().Add("ctcn", Ctcn().Build()).Build();
  for (size_t cut = 1; cut <= full.size() - 32; ++cut) {
    Body block(full.begin(), full.end() - static_cast<std::ptrdiff_t>(cut));
    auto t = Tables();
    EXPECT_EQ(ReadBlock(block, t.get()), HT_ERR_MODE) << "cut " << cut;
  }
}

// ---- keyed directory ----


using testing::CurveBlob;

// Builds a set whose curves hold i * 16 at level i, so a copied or altered curve stands out. The
// set keeps the pointer from d.get() and does not own the directory, so d must outlive it; the
// tests declare d first for that reason.
std::unique_ptr<ExtendedTableSet> DirectorySet(const Directory& d, int32_t layout = 9) {
  auto set = std::make_unique<ExtendedTableSet>();
  set->directory = d.get();
  set->engineCopy.layout = layout;
  set->engineCopy.bitsPerDot = 2;
  for (int32_t c = 0; c < kExtChannels; ++c) {
    for (int32_t i = 0; i < kExtLevels; ++i)
      set->tables.curves[c][i] = static_cast<uint16_t>(i * 16);
  }
  std::strcpy(set->inkSetName, "inks8");
  std::strcpy(set->microName, "size17");
  return set;
}

TEST(ApplyDirectory, InkScaleBounds) {
  struct Case {
    int32_t scale;
    int32_t status;
    int32_t kept;
  };
  // Accepted scales run from 128 to 8192, both included. A negative value is refused too, not
  // treated as a large unsigned number.
  const Case cases[] = {{127, HT_ERR_PARAM, 0}, {128, HT_OK, 128},       {1024, HT_OK, 1024},
                        {8192, HT_OK, 8192},    {8193, HT_ERR_PARAM, 0}, {-1024, HT_ERR_PARAM, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Directory d;
    // Another key stands before the ink scale, so the lookup has to go by key and not by position.
    d.Add(HT_KEY_OPTION_BYTE, &c).Add(kExtKeyInkScale, &c.scale);
    auto set = DirectorySet(d);
    // 5 is a marker: success replaces it with -1, while a refusal must leave the caller's value
    // alone.
    int32_t next = 5;
    EXPECT_EQ(applyDirectory(set.get(), &next), c.status);
    if (c.status == HT_OK) {
      EXPECT_EQ(set->inkScale, c.kept);
      EXPECT_EQ(next, -1);
    } else {
      EXPECT_EQ(next, 5);
    }
  }
}

TEST(ApplyDirectory, WithoutKeysDefaultsAndCopiesTheDescription) {
  Directory d;
  auto set = DirectorySet(d, 16);
  // Both fields start with values that differ from the defaults, so the zeros expected below prove
  // that they are reset and not merely untouched.
  set->tables.inkDesc.curveMode = 2;
  set->tables.inkDesc.toneFlag = -1;
  int32_t next = 5;
  ASSERT_EQ(applyDirectory(set.get(), &next), HT_OK);
  EXPECT_EQ(next, -1);
  EXPECT_EQ(set->inkScale, 1024);
  const InkDescription& desc = set->tables.inkDesc;
  EXPECT_EQ(desc.curveMode, 0);
  EXPECT_EQ(desc.toneFlag, 0);
  EXPECT_EQ(desc.tonePresent, 0);
  EXPECT_EQ(desc.layout, 16);
  EXPECT_EQ(desc.bitsPerDot, 2);
  EXPECT_STREQ(desc.inkSetName, "inks8");
  EXPECT_STREQ(desc.microName, "size17");
  EXPECT_EQ(set->tables.curves[9][255], 255 * 16);
  // A null directory reads as one without keys.
  set->directory = nullptr;
  EXPECT_EQ(applyDirectory(set.get(), &next), HT_OK);
}

TEST(ApplyDirectory, CompleteCurveBlobSetsCurvesAndCurveMode2) {
  for (bool ten : {false, true}) {
    SCOPED_TRACE(ten ? "layout 16" : "layout 9");
    const std::vector<uint8_t> blob = CurveBlob::Complete(ten).Build();
    Directory d;
    d.Add(kExtKeyCurves, blob.data());
    auto set = DirectorySet(d, ten ? 16 : 9);
    int32_t next = 5;
    ASSERT_EQ(applyDirectory(set.get(), &next), HT_OK);
    EXPECT_EQ(set->tables.inkDesc.curveMode, 2);
    for (int32_t k = 0; k < kExtChannels; ++k) {
      // Layout 9 leaves curves 8 and 9 as they were.
      const int32_t add = k < (ten ? 10 : 8) ? kExtCurveCodes[k] : 0;
      EXPECT_EQ(set->tables.curves[k][0], add) << k;
      EXPECT_EQ(set->tables.curves[k][200], 200 * 16 + add) << k;
    }
  }
}

TEST(ApplyDirectory, CurveBlobCases) {
  struct Case {
    const char* name;
    CurveBlob blob;
    int32_t layout;
    int32_t status;
  };
  // Each entry pairs an ink code with a flag that says whether it has a curve; false writes a zero
  // offset.
  CurveBlob noEleven = CurveBlob::Complete(false);
  noEleven.entries.pop_back();
  CurveBlob zeroOffset = CurveBlob::Complete(false);
  zeroOffset.entries[3].second = false;
  CurveBlob thirteen = CurveBlob::Complete(true);
  // The complete ten-entry blob plus three extra codes makes 13, the largest accepted count. The
  // extra codes name no curve the layout needs and are ignored; one more entry is refused.
  for (uint32_t extra : {20, 21, 22}) thirteen.entries.push_back({extra, true});
  CurveBlob fourteen = thirteen;
  fourteen.entries.push_back({23, true});
  // An entry of a code without a curve is passed over; a later one names the curve.
  CurveBlob firstZero = CurveBlob::Complete(false);
  firstZero.entries.insert(firstZero.entries.begin(), {2, false});
  CurveBlob noGrey = CurveBlob::Complete(false);
  const Case cases[] = {
      {"without code 11", noEleven, 9, HT_ERR_PARAM},
      {"a zero offset", zeroOffset, 9, HT_ERR_PARAM},
      {"13 entries", thirteen, 16, HT_OK},
      {"14 entries", fourteen, 16, HT_ERR_PARAM},
      {"first entry of code 2 without a curve", firstZero, 9, HT_OK},
      {"layout 16 without codes 14 and 15", noGrey, 16, HT_ERR_PARAM},
      {"layout 12", CurveBlob::Complete(true), 12, HT_ERR_PARAM},
      {"no entries", CurveBlob{}, 9, HT_ERR_PARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> blob = c.blob.Build();
    Directory d;
    d.Add(kExtKeyCurves, blob.data());
    auto set = DirectorySet(d, c.layout);
    int32_t next = 5;
    EXPECT_EQ(applyDirectory(set.get(), &next), c.status);
    if (c.status != HT_OK) {
      // Nothing is copied from a refused blob.
      for (int32_t k = 0; k < kExtChannels; ++k) EXPECT_EQ(set->tables.curves[k][1], 16) << k;
    }
  }
}

TEST(ApplyDirectory, FirstEntryOfACodeWithACurveNamesIt) {
  // Code 2: an entry without a curve, then two with one; the first of those is taken.
  CurveBlob blob = CurveBlob::Complete(false);
  blob.entries.insert(blob.entries.begin(), {{2, false}, {2, true}});
  std::vector<uint8_t> bytes = blob.Build();
  uint32_t first = 0;
  // Entries start at byte 28 with four bytes of code and four of offset, so entry 1's offset is at
  // 28 + 8 + 4 = 40. It counts from the start of the blob.
  std::memcpy(&first, &bytes[32 + 8], 4);  // entry 1's offset (little-endian host)
  // Values are two bytes each, low byte first, so value 5 is at offset 10. The patch makes it
  // 0xBEEF, where an unpatched curve would give 5 * 16 + 2 = 82; that tells which entry was
  // followed.
  bytes[first + 10] = 0xEF;  // value 5
  bytes[first + 11] = 0xBE;
  Directory d;
  d.Add(kExtKeyCurves, bytes.data());
  auto set = DirectorySet(d, 9);
  int32_t next = 5;
  ASSERT_EQ(applyDirectory(set.get(), &next), HT_OK);
  EXPECT_EQ(set->tables.curves[2][5], 0xBEEF);
  EXPECT_EQ(set->tables.curves[2][6], 6 * 16 + 2);
}

TEST(ApplyDirectory, CurveBlobBoundedByItsLength) {
  std::vector<uint8_t> blob = CurveBlob::Complete(false).Build();
  // One byte short of the last curve.
  CmmBlockBuilder::Put32(&blob, 0, static_cast<uint32_t>(blob.size() - 1));
  Directory d;
  d.Add(kExtKeyCurves, blob.data());
  auto set = DirectorySet(d);
  int32_t next = 5;
  EXPECT_EQ(applyDirectory(set.get(), &next), HT_ERR_PARAM);
  // A length that does not reach the entry count.
  CmmBlockBuilder::Put32(&blob, 0, 27);
  // The entry count occupies bytes 24 to 27, so a length of 28 is the least that covers it; 27
  // cuts off its last byte.
  EXPECT_EQ(applyDirectory(set.get(), &next), HT_ERR_PARAM);
}

TEST(ApplyDirectory, ToneBytesCases) {
  struct Case {
    const char* name;
    std::vector<uint8_t> tone;  // the whole key-514 blob
    bool curves;
    int32_t status;
    int32_t toneFlag, curveMode, count;
  };
  // The second byte is the number of tone bytes plus one, and the bytes start at offset 3: 21
  // announces 20 bytes. A count byte of 0 would mean -1 bytes and is refused.
  std::vector<uint8_t> zeros = {0, 21, 0};
  zeros.resize(3 + 20, 0);
  std::vector<uint8_t> oneSet = zeros;
  // Only the last of the 20 bytes is nonzero, so the scan that sets toneFlag has to reach the end
  // of the list.
  oneSet[3 + 19] = 128;
  std::vector<uint8_t> full = {0, 255, 0};
  for (int32_t i = 0; i < 254; ++i) full.push_back(static_cast<uint8_t>(i));
  const Case cases[] = {
      {"zero bytes keep curve mode 0", zeros, false, HT_OK, 0, 0, 20},
      {"zero bytes keep curve mode 2", zeros, true, HT_OK, 0, 2, 20},
      {"a nonzero byte gives curve mode 1", oneSet, false, HT_OK, 1, 1, 20},
      {"a nonzero byte gives curve mode 1 over key 560", oneSet, true, HT_OK, 1, 1, 20},
      {"count byte 1 gives no bytes", {0, 1, 0}, false, HT_OK, 0, 0, 0},
      {"count byte 255 gives 254 bytes", full, false, HT_OK, 1, 1, 254},
      {"count byte 0 refused", {0, 0, 0}, true, HT_ERR_MODE, 0, 0, 0},
  };
  const std::vector<uint8_t> curves = CurveBlob::Complete(false).Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Directory d;
    d.Add(kExtKeyToneBytes, c.tone.data());
    // The curves are added after the tone bytes, yet a nonzero tone byte must still give curve
    // mode 1. The result may not depend on which key is handled last.
    if (c.curves) d.Add(kExtKeyCurves, curves.data());
    auto set = DirectorySet(d);
    int32_t next = 5;
    ASSERT_EQ(applyDirectory(set.get(), &next), c.status);
    if (c.status != HT_OK) continue;
    const InkDescription& desc = set->tables.inkDesc;
    EXPECT_EQ(desc.toneFlag, c.toneFlag);
    EXPECT_EQ(desc.curveMode, c.curveMode);
    // The tone key counts as present even when all its bytes are zero or it carries none, so
    // tonePresent and toneFlag answer different questions.
    EXPECT_EQ(desc.tonePresent, 1);
    EXPECT_EQ(desc.toneCount, c.count);
    EXPECT_EQ(std::memcmp(desc.toneBytes, c.tone.data() + 3, static_cast<size_t>(c.count)), 0);
  }
}

TEST(ApplyDirectory, ToneBytesAreACopy) {
  std::vector<uint8_t> tone = {0, 4, 0, 10, 20, 30};
  Directory d;
  d.Add(kExtKeyToneBytes, tone.data());
  auto set = DirectorySet(d);
  int32_t next = 0;
  ASSERT_EQ(applyDirectory(set.get(), &next), HT_OK);
  // Assigning the same number of elements overwrites the buffer in place, so a kept pointer would
  // now read 0xEE instead of 10 and 30.
  tone.assign(tone.size(), 0xEE);  // the host's block changes after creation
  EXPECT_EQ(set->tables.inkDesc.toneBytes[0], 10);
  EXPECT_EQ(set->tables.inkDesc.toneBytes[2], 30);
  // The count byte 4 gives three bytes, so index 3 lies past the copied data and stays zero.
  EXPECT_EQ(set->tables.inkDesc.toneBytes[3], 0);
}

}  // namespace
}  // namespace dotgen
