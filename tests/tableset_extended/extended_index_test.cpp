// The extended set's index reader: format line, header keys, name lists, row
// matching and the limits of lines and texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "idtable/id_text.h"
#include "support/extended_fixtures.h"
#include "tableset_extended/extended_readers.h"

namespace dotgen {
namespace {

using testing::IndexText;
using testing::Tabbed;

// A set that asks for SCREEN, EXTEND, PhotoGlossy (101), subType 0, 720 x 720, 2 bits.
std::unique_ptr<ExtendedTableSet> WantingSet() {
  // Halftone, media and document type are asked for by their position in the text's name lists:
  // media 101 is the second name after the list's base of 100, and halftone 3 is the fourth name.
  // Most cases below keep these wants and change the text instead.
  auto set = std::make_unique<ExtendedTableSet>();
  set->wantDocType = 7;
  set->wantMedia = 101;
  set->wantSubType = 0;
  set->engineCopy.halftoneMethod = 3;
  set->engineCopy.hRes = 720;
  set->engineCopy.vRes = 720;
  set->engineCopy.bitsPerDot = 2;
  return set;
}

// The span carries the string's length and not its terminator, so a '\0' that a test puts inside
// the text reaches the reader as an ordinary byte of the input.
int32_t Read(const std::string& text, ExtendedTableSet* set) {
  return readIndex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), set);
}

// One change to the default text or to the wants, with the status it must give. The edit gets both
// because a list position and the number asked for often have to move together.
struct IndexCase {
  const char* name;
  std::function<void(IndexText&, ExtendedTableSet&)> edit;
  int32_t status;
  std::function<void(const ExtendedTableSet&)> check;  // on success
};

// Distinct names x0, x1 and so on that equal none of the header keys, so a case can overwrite
// single columns and know that the rest are ignored.
std::vector<std::string> Filler(size_t n) {
  std::vector<std::string> v;
  for (size_t i = 0; i < n; ++i) v.push_back("x" + std::to_string(i));
  return v;
}

