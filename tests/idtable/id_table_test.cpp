// ID table reader and selection: header checks, rows, name lists, limits and the
// selection rules.
#include "idtable/id_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dotgen/dotgen.h"
#include "idtable/id_text.h"
#include "platform/memory.h"
#include "support/id_table_fixture.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::Bytes;
using testing::IdRowSpec;
using testing::IdTableBuilder;

// Key of the default row: DITHER (0), TEXT (0), PLAIN (100), sub-type 0, 720 x 720, 2 bits.
IdMatchKey BaseKey() { return {0, 0, 100, 0, 720, 720, 2, 1}; }

// The smallest table that BaseKey selects from. Its one row has CMM id 11, the result the accepted
// cases look for.
IdTableBuilder BaseTable() {
  IdTableBuilder b;
  b.Add(IdRowSpec{});
  return b;
}

// Runs the selection and checks that it leaves no block behind.
int32_t Select(const std::string& text, const IdMatchKey& key, IdSelection* selection,
               int32_t* status) {
  // The count is taken before and after the call, so blocks held by other code cancel out. The
  // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  int64_t live = HtLiveBlocks();
  int32_t result = IdTableSelect(key, Bytes(text), selection, status);
  EXPECT_EQ(HtLiveBlocks(), live);
  return result;
}

// Changes the first occurrence only. A missing text fails the test, since an edit that did nothing
// would let a case pass for the wrong reason. The ASSERT leaves just this function, so the caller
// still runs on.
void Replace(std::string* s, const std::string& from, const std::string& to) {
  size_t at = s->find(from);
  ASSERT_NE(at, std::string::npos) << from;
  s->replace(at, from.size(), to);
}

// Header of the builder's layout with one edit.
std::function<void(IdTableBuilder&)> EditHeader(std::string from, std::string to) {
  // The strings are captured by value because the edit runs long after this call has returned. The
  // header is asked for only when the edit runs, so a case that changes the layout has to do that
  // first.
  return [from, to](IdTableBuilder& b) {
    std::string h = b.Header();
    Replace(&h, from, to);
    b.header = h;
  };
}

// Names("H", 3) gives H0, H1 and H2 with tabs between them and none at either end, so it can be
// appended to a list that already ends in a tab.
std::string Names(const std::string& prefix, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += (i ? "\t" : "") + prefix + std::to_string(i);
  return s;
}

// CMM id 13 tells this row apart from the default row with 11.
IdRowSpec LongMedia(size_t length) {
  IdRowSpec s;
  s.cmm = "13";
  s.media = std::string(length, 'm');
  return s;
}

// An accepted text must also select the row with CMM id 11; a refused one must give HT_ERR_MODE
// and 0.
struct TextCase {
  const char* name;
  std::function<void(IdTableBuilder&)> edit;
  bool accepted;
};

