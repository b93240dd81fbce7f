// The extended data module (dottab_ext.res, libdottab_ext.so): its rows select the
// documented indices through the extended index reader, every table they name is
// there in its form, and each ink block reads and keeps the ink-table rules.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datamodule/module_file.h"
#include "idtable/id_table.h"
#include "platform/resources.h"
#include "tableset_extended/extended_readers.h"

namespace dotgen::test {
namespace {

const std::vector<uint8_t>& Ext() { return ExtendedModuleImage(); }

// One row as the module's documentation lists it.
struct ExpectedRow {
  int32_t method, media, hRes, vRes, bits, subType;
  int32_t cmm, smb, dither, vinfo, ink;
  const char* micro;
};
constexpr int32_t kScreen = 3, kEd = 1, kGlossy = 103, kPlain = 100;
const ExpectedRow kRows[] = {
    {kScreen, kGlossy, 720, 720, 2, 0, 41, 231, 714, 697, 931, "size17"},
    {kScreen, kGlossy, 1440, 720, 2, 0, 41, 231, 715, 698, 931, "size17"},
    {kEd, kGlossy, 720, 720, 2, 0, 41, 231, 714, 697, 931, "size17"},
    {kEd, kGlossy, 1440, 720, 2, 0, 41, 231, 715, 698, 931, "size17"},
    {kScreen, kGlossy, 2880, 720, 2, 0, 41, 232, 717, 698, 931, "size18"},
    {kScreen, kGlossy, 720, 1440, 2, 0, 41, 232, 719, 698, 931, "size18"},
    {kScreen, kPlain, 720, 720, 1, 0, 42, 233, 714, 697, 932, "size07"},
    {kScreen, kPlain, 1440, 720, 1, 0, 42, 233, 715, 698, 932, "size07"},
    {kEd, kPlain, 720, 720, 1, 0, 42, 233, 714, 697, 932, "size07"},
    {kEd, kPlain, 1440, 720, 1, 0, 42, 233, 715, 698, 932, "size07"},
    {kScreen, kGlossy, 720, 720, 2, 1, 43, 231, 714, 697, 931, "size17"},
    {kScreen, kGlossy, 1440, 720, 2, 1, 43, 231, 715, 698, 931, "size17"},
    {kEd, kGlossy, 720, 720, 2, 1, 43, 231, 714, 697, 931, "size17"},
    {kEd, kGlossy, 1440, 720, 2, 1, 43, 231, 715, 698, 931, "size17"},
};

std::unique_ptr<ExtendedTableSet> Wanting(const ExpectedRow& r) {
  auto set = std::make_unique<ExtendedTableSet>();
  set->wantDocType = 7;
  set->wantMedia = r.media;
  set->wantSubType = r.subType;
  set->engineCopy.halftoneMethod = r.method;
  set->engineCopy.hRes = r.hRes;
  set->engineCopy.vRes = r.vRes;
  set->engineCopy.bitsPerDot = r.bits;
  return set;
}

TEST(ExtendedModule, EveryRowsSettingsSelectItsIndices) {
  const std::vector<uint8_t> text = ModuleTable(Ext(), 0);
  ASSERT_FALSE(text.empty());
  for (const ExpectedRow& r : kRows) {
    SCOPED_TRACE(std::to_string(r.method) + " " + std::to_string(r.media) + " " +
                 std::to_string(r.hRes) + "x" + std::to_string(r.vRes) + " bits " +
                 std::to_string(r.bits) + " subType " + std::to_string(r.subType));
    auto set = Wanting(r);
    ASSERT_EQ(readIndex(text, set.get()), HT_OK);
    EXPECT_EQ(set->version, 521);
    EXPECT_EQ(set->cmmIndex, r.cmm);
    EXPECT_EQ(set->smbIndex, r.smb);
    EXPECT_EQ(set->ditherIndex, r.dither);
    EXPECT_EQ(set->vinfoIndex, r.vinfo);
    EXPECT_EQ(set->inkIdIndex, r.ink);
    EXPECT_STREQ(set->microName, r.micro);
    EXPECT_STREQ(set->row.docTypeNames[7], "EXTEND");
  }
  // Settings the module does not serve: another method, sub-type or medium.
  ExpectedRow other = kRows[0];
  other.method = 0;
  EXPECT_EQ(readIndex(text, Wanting(other).get()), HT_ERR_MODE);
  other = kRows[4];
  other.subType = 1;
  EXPECT_EQ(readIndex(text, Wanting(other).get()), HT_ERR_MODE);
  other = kRows[6];
  other.media = kGlossy;
  EXPECT_EQ(readIndex(text, Wanting(other).get()), HT_ERR_MODE);
}

TEST(ExtendedModule, ClassicReaderReadsTheSameTextWithFourteenExtendRowsFirst) {
  auto store = std::make_unique<IdRowStore>();
  int32_t status = 0;
  const std::vector<uint8_t> text = ModuleTable(Ext(), 0);
  // Six classic rows follow (module_extended_classic_test.cpp).
  ASSERT_EQ(IdTableParse(text, store.get(), &status), 20) << status;
  EXPECT_EQ(store->lists.version, 521);
  EXPECT_EQ(store->lists.defaultDocType, 4);
  EXPECT_STREQ(store->lists.docTypeNames[7], "EXTEND");
  EXPECT_EQ(store->lists.mediaBase, 100);
  for (int32_t i = 0; i < 14; ++i) {
    const IdTableRow& row = store->rows[i];
    EXPECT_EQ(row.docTypeIndex, 7) << i;
    EXPECT_EQ(row.htId, -1) << i;
    EXPECT_EQ(row.cmmId, kRows[i].cmm) << i;
    EXPECT_EQ(row.cSmbId, kRows[i].smb) << i;
  }
}

TEST(ExtendedModule, DocumentedModuleServesNoExtendedSetting) {
  // Every row of dottab.res carries "BASE": the extended reader finds no row.
  const std::vector<uint8_t> text = ModuleTable(0);
  for (const ExpectedRow& r : kRows) {
    auto set = Wanting(r);
    EXPECT_EQ(readIndex(text, set.get()), HT_ERR_MODE);
    EXPECT_EQ(set->row.docTypeCount, 9);
    EXPECT_STREQ(set->row.docTypeNames[7], "EXTEND");
  }
}

TEST(ExtendedModule, HoldsExactlyItsTablesInTheirForms) {
  ASSERT_TRUE(ResourceImageValid(Ext()));
  // Tables, and the output profiles of the colour blocks that are printed (type
  // 5000, named by the block's index; the RGB block 31 has none).
  std::set<uint32_t> names, profiles;
  const uint32_t count = U32At(Ext(), 8);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 16 + 16 * static_cast<size_t>(i);
    const uint32_t type = U32At(Ext(), at);
    if (type == 5000) {
      profiles.insert(U32At(Ext(), at + 4));
      continue;
    }
    EXPECT_EQ(type, kTableResourceType);
    names.insert(U32At(Ext(), at + 4));
  }
  EXPECT_EQ(profiles, (std::set<uint32_t>{11, 41, 42, 43, 1011}));
  const std::set<int32_t> indices = {
      0, 41, 42, 43, 231, 232, 233, 697, 698, 714, 715, 717, 719, 931, 932, 991,
      // the classic rows' tables
      11, 31, 40, 44, 200, 211, 212, 911, 912, 980, 990, 1011, 1911, 1912};
  std::set<uint32_t> expected;
  for (int32_t index : indices) expected.insert(ResourceNameOf(index));
  EXPECT_EQ(names, expected);
  // Every index a row names is among them, and 991 besides.
  for (const ExpectedRow& r : kRows) {
    for (int32_t index : {r.cmm, r.smb, r.dither, r.vinfo, r.ink}) {
      EXPECT_TRUE(indices.count(index)) << index;
    }
  }
  const std::set<int32_t> plain = {42, 40, 44, 200, 980, 990};
  const std::set<int32_t> clutMagic = {11, 1011};
  for (int32_t index : indices) {
    const Stored expectedForm = plain.count(index)       ? Stored::kPlain
                                : clutMagic.count(index) ? Stored::kPackedClut
                                                         : Stored::kPacked;
    EXPECT_EQ(StoredFormOf(Ext(), index), expectedForm) << index;
    EXPECT_FALSE(ModuleTable(Ext(), index).empty()) << index;
  }
}

TEST(ExtendedModule, ScreensAndOffsetsAreTheDocumentedModulesOwn) {
  for (int32_t index : {697, 698, 714, 715, 717, 719}) {
    const std::span<const uint8_t> a = HtResLoad(ModuleImage().data(), index);
    const std::span<const uint8_t> b = HtResLoad(Ext().data(), index);
    ASSERT_EQ(a.size(), b.size()) << index;
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << index;
  }
}

// Amount of channel c in row r.
int32_t Amount(const ExtendedTables& t, int32_t r, int32_t c) {
  return t.inkTable[r * t.inkHeader.channelCount + c];
}
int32_t ChannelOf(const ExtendedTables& t, int32_t code) {
  for (int32_t c = 0; c < t.inkHeader.channelCount; ++c) {
    if (t.inkCode[c] == code) return c;
  }
  return -1;
}

TEST(ExtendedModule, InkBlocksReadAndKeepTheInkTableRules) {
  struct Block {
    int32_t index, channels, totalLimit;
  };
  for (const Block& b : {Block{41, 8, 714}, Block{42, 8, 510}, Block{43, 10, 714}}) {
    SCOPED_TRACE(b.index);
    const std::vector<uint8_t> block = ModuleTable(Ext(), b.index);
    ASSERT_GE(block.size(), 24u);
    EXPECT_EQ(TextAt(block, 0, 2), "RK");
    EXPECT_EQ(TextAt(block, 14, 6), "355100");
    EXPECT_EQ(U32At(block, 20), 3u);
    std::vector<std::string> tags;
    for (size_t i = 0; i < 3; ++i) tags.push_back(TextAt(block, 24 + 8 * i, 4));
    EXPECT_EQ(tags, (std::vector<std::string>{"inkd", "mnch", "ctcn"}));

    auto t = std::make_unique<ExtendedTables>();
    ASSERT_EQ(readCmm(block, t.get()), HT_OK);
    const InkTableHeader& h = t->inkHeader;
    EXPECT_EQ(h.channelCount, b.channels);
    EXPECT_EQ(h.fullScale, 65280);
    EXPECT_EQ(h.rowCount, 256);
    EXPECT_EQ(h.gamma, 100);
    const std::vector<int32_t> codes = {1, 4, 2, 5, 3, 0, 7, 11, 14, 15};
    for (int32_t c = 0; c < kExtChannels; ++c) {
      EXPECT_EQ(t->inkCode[c], c < b.channels ? codes[c] : 255) << c;
    }
    for (int32_t r = 0; r < 256; ++r) ASSERT_EQ(t->rowLevel[r], r);
    // inkd: every channel's ink at 255, the total limit at total % * 255 / 100.
    const int32_t slotOf[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 24, 14, 15, 25};
    for (int32_t c = 0; c < b.channels; ++c) EXPECT_EQ(t->inkLimit[slotOf[codes[c]]], 255) << c;
    EXPECT_EQ(t->inkLimit[kExtTotalLimitSlot], b.totalLimit);

    // White carries no ink; level 0 holds a full black dot.
    for (int32_t c = 0; c < b.channels; ++c) EXPECT_EQ(Amount(*t, 255, c), 0) << c;
    EXPECT_EQ(Amount(*t, 0, ChannelOf(*t, 0)), 65280);
    // Inks 14 and 15 hold 0 in every row.
    for (int32_t code : {14, 15}) {
      const int32_t c = ChannelOf(*t, code);
      if (c < 0) continue;
      for (int32_t r = 0; r < 256; ++r) ASSERT_EQ(Amount(*t, r, c), 0) << code;
    }
    // The greys 7 and 11 carry the midtones and highlights without composite ink.
    EXPECT_GT(Amount(*t, 128, ChannelOf(*t, 7)), 0);
    EXPECT_GT(Amount(*t, 200, ChannelOf(*t, 11)), 0);
    for (int32_t code : {1, 2, 3, 4, 5}) EXPECT_EQ(Amount(*t, 200, ChannelOf(*t, code)), 0);
    // The composite in the shadows carries cyan, magenta and yellow (in the shares
    // that print neutral; the grey-profile tests check the colour).
    for (int32_t code : {1, 2, 3}) EXPECT_GT(Amount(*t, 0, ChannelOf(*t, code)), 1000) << code;
    // The densest row stays within the limit and carries inks 3, 4 and 5.
    int64_t densest = -1;
    int32_t densestRow = -1;
    for (int32_t r = 0; r < 256; ++r) {
      int64_t sum = 0;
      for (int32_t c = 0; c < b.channels; ++c) sum += Amount(*t, r, c);
      if (sum > densest) {
        densest = sum;
        densestRow = r;
      }
    }
    EXPECT_LE(densest, int64_t{65280} * t->inkLimit[kExtTotalLimitSlot] / 255);
    for (int32_t code : {3, 4, 5})
      EXPECT_GT(Amount(*t, densestRow, ChannelOf(*t, code)), 0) << code;

    // ctcn: form 4, mode 1, factor 1 at the neutral point, 0.8 and 1.2 at the rim.
    const Toning& g = t->toning;
    EXPECT_EQ(g.form, 4);
    EXPECT_EQ(g.mode, 1);
    EXPECT_EQ(g.channelCount, b.channels);
    for (int32_t record = 0; record < kExtToningInks; ++record) {
      const ToningInk& ink = g.ink[record];
      EXPECT_EQ(ink.listed, 1);
      EXPECT_EQ(ink.coord[0], 0);    // q0, the neutral point
      EXPECT_EQ(ink.coeff[2], 0);    // its factor 1 + 0 / 100
      EXPECT_EQ(ink.coeff[0], 20);   // at 75: 1.2
      EXPECT_EQ(ink.coeff[1], -20);  // at -75: 0.8
    }
  }
}

TEST(ExtendedModule, DotTablesCarryTheTenInksWithoutInk16) {
  struct Dots {
    int32_t index;
    std::vector<uint32_t> sizes;  // small, medium, large drop in 0.1 pl
    uint32_t blocks;
  };
  for (const Dots& d :
       {Dots{231, {40, 90, 155}, 10}, Dots{232, {30, 70, 120}, 10}, Dots{233, {40, 90, 155}, 1}}) {
    SCOPED_TRACE(d.index);
    const std::vector<uint8_t> table = ModuleTable(Ext(), d.index);
    ASSERT_GE(table.size(), 176u);
    EXPECT_EQ(U32At(table, 8), 4u);  // version
    EXPECT_EQ(U16At(table, 32), d.blocks);
    ASSERT_EQ(U16At(table, 34), 10u);
    std::vector<uint8_t> codes;
    for (size_t e = 0; e < 10; ++e) {
      codes.push_back(table[48 + 8 * e]);
      const uint32_t block = U32At(table, 48 + 8 * e + 1);
      EXPECT_EQ(U32At(table, block + 8), 3u);  // three dot sizes, all present
      for (size_t mark = 16; mark <= 18; ++mark) EXPECT_NE(table[block + mark], 0);
      for (size_t s = 0; s < 3; ++s) EXPECT_EQ(U16At(table, block + 32 + 4 * s), d.sizes[s]);
    }
    EXPECT_EQ(codes, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 7, 11, 14, 15}));
  }
}