// Each entry starts from the default text, whose one data row matches the wants of WantingSet, so
// the outcome follows from the edit alone. A null check means that only the status is tested.
const IndexCase kIndexCases[] = {
    {"format number on the second logical line, marker line skipped",
     [](IndexText&, ExtendedTableSet&) {}, HT_OK,
     [](const ExtendedTableSet& s) {
       // The unedited text. The three indices that the hand-over block needs are expected twice,
       // once in the set's own fields and once in its tables.
       EXPECT_EQ(s.version, 521);
       EXPECT_EQ(s.cmmIndex, 41);
       EXPECT_EQ(s.inkIdIndex, 931);
       EXPECT_EQ(s.smbIndex, 231);
       EXPECT_EQ(s.ditherIndex, 714);
       EXPECT_EQ(s.vinfoIndex, 697);
       EXPECT_STREQ(s.microName, "size17");
       EXPECT_STREQ(s.inkSetName, "");
       EXPECT_EQ(s.tables.smbIndex, 231);
       EXPECT_EQ(s.tables.ditherIndex, 714);
       EXPECT_EQ(s.tables.vinfoIndex, 697);
     }},
    {"format number 499 refused", [](IndexText& t, ExtendedTableSet&) { t.format = "//499"; },
     HT_ERR_MODE, nullptr},
    {"format number 500 accepted, text after a blank ignored",
     [](IndexText& t, ExtendedTableSet&) { t.format = "//500 rev 3"; }, HT_OK,
     [](const ExtendedTableSet& s) { EXPECT_EQ(s.version, 500); }},
    {"media list with a base: the first name is 100",
     [](IndexText& t, ExtendedTableSet& s) {
       // Row and want change together: PlainPaper is the first name after the base, so it gets 100
       // + 0, and the row matches only a set that asks for 100.
       t.rows = {IndexText::Row({{6, "PlainPaper"}})};
       s.wantMedia = 100;
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.row.mediaNumber, 100); }},
    {"media list numbers on across an @ continuation",
     [](IndexText& t, ExtendedTableSet& s) {
       // The base is counted once and the continued line carries on from it: A is 100, B 101, C
       // 102 and D 103. The base itself is not a name, so the count is 4.
       t.media = "100\tA\tB@\r\nC\tD";
       t.rows = {IndexText::Row({{6, "D"}})};
       s.wantMedia = 103;
     },
     HT_OK,
     [](const ExtendedTableSet& s) {
       EXPECT_EQ(s.row.mediaCount, 4);
       EXPECT_STREQ(s.row.mediaNames[3], "D");
     }},
    {"media list without a base starts at 0",
     [](IndexText& t, ExtendedTableSet& s) {
       // The first token is not a number here, so it is already a name: PlainPaper is 0 and
       // PhotoGlossy 1.
       t.media = "PlainPaper\tPhotoGlossy";
       s.wantMedia = 1;
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.row.mediaBase, 0); }},
    {"SMB-ID before cSMB-ID: the later column",
     [](IndexText& t, ExtendedTableSet&) {
       // Column 2 loses its key, and the two names go to the appended columns 13 and 14, which
       // hold 111 and 222. Both names fill the same index, so whichever column stands further
       // right wins, whatever its name.
       t.header.push_back("SMB-ID");
       t.header[2] = "x";
       t.header.push_back("cSMB-ID");
       t.rows = {IndexText::Row() + "\t111\t222"};
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.smbIndex, 222); }},
    {"cSMB-ID before SMB-ID: the later column",
     [](IndexText& t, ExtendedTableSet&) {
       // Column 2 still holds 231 under cSMB-ID. The appended column 13 overwrites it with 555.
       t.header.push_back("SMB-ID");
       t.rows = {IndexText::Row() + "\t555"};
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.smbIndex, 555); }},
    {"a matching row with CMM-ID -1 is passed over, a later one with 12 taken",
     [](IndexText& t, ExtendedTableSet&) {
       // Only a CMM-ID above zero is taken: -1 and 0 are both passed over although every compared
       // column matches. Reading stops at 12, so 13 is not reached, and INK-ID 902 shows that
       // nothing of the first row's 901 is kept.
       t.rows = {IndexText::Row({{0, "-1"}, {1, "901"}}), IndexText::Row({{0, "0"}}),
                 IndexText::Row({{0, "12"}, {1, "902"}}), IndexText::Row({{0, "13"}})};
     },
     HT_OK,
     [](const ExtendedTableSet& s) {
       EXPECT_EQ(s.cmmIndex, 12);
       EXPECT_EQ(s.inkIdIndex, 902);
     }},
    {"rows that differ in one compared column are passed over",
     [](IndexText& t, ExtendedTableSet&) {
       // Seven rows each break one comparison, and the CMM-ID numbers them, so a wrong result
       // names the column that was not compared. The names used here all stand in their lists,
       // because a missing name would end the reading with an error instead of passing to the next
       // row.
       t.rows = {
           IndexText::Row({{0, "1"}, {5, "ED"}}),         IndexText::Row({{0, "2"}, {9, "BASE"}}),
           IndexText::Row({{0, "3"}, {6, "PlainPaper"}}), IndexText::Row({{0, "4"}, {10, "1"}}),
           IndexText::Row({{0, "5"}, {7, "1440"}}),       IndexText::Row({{0, "6"}, {8, "1440"}}),
           IndexText::Row({{0, "7"}, {11, "1"}}),         IndexText::Row({{0, "8"}})};
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.cmmIndex, 8); }},
    {"every row of another document type: no match",
     [](IndexText& t, ExtendedTableSet&) {
       // BASE is a known document type, so both rows are read and passed over, and the refusal
       // comes from running out of rows.
       t.rows = {IndexText::Row({{9, "BASE"}}), IndexText::Row({{9, "BASE"}, {7, "1440"}})};
     },
     HT_ERR_MODE, nullptr},
    {"ink_set in column 22 after OUT_BIT in 20 refused",
     [](IndexText& t, ExtendedTableSet&) {
       t.header = Filler(23);
       t.header[20] = "OUT_BIT";
       t.header[22] = "ink_set";
     },
     HT_ERR_MODE, nullptr},
    {"ink_set in column 22 after OUT_BIT in 21 accepted",
     [](IndexText& t, ExtendedTableSet& s) {
       // Here ink_set stands directly after OUT_BIT. The seven other keys sit in columns 0 to 6,
       // in another order than the default header, so the reader has to find them by name. The
       // filler columns and their values are ignored.
       std::vector<std::string> h = Filler(23);
       std::vector<std::string> r = Filler(23);
       const char* keys[] = {"CMM-ID", "Halftone", "media", "H-RES", "V-RES", "DocType", "subType"};
       const char* values[] = {"41", "SCREEN", "PhotoGlossy", "720", "720", "EXTEND", "0"};
       for (size_t i = 0; i < 7; ++i) {
         h[i] = keys[i];
         r[i] = values[i];
       }
       h[21] = "OUT_BIT";
       r[21] = "2";
       h[22] = "ink_set";
       r[22] = "inks-ten";
       t.header = h;
       t.rows = {Tabbed(r)};
       s.engineCopy.bitsPerDot = 2;
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_STREQ(s.inkSetName, "inks-ten"); }},
    {"a media name missing from its list before the matching row",
     [](IndexText& t, ExtendedTableSet&) {
       // The first row would fail on its resolution anyway, yet its unknown media name refuses the
       // whole text, and the good second row does not save it.
       t.rows = {IndexText::Row({{6, "NoSuchPaper"}, {7, "1440"}}), IndexText::Row()};
     },
     HT_ERR_MODE, nullptr},
    {"a halftone name missing from its list before the matching row",
     [](IndexText& t, ExtendedTableSet&) {
       // Names are compared with case: "screen" is not the list's SCREEN, so it counts as missing.
       t.rows = {IndexText::Row({{5, "screen"}}), IndexText::Row()};
     },
     HT_ERR_MODE, nullptr},
    {"a missing name after the matching row is never read",
     [](IndexText& t, ExtendedTableSet&) {
       // The first match ends the search, so NOTYPE in the second row is not looked up and cannot
       // cause an error.
       t.rows = {IndexText::Row(), IndexText::Row({{9, "NOTYPE"}})};
     },
     HT_OK, nullptr},
    {"Micro of 15 characters accepted",
     [](IndexText& t, ExtendedTableSet&) {
       // The longest Micro accepted. One more character refuses the text; the name is not cut to
       // fit.
       t.rows = {IndexText::Row({{12, "abcdefghijklmno"}})};
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_STREQ(s.microName, "abcdefghijklmno"); }},
    {"Micro of 16 characters refused",
     [](IndexText& t, ExtendedTableSet&) {
       t.rows = {IndexText::Row({{12, "abcdefghijklmnop"}})};
     },
     HT_ERR_MODE, nullptr},
    {"a short row keeps the previous row's Micro, its numbers start at -1",
     [](IndexText& t, ExtendedTableSet&) {
       // The first row misses on its resolution, but its Micro has already been stored. The second
       // row matches without a Micro token, so nothing overwrites "earlier".
       std::string shortRow = IndexText::Row();
       shortRow.resize(shortRow.rfind('\t'));  // without the Micro token
       t.rows = {IndexText::Row({{7, "1440"}, {12, "earlier"}}), shortRow};
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_STREQ(s.microName, "earlier"); }},
    {"a row without the INK-ID token has INK-ID -1",
     [](IndexText& t, ExtendedTableSet&) {
       // INK-ID moves to the appended column 13, for which only the first row has a token. The
       // second row matches and must give -1, not the 932 read before it: numbers are reset for
       // each row, unlike Micro.
       t.header.push_back("INK-ID");
       t.header[1] = "x";
       t.rows = {IndexText::Row({{7, "1440"}}) + "\t932", IndexText::Row()};
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.inkIdIndex, -1); }},
    {"a name listed twice takes its first position",
     [](IndexText& t, ExtendedTableSet& s) {
       // The lookup stops at the first SCREEN and gives 0, so a set asking for 0 matches. The next
       // case keeps the default want of 3, the second SCREEN's position, and finds no row.
       t.halftones = "SCREEN\tED\tORDERED\tSCREEN";
       s.engineCopy.halftoneMethod = 0;
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.row.halftoneIndex, 0); }},
    {"a name listed twice does not match its later position",
     [](IndexText& t, ExtendedTableSet&) { t.halftones = "SCREEN\tED\tORDERED\tSCREEN"; },
     HT_ERR_MODE, nullptr},
    {"twelve halftone names accepted",
     [](IndexText& t, ExtendedTableSet&) {
       // SCREEN stays in position 3, so the default want still matches and only the length of the
       // list is tested.
       t.halftones = "A\tB\tC\tSCREEN\tE\tF\tG\tH\tI\tJ\tK\tL";
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.row.halftoneCount, 12); }},
    {"a thirteenth halftone name refused",
     [](IndexText& t, ExtendedTableSet&) {
       // SCREEN is still in position 3, but a list that is too long refuses the text even when the
       // name needed comes early.
       t.halftones = "A\tB\tC\tSCREEN\tE\tF\tG\tH\tI\tJ\tK\tL\tM";
     },
     HT_ERR_MODE, nullptr},
    {"a halftone name of 12 characters refused",
     [](IndexText& t, ExtendedTableSet&) { t.halftones = "AUTO\tED\tORDERED\tSCREENSCREEN"; },
     HT_ERR_MODE, nullptr},
    {"a name with a character above 127 refused",
     [](IndexText& t, ExtendedTableSet&) { t.docTypes += "\tD\xC9J\xC0"; }, HT_ERR_MODE, nullptr},
    {"a media name of 49 characters accepted",
     [](IndexText& t, ExtendedTableSet&) { t.media += "\t" + std::string(49, 'm'); }, HT_OK,
     [](const ExtendedTableSet& s) { EXPECT_EQ(s.row.mediaCount, 3); }},
    {"a media name of 50 characters refused",
     [](IndexText& t, ExtendedTableSet&) { t.media += "\t" + std::string(50, 'm'); }, HT_ERR_MODE,
     nullptr},
    {"a data row continued with @ on the next line",
     [](IndexText& t, ExtendedTableSet&) {
       // The tab before the first 720 gives way to "@", a line end and two blanks. Those blanks
       // then have to separate the tokens, or 720 would run on from the media name and the row
       // could not match.
       std::string r = IndexText::Row();
       r.replace(r.find("\t720"), 1, "@\r\n  ");
       t.rows = {r};
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.cmmIndex, 41); }},
    {"@ continues over its own line end only: an empty line after it ends the row",
     [](IndexText& t, ExtendedTableSet&) {
       // Joined over the empty line, row 9's tokens would follow "7 931 231" and land in
       // the wrong columns; ended there, "7 931 231" matches nothing and row 9 is read.
       t.rows = {"7\t931\t231@\r\n\r\n" + IndexText::Row({{0, "9"}})};
     },
     HT_OK, [](const ExtendedTableSet& s) { EXPECT_EQ(s.cmmIndex, 9); }},
    {"@ in a name list continues over its own line end only",
     [](IndexText& t, ExtendedTableSet& s) {
       // The empty line makes B the last media name; "C D" is then the DocType list,
       // in which the rows' EXTEND is missing.
       t.media = "100\tA\tB@\r\n\r\nC\tD";
       // B is the second name after the base, so it is 101 and the media column agrees with the
       // want. The refusal must therefore come from the list that follows.
       t.rows = {IndexText::Row({{6, "B"}})};
       s.wantMedia = 101;
     },
     HT_ERR_MODE, nullptr},
    {"a logical line of 1023 characters accepted",
     [](IndexText& t, ExtendedTableSet&) { t.title = std::string(1023, 'a'); }, HT_OK, nullptr},
    {"a logical line of 1024 characters refused",
     [](IndexText& t, ExtendedTableSet&) { t.title = std::string(1024, 'a'); }, HT_ERR_MODE,
     nullptr},
    {"blank runs collapse before the length is judged",
     [](IndexText& t, ExtendedTableSet&) {
       // The raw line has 1122 characters. With the 100 blanks reduced to one it has 1000 + 1 + 22
       // = 1023, just within the limit.
       t.title = std::string(1000, 'a') + std::string(100, ' ') + std::string(22, 'b');
     },
     HT_OK, nullptr},
    {"a data row joined over @ beyond 1023 characters refused",
     [](IndexText& t, ExtendedTableSet&) {
       // Each physical line is well below the limit, but the two runs of z alone make 1020, and
       // the row in front of them takes the joined line past 1023.
       t.rows = {IndexText::Row() + "\t" + std::string(500, 'z') + "@\r\n" + std::string(520, 'z')};
     },
     HT_ERR_MODE, nullptr},
    {"a data row joined over @ within 1023 characters, extra tokens ignored",
     [](IndexText& t, ExtendedTableSet&) {
       // The runs join into one token of 800 characters in a column after the header's last. It is
       // ignored, and the line stays below the limit.
       t.rows = {IndexText::Row() + "\t" + std::string(400, 'z') + "@\r\n" + std::string(400, 'z')};
     },
     HT_OK, nullptr},
};