TEST(IdTable, TextRules) {
  // A layout with its row written for it.
  auto layout = [](bool srcProf, bool smb, bool ubec, bool inkSet) {
    // The row is written again because BaseTable wrote it for the default columns. Changing the
    // layout alone would leave a row that no longer lines up with its header.
    return [=](IdTableBuilder& b) {
      b.layout = {srcProf, smb, ubec, inkSet};
      b.rows = {b.Row(IdRowSpec{})};
    };
  };
  auto then = [](std::function<void(IdTableBuilder&)> a, std::function<void(IdTableBuilder&)> c) {
    // Runs a before c. The order matters: a header edit or a new row has to see the layout that
    // the first step sets.
    return [=](IdTableBuilder& b) {
      a(b);
      c(b);
    };
  };
  auto row = [](std::function<void(IdRowSpec&)> edit) {
    // Replaces the default row by one edited row, written for whatever layout the builder has at
    // that moment.
    return [=](IdTableBuilder& b) {
      IdRowSpec s;
      edit(s);
      b.rows = {b.Row(s)};
    };
  };
  // One string at the limit for ink_set and micro and one just above it: 15 characters are
  // accepted, 16 refused. The edits hold them by reference, so they must outlive the case table.
  const std::string s15(15, 'x'), s16(16, 'x');
  // Most limits come as a pair, the largest accepted value and the next one up. When a limit
  // changes, both cases of its pair have to move together.
  const TextCase cases[] = {
      {"base table", [](IdTableBuilder&) {}, true},
      // Version line.
      {"version 200", [](IdTableBuilder& b) { b.version = "//200"; }, false},
      {"version 499", [](IdTableBuilder& b) { b.version = "//499"; }, false},
      {"version 500", [](IdTableBuilder& b) { b.version = "//500"; }, true},
      {"digit below 3 reads as 200", [](IdTableBuilder& b) { b.version = "//1000"; }, false},
      {"no // at all", [](IdTableBuilder& b) { b.version = "521"; }, false},
      {"text ends after //",
       [](IdTableBuilder& b) {
         // The length is built up in std::string because a plain literal would stop at the NUL.
         // The digits behind it must not be read as a version.
         b.preamble = "";
         b.version = std::string("//", 2) + '\0' + "521";
       },
       false},
      {"free text before // may hold /",
       [](IdTableBuilder& b) { b.preamble = "a/b 2009/03/12\r\n"; }, true},
      {"long skipped lines",
       [](IdTableBuilder& b) {
         // Skipped lines are not held to the 511 bytes allowed for the header, neither before the
         // version line nor among the markers.
         b.preamble = std::string(3000, 'p') + "\r\n";
         b.markers = std::string(3000, 'P');
       },
       true},
      // Header checks.
      {"ink_set after OUT_BIT", layout(false, false, false, true), true},
      {"ink_set not after OUT_BIT",
       then(layout(false, false, false, true), EditHeader("OUT_BIT\tink_set", "ink_set\tOUT_BIT")),
       false},
      {"ubec group before HT-ID", layout(false, false, true, false), true},
      {"HT-ID not right after ubec_tmp",
       then(layout(false, false, true, false), EditHeader("HT-ID\tHT\t", "HT\tHT-ID\t")), false},
      {"ubec_vinfo out of place",
       then(layout(false, false, true, false),
            EditHeader("ubec_extbl\tubec_vinfo", "ubec_vinfo\tubec_extbl")),
       false},
      {"upper group after OUT_BIT", layout(false, true, false, false), true},
      {"upper group after ink_set", layout(true, true, true, true), true},
      {"upper group not after OUT_BIT",
       then(layout(false, true, false, false), EditHeader("OUT_BIT\tupper", "OUT_BIT\tX\tupper")),
       false},
      {"lower out of place",
       then(layout(false, true, false, false), EditHeader("upper\tlower", "lower\tupper")), false},
      {"upper without SMB-ID", EditHeader("OUT_BIT", "OUT_BIT\tupper\tlower\tleft\tright"),
       false},
      {"upper with bSMB-ID not after SMB-ID",
       then(layout(false, true, false, false), EditHeader("SMB-ID\tbSMB-ID", "bSMB-ID\tSMB-ID")),
       false},
      {"SMB-ID pair without upper",
       then(layout(false, true, false, false), EditHeader("\tupper\tlower\tleft\tright", "")),
       true},
      {"SMB_ID spelt with _",
       then(layout(false, true, false, false), EditHeader("SMB-ID\tbSMB-ID", "SMB_ID\tbSMB_ID")),
       true},
      {"SMB-ID pair swapped without upper",
       then(then(layout(false, true, false, false), EditHeader("\tupper\tlower\tleft\tright", "")),
            EditHeader("SMB-ID\tbSMB-ID", "bSMB-ID\tSMB-ID")),
       false},
      {"cSMB_ID spelt with _", EditHeader("cSMB-ID\tmSMB-ID", "cSMB_ID\tmSMB_ID"), true},
      {"cSMB-ID pair swapped", EditHeader("cSMB-ID\tmSMB-ID", "mSMB-ID\tcSMB-ID"), false},
      {"no dot-table columns", EditHeader("cSMB-ID\tmSMB-ID", "cX\tmX"), false},
      {"header of 511 bytes",
       [](IdTableBuilder& b) {
         // The added tab puts the padding into a column of its own, so the known columns keep
         // their names and places and only the total length changes.
         std::string h = b.Header() + "\t";
         b.header = h + std::string(511 - h.size(), 'k');
       },
       true},
      {"header of 512 bytes",
       [](IdTableBuilder& b) {
         // One byte more than the longest accepted header.
         std::string h = b.Header() + "\t";
         b.header = h + std::string(512 - h.size(), 'k');
       },
       false},
      // Rows.
      {"no rows", [](IdTableBuilder& b) { b.rows.clear(); }, false},
      {"text ends at NUL before the rows end",
       [](IdTableBuilder& b) { b.end = std::string(1, '\0') + "/end"; }, false},
      {"text ends at 0x1A before the rows end",
       [](IdTableBuilder& b) { b.end = "\x1a/end"; }, false},
      {"row continued with @",
       [](IdTableBuilder& b) {
         // Splits the row after its ink field. The text behind @ is dropped up to the line end,
         // and the tab that opens the next line separates the following field, so the number of
         // fields stays the same.
         std::string r = b.rows[0];
         Replace(&r, "\t911\t", "\t911@ comment\r\n\t");
         b.rows = {r};
       },
       true},
      {"300 rows", [](IdTableBuilder& b) { b.rows.assign(300, b.rows[0]); }, true},
      {"301 rows", [](IdTableBuilder& b) { b.rows.assign(301, b.rows[0]); }, false},
      {"ink_set of 15", then(layout(false, false, false, true), row([&](IdRowSpec& s) {
                               s.inkSet = s15;
                             })),
       true},
      {"ink_set of 16", then(layout(false, false, false, true), row([&](IdRowSpec& s) {
                               s.inkSet = s16;
                             })),
       false},
      {"micro of 15", row([&](IdRowSpec& s) { s.micro = s15; }), true},
      {"micro of 16", row([&](IdRowSpec& s) { s.micro = s16; }), false},
      {"field of 255", row([](IdRowSpec& s) { s.cmm = std::string(253, '0') + "11"; }), true},
      {"field of 256", row([](IdRowSpec& s) { s.cmm = std::string(254, '0') + "11"; }), false},
      {"row halftone name of 12",
       row([](IdRowSpec& s) { s.halftone = std::string(12, 'h'); }), false},
      {"row document type of 12", row([](IdRowSpec& s) { s.docType = std::string(12, 'd'); }),
       false},
      // A 51-byte media name fits the row but names no list entry; the second row matches.
      {"row media name of 51", [](IdTableBuilder& b) { b.rows.insert(b.rows.begin(), b.Row(LongMedia(51))); },
       true},
      {"row media name of 52", [](IdTableBuilder& b) { b.rows.insert(b.rows.begin(), b.Row(LongMedia(52))); },
       false},
      // Name lists.
      {"12 halftone names", [](IdTableBuilder& b) { b.halftones = "DITHER\t" + Names("H", 11); },
       true},
      {"13 halftone names", [](IdTableBuilder& b) { b.halftones = "DITHER\t" + Names("H", 12); },
       false},
      {"halftone name of 11",
       [](IdTableBuilder& b) { b.halftones = "DITHER\t" + std::string(11, 'h'); }, true},
      {"halftone name of 12",
       [](IdTableBuilder& b) { b.halftones = "DITHER\t" + std::string(12, 'h'); }, false},
      {"256 media names", [](IdTableBuilder& b) { b.media = "100\tPLAIN\t" + Names("M", 255); },
       true},
      {"257 media names", [](IdTableBuilder& b) { b.media = "100\tPLAIN\t" + Names("M", 256); },
       false},
      {"media name of 49",
       [](IdTableBuilder& b) { b.media = "100\tPLAIN\t" + std::string(49, 'm'); }, true},
      {"media name of 50",
       [](IdTableBuilder& b) { b.media = "100\tPLAIN\t" + std::string(50, 'm'); }, false},
      {"12 document types",
       [](IdTableBuilder& b) { b.docTypes = "TEXT\tBASE\t" + Names("D", 10); }, true},
      {"13 document types",
       [](IdTableBuilder& b) { b.docTypes = "TEXT\tBASE\t" + Names("D", 11); }, false},
      {"default not a document type", [](IdTableBuilder& b) { b.defaultDocType = "NONE"; },
       false},
      {"default beginning with CA",
       [](IdTableBuilder& b) {
         // CAD is added to the list first, so the default does name a listed type and is refused
         // for its first two letters.
         b.docTypes += "\tCAD";
         b.defaultDocType = "CAD";
       },
       false},
      {"text ends before the default", [](IdTableBuilder& b) {
         // The NUL ends the text where the default document type should stand.
         b.defaultDocType = std::string(1, '\0');
       },
       false},
      // Area line.
      {"area 3 numbers", [](IdTableBuilder& b) { b.area = "3 0 10 20"; }, true},
      {"area after a comment line", [](IdTableBuilder& b) { b.area = "//area\r\n2\t5\t6"; },
       true},
      {"area 0", [](IdTableBuilder& b) { b.area = "0"; }, true},
      {"area count above 3", [](IdTableBuilder& b) { b.area = "4\t0\t10\t20\t30"; }, false},
      {"area number missing", [](IdTableBuilder& b) { b.area = "3\t0\t10\r\n20"; }, false},
      {"area number too many", [](IdTableBuilder& b) { b.area = "3\t0\t10\t20\t30"; }, false},
      {"area 0 followed by a number", [](IdTableBuilder& b) { b.area = "0\t5"; }, false},
  };
  // Each case starts from a new base table, so edits do not add up.
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    IdTableBuilder b = BaseTable();
    c.edit(b);
    IdSelection selection{};
    // A value that none of the checks expects, so a status that was never written shows up.
    int32_t status = -7;
    int32_t result = Select(b.Text(), BaseKey(), &selection, &status);
    if (c.accepted) {
      EXPECT_EQ(status, HT_OK);
      EXPECT_EQ(result, 11);
    } else {
      EXPECT_EQ(status, HT_ERR_MODE);
      EXPECT_EQ(result, 0);
    }
  }
}

