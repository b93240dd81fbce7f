// The built data module holds exactly the documented tables, each in its documented
// stored form and decoded size, with the documented header facts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datamodule/module_file.h"
#include "idtable/id_table.h"

namespace dotgen::test {
namespace {

// One group of tables that share a stored form and a size. `bytes` is compared with the length of
// what ModuleTable returns, so for the packed forms it is the decoded size, not the space taken in
// the image.
struct InventoryLine {
  std::vector<int32_t> indices;
  Stored stored;
  size_t bytes;
};

// Both ends are included, so Range(911, 924) gives 14 indices. A `first` above `last` gives an
// empty list.
std::vector<int32_t> Range(int32_t first, int32_t last) {
  std::vector<int32_t> v;
  for (int32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

// The single list of what the module may hold. EveryTableInItsFormAndSize compares it with the
// directory as a set, so a table added to the module needs an entry here too. The sizes follow
// from the layouts tested below: three dot blocks give 176 + 3 * 3168 = 9680, and a 512 x 512
// screen gives 256 + 2 * 512 * 512 = 524544.
const std::vector<InventoryLine>& Inventory() {
  static const std::vector<InventoryLine> lines = {
      {{0}, Stored::kPacked, 4686},
      {{11, 12, 15, 17, 19, 21}, Stored::kPackedClut, 668428},
      {{14}, Stored::kPlain, 668428},
      {{200}, Stored::kPlain, 12},
      {{211, 212, 213, 214, 215, 216, 217, 218, 221, 222}, Stored::kPacked, 9680},
      {{219, 220}, Stored::kPacked, 3344},
      {{223, 225}, Stored::kPacked, 35024},
      {{224, 226}, Stored::kPacked, 28688},
      {{697, 698}, Stored::kPacked, 80},
      {{714}, Stored::kPacked, 524544},
      {{715, 717, 719}, Stored::kPacked, 1048832},
      {Range(911, 924), Stored::kPacked, 716},
      {{925, 926}, Stored::kPacked, 284},
      {{991}, Stored::kPacked, 408},
  };
  return lines;
}

// Type-2000 resource names listed in the image's directory.
std::set<uint32_t> TableNames() {
  const std::vector<uint8_t>& image = ModuleImage();
  std::set<uint32_t> names;
  const uint32_t count = U32At(image, 8);
  for (uint32_t i = 0; i < count; ++i) {
    // The directory follows a 16-byte header whose entry count is at byte 8. Each entry takes 16
    // bytes, with the type first and the name four bytes later, so entry 2 starts at byte 48.
    // Entries of other types are passed over.
    const size_t at = 16 + 16 * static_cast<size_t>(i);
    if (U32At(image, at) == kTableResourceType) names.insert(U32At(image, at + 4));
  }
  return names;
}

TEST(ModuleInventory, ImageIsAValidResourceImage) {
  const std::vector<uint8_t>& image = ModuleImage();
  // Fatal, because ResourceImageExtent below is given only the pointer and has no length to tell
  // it that nothing was read.
  ASSERT_FALSE(image.empty()) << "cannot read " << DOTGEN_DATAMODULE_RES;
  EXPECT_TRUE(ResourceImageValid(image));
  // The last resource ends within the final 16-byte alignment.
  const size_t extent = ResourceImageExtent(image.data());
  // The sizes are unsigned. An extent beyond the end would wrap the difference in the next check
  // to a huge number, and this check names the real cause.
  EXPECT_LE(extent, image.size());
  EXPECT_LT(image.size() - extent, 16u);
}

TEST(ModuleInventory, EveryTableInItsFormAndSize) {
  std::set<uint32_t> expected;
  for (const InventoryLine& line : Inventory()) {
    for (int32_t index : line.indices) {
      SCOPED_TRACE("table " + std::to_string(index));
      // The directory holds resource names, not table indices, so each index is converted before
      // the sets are compared. Set equality then reports a missing table as well as an extra one.
      expected.insert(ResourceNameOf(index));
      EXPECT_EQ(StoredFormOf(index), line.stored);
      EXPECT_EQ(ModuleTable(index).size(), line.bytes);
    }
  }
  // Nothing else of type 2000, and nothing that the chains must not find.
  EXPECT_EQ(TableNames(), expected);
  // 201 to 205 are the very values that table 200 lists, yet no table with those indices exists.
  // The lookup has to answer with a null data pointer rather than with a neighbouring table.
  for (int32_t absent : {980, 701, 702, 703, 704, 201, 202, 203, 204, 205}) {
    EXPECT_EQ(HtResLoad(ModuleImage().data(), absent).data(), nullptr) << absent;
  }
}

// Twelve bytes are six 16-bit words: 201, 202, 203, 204, 205 and the end mark 0xFFFF.
TEST(ModuleInventory, HtListIsPlainAndEnded) {
  const std::vector<uint8_t> t = ModuleTable(200);
  ASSERT_EQ(t.size(), 12u);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(U16At(t, 2 * i), 201u + i);
  EXPECT_EQ(U16At(t, 10), 0xFFFFu);
}

// ---- ID table ----

std::vector<std::string> Lines(const std::vector<uint8_t>& text) {
  std::vector<std::string> lines;
  std::string s(text.begin(), text.end());
  size_t from = 0;
  // `from` stays just past the last CR LF found. It equals the text size only when the text ends
  // with one, which the check after the loop uses. Text after the last CR LF is not returned, and
  // two CR LF in a row give an empty line.
  for (size_t at; (at = s.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(s.substr(from, at - from));
  }
  EXPECT_EQ(from, s.size()) << "text does not end with CR LF";
  return lines;
}

// Runs of white space count as one separator, so an empty field would vanish instead of giving an
// empty token. A count of 49 therefore also shows that no column was left blank.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> t;
  std::istringstream in(line);
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

TEST(ModuleIdTable, TextLayout) {
  const std::vector<uint8_t> text = ModuleTable(0);
  const std::vector<std::string> lines = Lines(text);
  // Fatal, because the checks below index fixed lines up to 21 without testing the size again.
  ASSERT_GT(lines.size(), 30u);
  const std::vector<std::string> title = Tokens(lines[0]);
  EXPECT_NE(std::find(title.begin(), title.end(), "Ver140"), title.end());
  EXPECT_NE(std::find(title.begin(), title.end(), "Update"), title.end());
  EXPECT_EQ(lines[0].find("//"), std::string::npos);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "//521");
  const std::vector<std::string> markers = Tokens(lines[3]);
  EXPECT_EQ(markers.size(), 49u);
  for (const std::string& m : markers) EXPECT_TRUE(m == "P" || m == "J" || m == "PJ") << m;
  const std::vector<std::string> header = Tokens(lines[4]);
  EXPECT_EQ(header.size(), 49u);
  // Whole tokens are compared, so the required key "cSMB-ID" does not count as the banned
  // "SMB-ID".
  for (const char* banned : {"ink_set", "SMB-ID", "SMB_ID", "upper"}) {
    EXPECT_EQ(std::count(header.begin(), header.end(), banned), 0) << banned;
  }
  // The extended reader finds its keys by name in the same header.
  for (const char* key : {"CMM-ID", "INK-ID", "cSMB-ID", "ubec_dither", "ubec_vinfo", "Halftone",
                          "media", "H-RES", "V-RES", "DocType", "subType", "OUT_BIT", "Micro"}) {
    EXPECT_EQ(std::count(header.begin(), header.end(), key), 1) << key;
  }
  // 16 rows of 49 fields, none holding "//" (which ends the rows for the extended
  // reader), then the line that ends the rows for both readers.
  for (size_t r = 5; r < 21; ++r) {
    EXPECT_EQ(Tokens(lines[r]).size(), 49u) << lines[r];
    EXPECT_EQ(lines[r].find("//"), std::string::npos);
  }
  // rfind with start position 0 can match only at the beginning, so this tests that the line
  // starts with "//".
  EXPECT_EQ(lines[21].rfind("//", 0), 0u);
  // After the name lists: the default, the area line and the grid section.
  const auto base = std::find(lines.begin(), lines.end(), "BASE");
  ASSERT_NE(base, lines.end());
  // Makes base[1] and base[2] valid to read. The search above takes the first line that is exactly
  // "BASE", so the position does not depend on how long the name lists are.
  ASSERT_GT(lines.end() - base, 3);
  EXPECT_EQ(Tokens(base[1]), (std::vector<std::string>{"3", "0", "10", "20"}));
  EXPECT_NE(base[2].find("ICC Grid Count"), std::string::npos);
}

struct ParsedIdTable {
  // The store lives on the heap and is owned here. Returning the struct by value moves only the
  // pointer, and row references taken from it stay valid as long as the struct does.
  std::unique_ptr<IdRowStore> store = std::make_unique<IdRowStore>();
  int32_t rows = 0;
  int32_t status = 0;
};

ParsedIdTable ParseModuleIdTable() {
  ParsedIdTable p;
  const std::vector<uint8_t> text = ModuleTable(0);
  p.rows = IdTableParse(text, p.store.get(), &p.status);
  return p;
}

// Position of a key in the header line.
size_t ColumnOf(const std::string& key) {
  const std::vector<std::string> header = Tokens(Lines(ModuleTable(0))[4]);
  return static_cast<size_t>(std::find(header.begin(), header.end(), key) - header.begin());
}

TEST(ModuleIdTable, ReadsSixteenBaseRowsAndTheNameLists) {
  const ParsedIdTable p = ParseModuleIdTable();
  ASSERT_EQ(p.rows, 16) << "status " << p.status;
  const IdNameLists& l = p.store->lists;
  EXPECT_EQ(l.version, 521);
  EXPECT_EQ(l.halftoneCount, 4);
  EXPECT_STREQ(l.halftoneNames[1], "ED");
  // Base 100 with 90 entries makes 100 to 189 the media numbers, the same range the row test below
  // demands of each row.
  EXPECT_EQ(l.mediaBase, 100);
  EXPECT_EQ(l.mediaCount, 90);
  EXPECT_EQ(l.docTypeCount, 9);
  EXPECT_EQ(l.defaultDocType, 4);
  EXPECT_STREQ(l.docTypeNames[4], "BASE");
  EXPECT_STRNE(l.docTypeNames[7], "");
}

TEST(ModuleIdTable, RowsNameTheirTablesAndCoverTheHostsNeeds) {
  const ParsedIdTable p = ParseModuleIdTable();
  ASSERT_EQ(p.rows, 16);
  // These are the seven colour-conversion blocks of the inventory, so a row cannot name some other
  // kind of table here and still pass.
  const std::set<int32_t> cmmIds = {11, 12, 14, 15, 17, 19, 21};
  const std::set<std::string> micros = {"size17", "size18", "size07"};
  std::set<int32_t> ratios, bits, media, dotTables, inkIds;
  const std::vector<std::string> lines = Lines(ModuleTable(0));
  for (int32_t r = 0; r < p.rows; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const IdTableRow& row = p.store->rows[r];
    EXPECT_EQ(row.docTypeIndex, 4);
    EXPECT_STREQ(row.docTypeName, "BASE");
    EXPECT_EQ(row.halftoneIndex, 3);
    EXPECT_EQ(row.htId, 200);
    EXPECT_EQ(cmmIds.count(row.cmmId), 1u);
    // -1 is what these columns must hold when a row names no such table.
    for (int32_t none : {row.clutId, row.ecnvId, row.csmatId, row.srcProfId, row.mSmbId}) {
      EXPECT_EQ(none, -1);
    }
    EXPECT_EQ(micros.count(row.micro), 1u) << row.micro;
    EXPECT_GE(row.mediaNumber, 100);
    EXPECT_LT(row.mediaNumber, 190);
    // Every table the row names is in the module.
    for (int32_t index :
         {row.cmmId, row.inkId, row.cSmbId, row.ubecDither, row.ubecVinfo, row.htId}) {
      EXPECT_NE(StoredFormOf(index), Stored::kAbsent) << index;
    }
    const int32_t h = row.hRes, v = row.vRes;
    // Sorts the resolution pair into a ratio code: 0 for equal, 1 for half as wide as high, 2 for
    // double, 3 for four times. 600 x 1200 gives 1 and 2400 x 600 gives 3. Another ratio gives -1,
    // which breaks the set comparison after the loop.
    ratios.insert(h == v ? 0 : h == 2 * v ? 2 : h == 4 * v ? 3 : 2 * h == v ? 1 : -1);
    bits.insert(row.outBit);
    media.insert(row.mediaNumber);
    dotTables.insert(row.cSmbId);
    inkIds.insert(row.inkId);
    // The black balance columns as the colour-conversion blocks carry them.
    const std::vector<std::string> fields = Tokens(lines[5 + static_cast<size_t>(r)]);
    EXPECT_EQ(fields.at(ColumnOf("cDbG0")), "381");
    EXPECT_EQ(fields.at(ColumnOf("cDbG255")), "127");
    // The extended reader's columns hold the same values.
    EXPECT_EQ(fields.at(ColumnOf("INK-ID")), std::to_string(row.inkId));
    EXPECT_EQ(fields.at(ColumnOf("cSMB-ID")), std::to_string(row.cSmbId));
    EXPECT_EQ(fields.at(ColumnOf("Micro")), row.micro);
  }
  EXPECT_EQ(ratios, (std::set<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(bits, (std::set<int32_t>{1, 2}));
  EXPECT_GE(media.size(), 5u);
  // Sixteen different values over sixteen rows mean that no two rows share a dot table. The
  // selection test below relies on this to tell rows apart.
  EXPECT_EQ(dotTables.size(), 16u);
  EXPECT_EQ(inkIds.size(), 16u);
}

TEST(ModuleIdTable, EveryRowIsSelectedByItsOwnSettings) {
  const ParsedIdTable p = ParseModuleIdTable();
  ASSERT_EQ(p.rows, 16);
  const std::vector<uint8_t> text = ModuleTable(0);
  for (int32_t r = 0; r < p.rows; ++r) {
    const IdTableRow& row = p.store->rows[r];
    // The key is built from the row's own values by position, so its order must follow the fields
    // of IdMatchKey.
    const IdMatchKey key{row.halftoneIndex, row.docTypeIndex, row.mediaNumber, row.subType,
                         row.hRes,          row.vRes,         row.outBit,      1};
    IdSelection s{};
    int32_t status = 0;
    // The returned cmmId alone cannot prove that the right row was chosen, since sixteen rows
    // share at most seven blocks. The dot table and ink checks that follow do, because those
    // values differ in every row.
    EXPECT_EQ(IdTableSelect(key, text, &s, &status), row.cmmId) << "row " << r;
    EXPECT_EQ(s.dotTableIndex, row.cSmbId);
    EXPECT_EQ(s.inkId, row.inkId);
    EXPECT_EQ(s.ubecDither, row.ubecDither);
    EXPECT_EQ(s.version, 521);
  }
}

// ---- Colour-conversion blocks ----

TEST(ModuleCmmBlocks, HeaderChunksAndGrid) {
  const char* tags[7] = {"rstp", "inkd", "cdbg", "mdbg", "gama", "encd", "clut"};
  // The seven directory entries start at byte 24 and take 8 bytes each, a four-letter tag and an
  // offset. They end at 80, where the first chunk begins. Each chunk repeats its tag, so its data
  // starts 4 bytes after the offset: "cdbg" at 136 has its values at 140 and 142.
  const uint32_t offsets[7] = {80, 88, 136, 144, 152, 160, 172};
  const uint8_t codes[8] = {1, 4, 2, 5, 3, 0, 14, 15};
  const uint8_t grid[17] = {0,   20,  38,  57,  75,  93,  111, 128, 145,
                            162, 178, 193, 208, 222, 235, 247, 255};
  for (int32_t index : {11, 12, 14, 15, 17, 19, 21}) {
    SCOPED_TRACE("block " + std::to_string(index));
    const std::vector<uint8_t> b = ModuleTable(index);
    ASSERT_EQ(b.size(), 668428u);
    EXPECT_EQ(TextAt(b, 0, 2), "RK");
    EXPECT_EQ(std::count(b.begin() + 2, b.begin() + 14, 0), 12);
    EXPECT_EQ(TextAt(b, 14, 6), "355100");
    EXPECT_EQ(U32At(b, 20), 7u);
    for (size_t c = 0; c < 7; ++c) {
      EXPECT_EQ(TextAt(b, 24 + 8 * c, 4), tags[c]);
      EXPECT_EQ(U32At(b, 28 + 8 * c), offsets[c]);
      EXPECT_EQ(TextAt(b, offsets[c], 4), tags[c]);
    }
    EXPECT_EQ(I16At(b, 140), 381);
    EXPECT_EQ(I16At(b, 142), 127);
    for (size_t i = 164; i < 168; ++i) EXPECT_EQ(b[i], 1) << "encd byte " << i - 164;
    EXPECT_EQ(b[176], 4);   // inputs
    EXPECT_EQ(b[177], 8);   // planes
    EXPECT_EQ(b[178], 15);  // form
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(b[179 + i], 17);
    // The eight codes fill bytes 183 to 190. The four grids of 17 bytes follow from 191 and end at
    // 259, where the table starts.
    EXPECT_TRUE(std::equal(codes, codes + 8, b.begin() + 183));
    for (size_t input = 0; input < 4; ++input) {
      EXPECT_TRUE(std::equal(grid, grid + 17, b.begin() + 191 + 17 * static_cast<long>(input)));
    }
    // The table starts at 259 and runs to the last byte but one.
    EXPECT_EQ(259u + 17u * 17 * 17 * 17 * 8, b.size() - 1);
  }
}

// ---- Dot tables ----

struct DotTableFacts {
  std::vector<int32_t> indices;
  // Number of different blocks, not of entries: several ink codes may point to one block, as in
  // table 211, where nine entries use three.
  uint32_t blocks;
  std::vector<uint8_t> codes;  // entry order
};

TEST(ModuleDotTables, HeadersEntriesAndBlocks) {
  const std::vector<DotTableFacts> facts = {
      {{211, 212, 213, 214, 215, 216, 217, 218, 222}, 3, {1, 2, 3, 4, 5, 14, 15, 0, 16}},
      // The eight-ink row 9 needs records for 7 and 11: they share the colour block.
      {{221}, 3, {1, 2, 3, 4, 5, 14, 15, 0, 16, 7, 11}},
      {{219, 220}, 1, {0, 1, 2, 3, 4, 5, 7, 11, 14, 15, 16}},
      {{223, 225}, 11, {0, 1, 2, 3, 4, 5, 7, 11, 14, 15, 16}},
      {{224, 226}, 9, {0, 1, 2, 3, 4, 5, 14, 15, 16}},
  };
  for (const DotTableFacts& f : facts) {
    for (int32_t index : f.indices) {
      SCOPED_TRACE("dot table " + std::to_string(index));
      const std::vector<uint8_t> t = ModuleTable(index);
      ASSERT_EQ(t.size(), 176u + 3168u * f.blocks);
      EXPECT_EQ(U32At(t, 0), t.size());
      EXPECT_EQ(U32At(t, 4), 0xDCF769FBu);  // bytes FB 69 F7 DC
      EXPECT_EQ(U32At(t, 8), 4u);
      EXPECT_EQ(U16At(t, 18), 512u);  // L
      EXPECT_EQ(U16At(t, 20), 16u);   // value width
      EXPECT_EQ(U16At(t, 22), 4u);    // e
      EXPECT_EQ(U16At(t, 24), 0u);    // f: scale 255 * 16 = 4080
      EXPECT_EQ(U16At(t, 32), f.blocks);
      ASSERT_EQ(U16At(t, 34), f.codes.size());
      std::vector<uint32_t> distinct;
      for (size_t e = 0; e < f.codes.size(); ++e) {
        EXPECT_EQ(t[48 + 8 * e], f.codes[e]);
        // An entry is 8 bytes from byte 48 on: the ink code, then a 32-bit offset that starts at
        // the odd byte 49 and so is not aligned.
        const uint32_t at = U32At(t, 49 + 8 * e);
        EXPECT_EQ((at - 176) % 3168, 0u);
        EXPECT_LT(at, t.size());
        if (std::find(distinct.begin(), distinct.end(), at) == distinct.end()) {
          distinct.push_back(at);
        }
      }
      // With three blocks the offsets can only be 176, 3344 and 6512. As many different offsets as
      // blocks therefore means that each block is used by at least one entry.
      EXPECT_EQ(distinct.size(), f.blocks);
      for (uint32_t at : distinct) {
        EXPECT_EQ(U32At(t, at + 8), 3u);  // dot sizes, also as a 16-bit count
        EXPECT_NE(t[at + 16], 0);         // small, medium and large present
        EXPECT_NE(t[at + 17], 0);
        EXPECT_NE(t[at + 18], 0);
      }
    }
  }
}

TEST(ModuleDotTables, Table221GivesInks7And11TheColourBlock) {
  const std::vector<uint8_t> t = ModuleTable(221);
  ASSERT_EQ(t.size(), 9680u);
  // Counted from zero, entries 9 and 10 are the codes 7 and 11, the two that table 221 has beyond
  // the nine of its sibling tables. Offset 176 is the first block.
  for (size_t e : {9u, 10u}) EXPECT_EQ(U32At(t, 49 + 8 * e), 176u) << e;
}

TEST(ModuleDotTables, Table211AsDocumented) {
  const std::vector<uint8_t> t = ModuleTable(211);
  ASSERT_EQ(t.size(), 9680u);
  // Inks 1, 2, 3, 4, 5, 14, 15 share block 0, ink 0 has block 1, ink 16 block 2.
  const uint32_t block[3] = {176, 176 + 3168, 176 + 2 * 3168};
  const uint32_t expected[9] = {block[0], block[0], block[0], block[0], block[0],
                                block[0], block[0], block[1], block[2]};
  for (size_t e = 0; e < 9; ++e) EXPECT_EQ(U32At(t, 49 + 8 * e), expected[e]) << e;
  for (uint32_t at : block) {
    EXPECT_EQ(U16At(t, at + 32), 40u);
    EXPECT_EQ(U16At(t, at + 36), 90u);
    EXPECT_EQ(U16At(t, at + 40), 155u);
  }
}

// ---- Screens and matrix offsets ----

TEST(ModuleScreens, HeadersAndOffsetTables) {
  struct Facts {
    int32_t index, width, height, offsets;
  };
  for (const Facts& f : {Facts{714, 512, 512, 697}, Facts{715, 512, 1024, 698},
                         Facts{717, 512, 1024, 698}, Facts{719, 512, 1024, 698}}) {
    SCOPED_TRACE("screen " + std::to_string(f.index));
    const std::vector<uint8_t> s = ModuleTable(f.index);
    ASSERT_EQ(s.size(), 256u + 2u * f.width * f.height);
    EXPECT_EQ(U32At(s, 4), 0x472EF9CFu);  // bytes CF F9 2E 47
    EXPECT_EQ(s[8], 3);
    EXPECT_EQ(s[9], 2);  // header form
    EXPECT_EQ(I16At(s, 10), 256);
    EXPECT_EQ(I16At(s, 12), f.width);
    EXPECT_EQ(I16At(s, 14), f.height);
    EXPECT_EQ(s[22], 2);  // value layout
    EXPECT_EQ(s[23], 0);
    EXPECT_EQ(s[25], 0);  // plain rows
    // Both start values lie outside the range 0 to 4079, so the checks after the loop pass only if
    // real values replaced them.
    int32_t lowest = 4080, highest = -1;
    for (size_t i = 256; i < s.size(); i += 2) {
      lowest = std::min(lowest, I16At(s, i));
      highest = std::max(highest, I16At(s, i));
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 4079);
    // Every form-2 table (4 inks at 32, 6 at 48, 7 at 72, 8 at 100) gives slot k
    // the offset that record k' of the offset resource gives it.
    const std::vector<uint8_t> o = ModuleTable(f.offsets);
    ASSERT_EQ(o.size(), 80u);
    // Record 0 belongs to slot 3 and records 1, 2 and 3 to slots 0, 1 and 2; the others keep their
    // number. Each slot appears once, which matters because the two arrays below start
    // uninitialised.
    const int32_t recordSlot[10] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
    int32_t slotX[10], slotY[10];
    for (int32_t k = 0; k < 10; ++k) {
      const uint8_t* r = &o[20 + 6 * static_cast<size_t>(k)];
      // A record holds a numerator, a denominator and an addend for x, then the same for y. Record
      // 1 is 4, 8, 0, 1, 8, 0, which on a 512 x 1024 screen gives x = 4 * 512 / 8 = 256 and y =
      // 1024 / 8 = 128. With a denominator of zero the addend stands alone, which avoids the
      // division.
      slotX[recordSlot[k]] = r[1] == 0 ? r[2] : r[0] * f.width / r[1] + r[2];
      slotY[recordSlot[k]] = r[4] == 0 ? r[5] : r[3] * f.height / r[4] + r[5];
    }
    // Each pair is the byte position of a table and its number of slots. A slot takes 4 bytes, x
    // then y, so the tables lie back to back: 32 + 4 * 4 = 48, 48 + 6 * 4 = 72, 72 + 7 * 4 = 100.
    // Slots 8 and 9 appear in none of them.
    const std::pair<int32_t, int32_t> tables[] = {{32, 4}, {48, 6}, {72, 7}, {100, 8}};
    for (const auto& [at, pairs] : tables) {
      for (int32_t k = 0; k < pairs; ++k) {
        EXPECT_EQ(I16At(s, at + 4 * k), slotX[k]) << at << " slot " << k;
        EXPECT_EQ(I16At(s, at + 4 * k + 2), slotY[k]) << at << " slot " << k;
      }
    }
  }
}

TEST(ModuleScreens, MatrixOffsetRecords) {
  for (int32_t index : {697, 698}) {
    SCOPED_TRACE("offsets " + std::to_string(index));
    const std::vector<uint8_t> o = ModuleTable(index);
    ASSERT_EQ(o.size(), 80u);
    EXPECT_EQ(U32At(o, 4), 0xFF0DCBE7u);  // bytes E7 CB 0D FF
    EXPECT_EQ(U32At(o, 8), 1u);
    EXPECT_EQ(U32At(o, 12), 20u);
    EXPECT_EQ(U32At(o, 16), 10u);
    EXPECT_EQ(std::vector<uint8_t>(o.begin() + 20, o.begin() + 32),
              (std::vector<uint8_t>{0, 8, 0, 0, 8, 0, 4, 8, 0, 1, 8, 0}));
    for (size_t k = 0; k < 10; ++k) {
      // Byte 5 of a record is the amount added to y, so an odd value would shift a slot by a
      // single row.
      EXPECT_EQ(o[20 + 6 * k + 5] % 2, 0) << "slot rows stay on row pairs";
    }
  }
}

// ---- Ink responses and tone map ----

TEST(ModuleInkResponses, HeadersInksAndLines) {
  const uint8_t magic[8] = {0xA9, 0x81, 0x55, 0x27, 0x40, 0xAA, 0x35, 0x4A};
  const uint8_t inks[9] = {0, 1, 2, 3, 4, 5, 14, 15, 16};
  for (int32_t index = 911; index <= 926; ++index) {
    SCOPED_TRACE("ink response " + std::to_string(index));
    const std::vector<uint8_t> b = ModuleTable(index);
    const uint32_t sizes = index <= 924 ? 3 : 1;
    ASSERT_EQ(b.size(), sizes == 3 ? 716u : 284u);
    EXPECT_TRUE(std::equal(magic, magic + 8, b.begin()));
    EXPECT_EQ(U16At(b, 8), 1u);
    EXPECT_EQ(U16At(b, 10), 0u);
    EXPECT_EQ(U16At(b, 12), 255u);
    EXPECT_EQ(U16At(b, 14), 1u);
    EXPECT_EQ(U16At(b, 16), 2u);
    EXPECT_EQ(b[18], 9);
    EXPECT_EQ(b[19], sizes);
    EXPECT_EQ(b[20], 1);  // form 1
    for (size_t i = 0; i < 9; ++i) {
      // Records start at byte 32 and hold the ink code and one 16-bit offset per dot size. That is
      // 8 bytes for three sizes and 4 bytes for one.
      const size_t record = 32 + i * (2 + 2 * sizes);
      EXPECT_EQ(U16At(b, record), inks[i]);
      for (size_t a = 0; a < sizes; ++a) {
        const uint32_t at = U16At(b, record + 2 + 2 * a);
        // Fatal, so that the two reads below stay inside the table. Two points with the same x
        // would not define a line.
        ASSERT_LE(at + 8, b.size());
        EXPECT_NE(U16At(b, at), U16At(b, at + 4)) << "x0 equal to x1";
      }
    }
  }
}

// The index part a version-2 tone map selects for a layout, bits per dot and micro
// name (no ink-set name), as the classic reader finds it; empty when none.
std::vector<uint8_t> ToneItems(const std::vector<uint8_t>& map, uint8_t layout, uint8_t bits,
                               const std::string& micro) {
  // 254 means that the name has not been found. The tone map test checks that no stored value
  // reaches 254, so a real name cannot be mistaken for it.
  uint8_t microValue = 254;
  size_t at = U32At(map, 16);
  for (uint8_t n = map[at++]; n > 0; --n) {
    const uint8_t m = map[at];
    if (microValue == 254 && std::string(reinterpret_cast<const char*>(&map[at + 1])) == micro) {
      microValue = map[at + 1 + m];
    }
    // A name record is a length byte, the name with its closing zero, and a value byte. For
    // "size17" the length is 7, the value is at `at` + 8 and the next record at `at` + 9.
    at += 2u + m;
  }
  at = U32At(map, 24);
  // The step of 8 is in the loop header, so the `continue` lines below still move to the next
  // entry. The first entry that fits wins, which makes the order of entries matter.
  for (uint8_t n = map[at++]; n > 0; --n, at += 8) {
    if (map[at] != layout || map[at + 1] != bits) continue;
    // 255 in an entry accepts any micro name. The ink-set byte must be 255, because this lookup is
    // given no ink-set name.
    if (map[at + 2] != 255 && map[at + 2] != microValue) continue;
    if (map[at + 3] != 255) continue;
    const uint32_t part = U32At(map, at + 4);
    // The first byte of a part is the number of items, and the items start two bytes in. A part of
    // 24 items is copied from part + 2 up to, but not including, part + 26.
    return std::vector<uint8_t>(map.begin() + part + 2, map.begin() + part + 2 + map[part]);
  }
  return {};
}

TEST(ModuleToneMap, HeaderListsAndTheDocumentedItems) {
  const std::vector<uint8_t> map = ModuleTable(991);
  ASSERT_EQ(map.size(), 408u);
  EXPECT_EQ(TextAt(map, 0, 4), "HL<c");
  EXPECT_EQ(U32At(map, 4), 408u);
  EXPECT_EQ(U16At(map, 8), 2u);
  for (size_t field : {16, 20, 24}) {
    EXPECT_GT(U32At(map, field), 0u);
    EXPECT_LE(U32At(map, field), 408u);
  }
  // Micro names "size17", "size18", "size07"; no ink-set names.
  size_t at = U32At(map, 16);
  // The count byte is checked and stepped over in one go, leaving `at` on the first name record.
  ASSERT_EQ(map[at++], 3);
  for (const char* name : {"size17", "size18", "size07"}) {
    EXPECT_EQ(map[at], std::strlen(name) + 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&map[at + 1]), name);
    EXPECT_LT(map[at + 1 + map[at]], 254);
    at += 2u + map[at];
  }
  EXPECT_EQ(map[U32At(map, 20)], 0);
  // Index parts for layouts 15, 20, 21 and 22 only.
  std::set<uint8_t> layouts;
  at = U32At(map, 24);
  for (uint8_t n = map[at++]; n > 0; --n, at += 8) {
    layouts.insert(map[at]);
    // An entry with 254 would match a name that was not found, so neither selector byte may hold
    // it.
    EXPECT_NE(map[at + 2], 254);
    EXPECT_NE(map[at + 3], 254);
  }
  EXPECT_EQ(layouts, (std::set<uint8_t>{15, 20, 21, 22}));
  // Layout 15, two bits, "size17": 24 items of one index, inks in layout order
  // 0, 1, 2, 3, 4, 5, 14, 15, sizes small to large.
  EXPECT_EQ(ToneItems(map, 15, 2, "size17"),
            (std::vector<uint8_t>{6, 26, 46, 0, 20, 40, 1, 21, 41, 2, 22, 42,
                                  3, 23, 43, 4, 24, 44, 7, 27, 47, 8, 28, 48}));
  EXPECT_TRUE(ToneItems(map, 9, 2, "size17").empty());
  EXPECT_TRUE(ToneItems(map, 16, 2, "size17").empty());
}

// ---- The code-free library ----

TEST(ModuleLibrary, ExportsTheImageAsDottabModule) {
  std::string path = DOTGEN_DATAMODULE_RES;
  // Keeps the directory with its final slash. Without a slash rfind gives npos, npos + 1 wraps to
  // 0, and the bare file name is left for dlopen to look up in its search path.
  path = path.substr(0, path.rfind('/') + 1) + "libdottab.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const auto* symbol = static_cast<const uint8_t*>(dlsym(lib, "dottab_module"));
  ASSERT_NE(symbol, nullptr);
  const std::vector<uint8_t>& image = ModuleImage();
  EXPECT_EQ(ResourceImageExtent(symbol), ResourceImageExtent(image.data()));
  // Compares the whole file, including any padding after the last resource that the extent leaves
  // out.
  EXPECT_EQ(std::memcmp(symbol, image.data(), image.size()), 0);
  // The engine's lookup works on the mapped library as on the file.
  EXPECT_EQ(HtResLoad(symbol, 991).size(), HtResLoad(image.data(), 991).size());
  // Must come after the last use of `symbol`, which points into the mapped library.
  dlclose(lib);
}

}  // namespace
}  // namespace dotgen::test