class ReadIndexCases : public ::testing::TestWithParam<IndexCase> {};

TEST_P(ReadIndexCases, StatusAndSelection) {
  const IndexCase& c = GetParam();
  SCOPED_TRACE(c.name);
  IndexText text;
  auto set = WantingSet();
  // The edit has to come before Build, which puts the text together from the fields.
  c.edit(text, *set);
  EXPECT_EQ(Read(text.Build(), set.get()), c.status);
  if (c.status == HT_OK && c.check) c.check(*set);
}

// Test names may hold only letters, digits and underscores, so the case's number is used, and its
// description appears through SCOPED_TRACE when it fails.
INSTANTIATE_TEST_SUITE_P(Table, ReadIndexCases, ::testing::ValuesIn(kIndexCases),
                         [](const ::testing::TestParamInfo<IndexCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST(ReadIndex, NumbersReadLikeTheIdTableReader) {
  // A "-" anywhere makes the number negative, as in the ID-table reader.
  IndexText text;
  text.rows = {IndexText::Row({{1, "9-31"}})};
  auto set = WantingSet();
  ASSERT_EQ(Read(text.Build(), set.get()), HT_OK);
  EXPECT_EQ(set->inkIdIndex, -931);
  EXPECT_EQ(set->inkIdIndex, ToNumber("9-31"));
  // The same rule makes a CMM-ID of "4-1" negative, so the row is passed over.
  text.rows = {IndexText::Row({{0, "4-1"}})};
  // "4-1" reads as -41, and a CMM-ID that is not above zero is passed over. It is the only row, so
  // the reading ends without a match.
  EXPECT_EQ(Read(text.Build(), set.get()), HT_ERR_MODE);
}

TEST(ReadIndex, TextWithoutFormatLineRefused) {
  IndexText text;
  // Title, header and a matching row are put together by hand, so the missing "//" line is what
  // the reader meets first as a fault.
  const std::string noFormat =
      text.title + "\r\n" + Tabbed(text.header) + "\r\n" + IndexText::Row() + "\r\n";
  auto set = WantingSet();
  EXPECT_EQ(Read(noFormat, set.get()), HT_ERR_MODE);
  EXPECT_EQ(Read("", set.get()), HT_ERR_MODE);
}

TEST(ReadIndex, TextEndingAtNulOrEndOfFileMarkHasNoMoreRows) {
  IndexText text;
  std::string built = text.Build();
  auto set = WantingSet();
  // The mark goes in directly before the only data row. The row and the lists are still in the
  // buffer behind it, so the refusal shows that the reader stops at the mark and not at the span's
  // end.
  for (char end : {'\0', '\x1A'}) {
    SCOPED_TRACE(static_cast<int>(end));
    std::string cut = built;
    cut.insert(cut.find("41\t931"), 1, end);
    EXPECT_EQ(Read(cut, set.get()), HT_ERR_MODE);
  }
  // The text cut right after the header: no rows and no name lists.
  std::string cut = built.substr(0, built.find("41\t931"));
  EXPECT_EQ(Read(cut, set.get()), HT_ERR_MODE);
}

}  // namespace
}  // namespace dotgen