TEST(ExtendedModule, InkResponsesServeTheTenInks) {
  for (const auto& [index, sizes] : {std::pair{931, 3u}, std::pair{932, 1u}}) {
    SCOPED_TRACE(index);
    const std::vector<uint8_t> block = ModuleTable(Ext(), index);
    ASSERT_GE(block.size(), 32u);
    EXPECT_EQ(U16At(block, 8), 1u);
    EXPECT_EQ(block[18], 10);
    EXPECT_EQ(block[19], sizes);
    EXPECT_EQ(block[20], 1);  // two-point lines
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < 10; ++i) {
      const size_t record = 32 + i * (2 + 2 * sizes);
      codes.push_back(U16At(block, record));
      for (size_t k = 0; k < sizes; ++k)
        EXPECT_LE(U16At(block, record + 2 + 2 * k) + 8, block.size());
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 7, 11, 14, 15}));
  }
}

// Index part bytes of the first selection record for layout and bits.
std::vector<uint8_t> IndexPart(const std::vector<uint8_t>& map, uint8_t layout, uint8_t bits) {
  size_t at = U32At(map, 24);
  for (uint8_t n = map.at(at++); n > 0; --n, at += 8) {
    if (map.at(at) != layout || map.at(at + 1) != bits) continue;
    const uint32_t part = U32At(map, at + 4);
    return std::vector<uint8_t>(map.begin() + part,
                                map.begin() + part + 2 + map.at(part) * map.at(part + 1));
  }
  return {};
}