TEST(IdTable, InkSetAndMicroReachTheSelection) {
  IdTableBuilder b;
  b.layout.inkSet = true;
  IdRowSpec s;
  // The longest ink-set name that is accepted has to arrive whole, with its terminator.
  s.inkSet = std::string(15, '9');
  s.micro = "size18";
  b.Add(s);
  IdSelection selection{};
  int32_t status = -7;
  ASSERT_EQ(Select(b.Text(), BaseKey(), &selection, &status), 11);
  EXPECT_STREQ(selection.inkSet, std::string(15, '9').c_str());
  EXPECT_STREQ(selection.micro, "size18");
  // The number in the builder's version line is handed on with the selection.
  EXPECT_EQ(selection.version, 521);
}

TEST(IdTable, LaterMatchingRowWins) {
  IdTableBuilder b;
  IdRowSpec first, other, later;
  first.cmm = "11";
  other.cmm = "13";
  // This row differs from the key in hRes, so it must not match.
  other.hRes = 360;
  later.cmm = "12";
  later.ink = 922;
  // The row that does not match goes last. A reader that took simply the last row would return 13,
  // one that stopped at the first match 11; the right answer is 12.
  b.Add(first).Add(later).Add(other);
  IdSelection selection{};
  int32_t status = -7;
  EXPECT_EQ(Select(b.Text(), BaseKey(), &selection, &status), 12);
  EXPECT_EQ(selection.inkId, 922);
}