TEST(ExtendedModule, ToneMapAddsLayouts9And16ToTheDocumentedOne) {
  const std::vector<uint8_t> ext = ModuleTable(Ext(), 991);
  const std::vector<uint8_t> doc = ModuleTable(991);
  ASSERT_EQ(ext.size(), 408u);
  EXPECT_EQ(TextAt(ext, 0, 4), "HL<c");
  EXPECT_EQ(U32At(ext, 4), 408u);
  EXPECT_EQ(U16At(ext, 8), 2u);
  // The micro names and the empty ink-set list are the documented module's.
  EXPECT_EQ(std::vector<uint8_t>(ext.begin() + U32At(ext, 16), ext.begin() + U32At(ext, 24)),
            std::vector<uint8_t>(doc.begin() + U32At(doc, 16), doc.begin() + U32At(doc, 24)));
  for (uint8_t layout : {15, 20, 21, 22}) {
    for (uint8_t bits : {1, 2}) {
      EXPECT_EQ(IndexPart(ext, layout, bits), IndexPart(doc, layout, bits)) << int{layout};
    }
  }
  // Layouts 9 and 16: one tone byte per ink and size, inks in layout order.
  const std::vector<uint8_t> nine = {0, 1, 2, 3, 4, 5, 7, 11};
  for (uint8_t layout : {9, 16}) {
    std::vector<uint8_t> inks = nine;
    if (layout == 16) inks.insert(inks.end(), {14, 15});
    for (uint8_t bits : {1, 2}) {
      SCOPED_TRACE(std::to_string(layout) + "/" + std::to_string(bits));
      const std::vector<uint8_t> part = IndexPart(ext, layout, bits);
      const size_t sizes = bits == 2 ? 3 : 1;
      ASSERT_EQ(part.size(), 2 + inks.size() * sizes);
      EXPECT_EQ(part[0], inks.size() * sizes);
      EXPECT_EQ(part[1], 1);
      std::set<uint8_t> distinct(part.begin() + 2, part.end());
      EXPECT_EQ(distinct.size(), inks.size() * sizes);  // no two share a tone byte
      // Small, medium, large of one ink are 20 apart; one bit takes the large.
      for (size_t i = 0; i < inks.size(); ++i) {
        const uint8_t first = part[2 + i * sizes];
        EXPECT_EQ(first / 20, bits == 2 ? 0 : 2);
        if (sizes == 3) {
          EXPECT_EQ(part[2 + i * 3 + 1], first + 20);
          EXPECT_EQ(part[2 + i * 3 + 2], first + 40);
        }
      }
    }
  }
}

TEST(ExtendedModule, LibraryExportsTheExtendedImage) {
  std::string path = DOTGEN_DATAMODULE_EXT_RES;
  path = path.substr(0, path.rfind('/') + 1) + "libdottab_ext.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const auto* symbol = static_cast<const uint8_t*>(dlsym(lib, "dottab_module"));
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(ResourceImageExtent(symbol), ResourceImageExtent(Ext().data()));
  EXPECT_EQ(std::memcmp(symbol, Ext().data(), Ext().size()), 0);
  dlclose(lib);
}

}  // namespace
}  // namespace dotgen::test