TEST(IdTable, LaterMatchWithCmmIdZeroIsRejected) {
  IdTableBuilder b;
  IdRowSpec good, zero;
  // The row matches in all its key fields, but 0 is not usable as a CMM id. The reader does not
  // fall back to the good row before it.
  zero.cmm = "0";
  b.Add(good).Add(zero);
  IdSelection selection{};
  // A marker to show that a failed selection leaves the caller's structure as it was.
  selection.nextIndex = 99;
  int32_t status = -7;
  EXPECT_EQ(Select(b.Text(), BaseKey(), &selection, &status), 0);
  EXPECT_EQ(status, HT_ERR_MODE);
  EXPECT_EQ(selection.nextIndex, 99);  // untouched on failure
}

TEST(IdTable, EveryKeyFieldTakesPart) {
  IdTableBuilder b = BaseTable();
  const std::string text = b.Text();
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the edits captures anything.
    void (*edit)(IdMatchKey&);
  };
  // BaseKey matches the only row, so with one field changed the failure can come from that field
  // alone. A new key field needs a case here.
  const Case cases[] = {
      {"halftone", [](IdMatchKey& k) { k.halftoneIndex = 1; }},
      {"document type", [](IdMatchKey& k) { k.docTypeIndex = 2; }},
      {"media", [](IdMatchKey& k) { k.mediaNumber = 101; }},
      {"sub-type", [](IdMatchKey& k) { k.subType = 1; }},
      {"hRes", [](IdMatchKey& k) { k.hRes = 360; }},
      {"vRes", [](IdMatchKey& k) { k.vRes = 360; }},
      {"bits", [](IdMatchKey& k) { k.outBit = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdMatchKey key = BaseKey();
    c.edit(key);
    IdSelection selection{};
    int32_t status = -7;
    EXPECT_EQ(Select(text, key, &selection, &status), 0);
    EXPECT_EQ(status, HT_ERR_MODE);
  }
}

TEST(IdTable, MonochromeUsesDefaultDocumentTypeAndMonoDotTables) {
  IdTableBuilder b;  // document types TEXT, PHOTO, BASE; default BASE
  IdRowSpec text, base;
  text.cmm = "11";
  text.docType = "TEXT";
  base.cmm = "12";
  base.docType = "BASE";
  // In the default layout these two columns are the colour and the monochrome dot table.
  base.smbA = 221;
  base.smbB = 321;
  base.cSmbEx = 7;
  base.mSmbEx = 8;
  b.Add(text).Add(base);
  const std::string t = b.Text();

  IdMatchKey mono = BaseKey();  // asks for TEXT, which monochrome ignores
  // With colour 0 the document type of the key is replaced by the table's default, BASE, so the
  // second row is chosen although the key says TEXT.
  mono.colour = 0;
  IdSelection selection{};
  int32_t status = -7;
  ASSERT_EQ(Select(t, mono, &selection, &status), 12);
  EXPECT_EQ(selection.dotTableIndex, 321);  // mSmbId
  // The second index stays at -1 unless the table has the SMB-ID pair.
  EXPECT_EQ(selection.dotTableIndex2, -1);
  EXPECT_EQ(selection.dotTableExtra, 8);  // mSmbEx

  IdMatchKey colourBase = BaseKey();
  // Asking for BASE in colour reaches the same row, so the differences in the dot tables come from
  // the colour flag.
  colourBase.docTypeIndex = 2;
  ASSERT_EQ(Select(t, colourBase, &selection, &status), 12);
  EXPECT_EQ(selection.dotTableIndex, 221);  // cSmbId
  EXPECT_EQ(selection.dotTableIndex2, -1);
  EXPECT_EQ(selection.dotTableExtra, 7);  // cSmbEx

  // The unchanged key still gets the TEXT row, which shows that colour jobs follow their own
  // document type.
  ASSERT_EQ(Select(t, BaseKey(), &selection, &status), 11);
}

TEST(IdTable, SmbPairServesBothColourFlags) {
  IdTableBuilder b;
  b.layout.smb = true;
  IdRowSpec s;
  // BASE is the default type as well as the one the key names, so colour and monochrome both
  // arrive at this row.
  s.docType = "BASE";
  s.smbA = 230;
  s.smbB = 231;
  s.upper = 10, s.lower = 20, s.left = 30, s.right = 40;
  s.cSmbEx = 7;
  s.mSmbEx = 8;
  b.Add(s);
  for (int32_t colour : {0, 1}) {
    SCOPED_TRACE(colour);
    IdMatchKey key = BaseKey();
    key.docTypeIndex = 2;
    key.colour = colour;
    IdSelection selection{};
    int32_t status = -7;
    ASSERT_EQ(Select(b.Text(), key, &selection, &status), 11);
    // With the pair present both indices are returned whatever the colour flag is. The extra value
    // is still chosen by it: 7 for colour, 8 for monochrome.
    EXPECT_EQ(selection.dotTableIndex, 230);
    EXPECT_EQ(selection.dotTableIndex2, 231);
    EXPECT_EQ(selection.dotTableExtra, colour ? 7 : 8);
    EXPECT_EQ(selection.upper, 10);
    EXPECT_EQ(selection.lower, 20);
    EXPECT_EQ(selection.left, 30);
    EXPECT_EQ(selection.right, 40);
  }
}

TEST(IdTable, RowFieldsInOrderWithEveryGroup) {
  IdTableBuilder b;
  // Every optional group but the SMB one, in the order source profile, SMB, ubec, ink set. This is
  // why upper is -1 further down.
  b.layout = {true, false, true, true};
  IdRowSpec s;
  s.srcProf = 50;
  s.ink = 915;
  s.smbA = 215;
  s.smbB = 315;
  // Four neighbouring columns get four different numbers, so a shift by one column cannot go
  // unnoticed.
  s.ubecDither = 701, s.ubecExtbl = 702, s.ubecVinfo = 698, s.ubecTmp = 3;
  s.htId = "0";  // 0 stands for none
  s.inkSet = "12";
  s.micro = "size07";
  b.Add(s);
  IdSelection selection{};
  int32_t status = -7;
  ASSERT_EQ(Select(b.Text(), BaseKey(), &selection, &status), 11);
  EXPECT_EQ(selection.srcProfId, 50);
  EXPECT_EQ(selection.inkId, 915);
  EXPECT_EQ(selection.clutId, -1);
  EXPECT_EQ(selection.ecnvId, -1);
  EXPECT_EQ(selection.csmatId, -1);
  EXPECT_EQ(selection.dotTableIndex, 215);
  EXPECT_EQ(selection.ubecDither, 701);
  EXPECT_EQ(selection.ubecExtbl, 702);
  EXPECT_EQ(selection.ubecVinfo, 698);
  EXPECT_EQ(selection.ubecTmp, 3);
  // The row holds 0, and the selection reports it as -1.
  EXPECT_EQ(selection.htId, -1);
  EXPECT_EQ(selection.upper, -1);
  EXPECT_STREQ(selection.inkSet, "12");
  EXPECT_STREQ(selection.micro, "size07");
}

TEST(IdTable, NameResolution) {
  struct Case {
    const char* name;
    std::string halftones, media;
    IdRowSpec row;
    IdMatchKey key;
  };
  IdRowSpec glossy;
  glossy.media = "GLOSSY";
  IdRowSpec photo;
  photo.media = "PHOTO";
  // Neither name is in its list, so both count as 0. For the halftone that is also the position of
  // DITHER, so an unknown name matches a key that asks for the first one.
  IdRowSpec unknown;
  unknown.halftone = "OTHER";
  unknown.media = "NOWHERE";
  // A media number is the base plus the position in the list. GLOSSY is fourth, so 100 + 3 = 103;
  // without a base PHOTO is 1; with base -5 it is -5 + 1 = -4. Of two equal names the later
  // position counts, so DITHER becomes 2.
  const Case cases[] = {
      {"media base across an @ continuation",
       "DITHER",
       "100\tPLAIN\tPHOTO@\r\n\tMATTE\tGLOSSY",
       glossy,
       {0, 0, 103, 0, 720, 720, 2, 1}},
      {"media list without a base", "DITHER", "PLAIN\tPHOTO", photo, {0, 0, 1, 0, 720, 720, 2, 1}},
      {"negative media base", "DITHER", "-5\tPLAIN\tPHOTO", photo, {0, 0, -4, 0, 720, 720, 2, 1}},
      {"duplicate name: the later position",
       "DITHER\tERRDIF\tDITHER",
       "100\tPLAIN",
       IdRowSpec{},
       {2, 0, 100, 0, 720, 720, 2, 1}},
      {"names in no list take part as 0",
       "DITHER",
       "100\tPLAIN",
       unknown,
       {0, 0, 0, 0, 720, 720, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdTableBuilder b;
    // The lists are set for each case before the row is added, and the key is written against
    // exactly these lists.
    b.halftones = c.halftones;
    b.media = c.media;
    b.Add(c.row);
    IdSelection selection{};
    int32_t status = -7;
    EXPECT_EQ(Select(b.Text(), c.key, &selection, &status), 11);
    EXPECT_EQ(status, HT_OK);
  }
}

TEST(IdTable, DeliveredLikeTable) {
  const std::string text = testing::DeliveredLikeIdTable();
  // The store belongs to the test, so the parse must give back any block it takes for itself. The
  // live count around the call checks this.
  auto store = std::make_unique<IdRowStore>();
  int32_t status = -7;
  int64_t live = HtLiveBlocks();
  ASSERT_EQ(IdTableParse(Bytes(text), store.get(), &status), testing::kDeliveredRows);
  EXPECT_EQ(HtLiveBlocks(), live);
  EXPECT_EQ(status, HT_OK);
  const IdNameLists& lists = store->lists;
  EXPECT_EQ(lists.version, 521);
  EXPECT_EQ(lists.halftoneCount, 4);
  EXPECT_EQ(lists.mediaBase, 100);
  EXPECT_EQ(lists.mediaCount, 90);
  EXPECT_EQ(lists.docTypeCount, 9);
  EXPECT_EQ(lists.defaultDocType, 4);
  EXPECT_STREQ(lists.docTypeNames[4], "BASE");

  // The header has 49 columns and none of ink_set, SMB-ID, upper.
  size_t headerAt = text.find("CMM-ID");
  // Cuts the header line out of the text, from its first column name up to the carriage return.
  std::string header = text.substr(headerAt, text.find('\r', headerAt) - headerAt);
  // Columns are counted from 0, so the last of 49 is column 48.
  EXPECT_EQ(ColumnOf(Bytes(header), "RSV18"), testing::kDeliveredColumns - 1);
  for (const char* key : {"ink_set", "SMB-ID", "SMB_ID", "upper"}) {
    EXPECT_EQ(ColumnOf(Bytes(header), key), -1) << key;
  }

  // Checks each row twice: as the parser stored it, and through a full selection with a key made
  // from the expected values.
  for (int32_t r = 0; r < testing::kDeliveredRows; ++r) {
    SCOPED_TRACE(r);
    testing::DeliveredRow d = testing::DeliveredRowOf(r);
    const IdTableRow& row = store->rows[r];
    EXPECT_EQ(row.mediaNumber, d.mediaNumber);
    EXPECT_EQ(row.docTypeIndex, 4);
    // For monochrome the key asks for type 0 on purpose. The default type 4 takes its place, so
    // both passes must find the same row.
    for (int32_t colour : {1, 0}) {
      IdMatchKey key{d.halftoneIndex, colour ? 4 : 0, d.mediaNumber, 0,
                     d.hRes,          d.vRes,         d.outBit,      colour};
      IdSelection s{};
      ASSERT_EQ(Select(text, key, &s, &status), d.cmmId);
      EXPECT_EQ(s.inkId, d.inkId);
      // Only the colour column is filled in this table, so a monochrome job gets -1.
      EXPECT_EQ(s.dotTableIndex, colour ? d.cSmbId : -1);
      EXPECT_EQ(s.dotTableIndex2, -1);
      EXPECT_EQ(s.ubecDither, d.ubecDither);
      EXPECT_EQ(s.ubecExtbl, -1);
      EXPECT_EQ(s.ubecVinfo, d.ubecVinfo);
      EXPECT_EQ(s.htId, 200);
      EXPECT_EQ(s.srcProfId, -1);
      EXPECT_EQ(s.clutId, -1);
      EXPECT_EQ(s.upper, -1);
      EXPECT_STREQ(s.inkSet, "");
      EXPECT_EQ(s.micro, d.micro);
      EXPECT_EQ(s.version, 521);
    }
  }
  // The 90th media name is number 189; the last four rows use it.
  EXPECT_EQ(testing::DeliveredRowOf(15).mediaNumber, 189);
  EXPECT_EQ(store->rows[15].mediaNumber, 189);
}

TEST(IdTable, NullArguments) {
  IdSelection selection{};
  int32_t status = -7;
  EXPECT_EQ(IdTableSelect(BaseKey(), {}, &selection, &status), 0);
  EXPECT_EQ(status, HT_ERR_PARAM);
  const std::string text = BaseTable().Text();
  // Set back because the call before has already left HT_ERR_PARAM here, which would hide a status
  // that is not written.
  status = -7;
  EXPECT_EQ(IdTableSelect(BaseKey(), Bytes(text), nullptr, &status), 0);
  EXPECT_EQ(status, HT_ERR_PARAM);
}

TEST(IdTable, AllocationFaultsLeaveNothingBehind) {
  const std::string text = testing::DeliveredLikeIdTable();
  testing::DeliveredRow d = testing::DeliveredRowOf(3);
  // Document type 4 is BASE, the type that all rows of this table carry.
  IdMatchKey key{d.halftoneIndex, 4, d.mediaNumber, 0, d.hRes, d.vRes, d.outBit, 1};
  int32_t faulted = 0;
  testing::SweepFaults(
      [&] {
        // A new selection and status for each run, so nothing carries over from a run that failed.
        IdSelection s{};
        int32_t status = -7;
        int32_t result = IdTableSelect(key, Bytes(text), &s, &status);
        // A run either succeeds with the full result or returns 0 with an error status; there is
        // no result to use in between.
        if (status == HT_OK) {
          EXPECT_EQ(result, d.cmmId);
        } else {
          EXPECT_EQ(result, 0);
          ++faulted;
        }
        return status;
      },
      [] {});
  // Another allocation or lock on the selection path raises this count, so the number has to
  // follow such a change.
  EXPECT_EQ(faulted, 4);  // the row store and the reader's scratch area, alloc and lock
}

TEST(IdTable, RefusedUnlockIsReported) {
  const std::string text = BaseTable().Text();
  // n picks which unlock is refused, counted from the moment the fault is armed. Swapping the
  // order of release would change which block each pass stands for.
  for (uint32_t n : {1u, 2u}) {  // the scratch area, then the row store
    SCOPED_TRACE(n);
    // Clears earlier counts and faults so that n starts from this call.
    HtFaultReset();
    HtFaultArm(HtFaultOp::kUnlock, n);
    IdSelection s{};
    int32_t status = -7;
    // The row matches, yet a refused unlock turns the result into 0. The call goes through Select,
    // so both blocks must still be freed.
    EXPECT_EQ(Select(text, BaseKey(), &s, &status), 0);
    EXPECT_EQ(status, HT_ERR_UNLOCK);
    HtFaultReset();
  }
}

}  // namespace
}  // namespace dotgen
