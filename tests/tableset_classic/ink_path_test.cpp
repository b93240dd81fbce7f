// Ink path readers on small fixtures: the measurement list, the ink-order table, both
// forms of table 990, ColorCnvApply, the level curves and the rank table.
#include "tableset_classic/ink_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "support/ink_path_tables.h"
#include "support/live_blocks.h"
#include "tableset_classic/classic_table_set.h"

namespace dotgen {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Grades;

// The bytes carry no terminating zero, so a reader has to stop by the length it is given.
Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

// An ink path state over a zeroed table set: 7 measured inks of one record (all 50),
// an 8-plane LUT, ink-set row 15, 720 x 720, micro "size17", ink set "INKA".
struct InkState {
  // The three objects live on the heap because they point at one another and the helpers below
  // return an InkState by value. A move hands over the same objects, so owner, tables and block
  // stay valid.
  std::unique_ptr<ClassicTableSet> set = std::make_unique<ClassicTableSet>();
  std::unique_ptr<ClassicTables> tables = std::make_unique<ClassicTables>();
  std::unique_ptr<InkPathState> state = std::make_unique<InkPathState>();
  // Stands in for the rank table. Moving a vector keeps its storage, so the rankTable pointer set
  // in the constructor survives a move as well.
  Bytes rank;

  // Both counts matter to the readers: cwCount limits ink numbers and the rows of the rank table,
  // and cwRecords limits the row numbers in a mode group.
  explicit InkState(int32_t cwCount = 7, int32_t records = 1) {
    set->block = tables.get();
    set->engine.inkSetRow = 15;
    set->engine.hRes = 720;
    set->engine.vRes = 720;
    std::strcpy(set->selection.micro, "size17");
    std::strcpy(set->selection.inkSet, "INKA");
    tables->planeCount = 8;
    InkPathState& s = *state;
    s.owner = set.get();
    s.tables = tables.get();
    s.inkMode = kInkModeSingle;
    // The character '2' is 50, the same value as the references used in most fixtures.
    std::memset(s.weights, '2', sizeof s.weights);
    // The identity order, which the order reader is expected to leave in place wherever its table
    // says nothing.
    for (int32_t i = 0; i < kMaxMeasureValues; ++i) s.inkOrder[i] = static_cast<uint8_t>(i);
    s.cwId = 7;
    s.cwCount = cwCount;
    s.cwRecords = records;
    std::memset(s.cwValues, 50, sizeof s.cwValues);
    // One identity row of 256 bytes per measured ink. A plane that a test finds unchanged
    // therefore reads back v at position v.
    rank.resize(static_cast<size_t>(cwCount) * 256);
    for (size_t i = 0; i < rank.size(); ++i) rank[i] = static_cast<uint8_t>(i % 256);
    s.rankTable = rank.data();
  }
  InkPathState& operator*() { return *state; }
  InkPathState* operator->() { return state.get(); }
  uint8_t Rank(int32_t row, int32_t v) const { return rank[static_cast<size_t>(row) * 256 + v]; }
};

// A record is "CW:", an id, values up to 127 and the end byte 254; 255 closes the list. Later
// records must repeat the id and the count of the first, since one cwId and one cwCount serve them
// all.
TEST(InkMeasurements, ListRules) {
  struct Case {
    const char* what;
    Bytes list;
    bool valid;
    int32_t count, records;
  } cases[] = {
      {"one record", {'C', 'W', ':', 7, 50, 60, 254, 255}, true, 2, 1},
      {"two records of the same id and count",
       {'C', 'W', ':', 7, 50, 60, 254, 'C', 'W', ':', 7, 1, 2, 254, 255},
       true,
       2,
       2},
      {"a value above 127", {'C', 'W', ':', 7, 128, 254, 255}, false, 0, 0},
      {"another id in record 2",
       {'C', 'W', ':', 7, 1, 254, 'C', 'W', ':', 8, 1, 254, 255},
       false,
       0,
       0},
      {"another count in record 2",
       {'C', 'W', ':', 7, 1, 254, 'C', 'W', ':', 7, 1, 2, 254, 255},
       false,
       0,
       0},
      {"no record", {255}, false, 0, 0},
      {"not CW:", {'C', 'X', ':', 7, 1, 254, 255}, false, 0, 0},
  };
  for (const Case& c : cases) {
    InkState s;
    EXPECT_EQ(InkMeasurementsRead(c.list.data(), s.state.get()), c.valid) << c.what;
    if (c.valid) {
      EXPECT_EQ(s->cwId, 7) << c.what;
      EXPECT_EQ(s->cwCount, c.count) << c.what;
      EXPECT_EQ(s->cwRecords, c.records) << c.what;
      // Both valid lists hold 60 at this place in record 0, so the second record, with a 2 there,
      // must not have overwritten the first.
      EXPECT_EQ(s->cwValues[0][1], 60) << c.what;
    }
  }
  // 21 values, and a fifth record, make the list invalid; so does a missing end within
  // the longest valid list (the reader stops there).
  Bytes many = {'C', 'W', ':', 7};
  // One value more than the 20 a record can hold; each is in range, so the count alone makes it
  // invalid.
  many.insert(many.end(), 21, 1);
  many.insert(many.end(), {254, 255});
  Bytes five;
  for (int r = 0; r < 5; ++r) five.insert(five.end(), {'C', 'W', ':', 7, 1, 254});
  five.push_back(255);
  // The reader gets a bare pointer without a length. The longest valid list takes 4 * (4 + 20 + 1)
  // + 1 = 101 bytes, so these 200 bytes of plain values leave room to see it give up by itself and
  // not run past the vector.
  Bytes endless(200, 1);
  endless[0] = 'C';
  endless[1] = 'W';
  endless[2] = ':';
  InkState s;
  EXPECT_FALSE(InkMeasurementsRead(many.data(), s.state.get()));
  EXPECT_FALSE(InkMeasurementsRead(five.data(), s.state.get()));
  EXPECT_FALSE(InkMeasurementsRead(endless.data(), s.state.get()));
  EXPECT_FALSE(InkMeasurementsRead(nullptr, s.state.get()));
}

// The state has cwId 7 and cwCount 7, so the entry starting with 7 is the one used and its values
// must lie in 0..6. The order list of a case is left empty where the table is refused: nothing is
// promised about the order then.
TEST(InkOrderTable, EntryOfTheMeasurementIdGivesTheOrder) {
  struct Case {
    const char* what;
    Bytes table;
    int32_t expected;
    std::vector<uint8_t> order;  // first 7 entries when read
  } cases[] = {
      {"order 1, 0, 2 ...", {7, 1, 0, 2, 3, 4, 5, 6, 254, 255}, HT_OK, {1, 0, 2, 3, 4, 5, 6}},
      {"other ids are skipped", {3, 6, 5, 254, 7, 2, 1, 0, 254, 255}, HT_OK, {2, 1, 0, 3, 4, 5, 6}},
      {"no entry for the id: the identity stays",
       {3, 6, 5, 254, 255},
       HT_OK,
       {0, 1, 2, 3, 4, 5, 6}},
      {"an entry 7 with 7 values", {7, 1, 0, 7, 254, 255}, HT_ERR_MODE, {}},
      {"a short entry leaves the identity after it",
       {7, 1, 0, 254, 255},
       HT_OK,
       {1, 0, 2, 3, 4, 5, 6}},
      {"an entry cut by the table end", {7, 1, 0}, HT_ERR_MODE, {}},
      {"a list without its end", {3, 1, 254}, HT_ERR_MODE, {}},
      {"an empty table", {}, HT_ERR_MODE, {}},
  };
  for (const Case& c : cases) {
    InkState s;
    EXPECT_EQ(InkOrderRead(s.state.get(), c.table), c.expected) << c.what;
    for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(s->inkOrder[i], c.order[i]) << c.what;
  }
  // 21 bytes in the entry: more than the order holds.
  Bytes longEntry = {7};
  // All 21 values are valid ink numbers, which leaves the length as the cause of the refusal.
  for (int i = 0; i < 21; ++i) longEntry.push_back(static_cast<uint8_t>(i % 7));
  longEntry.insert(longEntry.end(), {254, 255});
  InkState s;
  EXPECT_EQ(InkOrderRead(s.state.get(), longEntry), HT_ERR_MODE);
}

// A small first byte is a number f that picks the constants, with the references starting at byte
// 1. A first byte such as 45 or 70 is already the reference of ink 0 and takes the constants of f
// = 1. Eight planes are read as seven inks and six planes as six, and bytes past the last
// reference are ignored, like the 99 in the first case.
TEST(InkText, ShortFormByItsFirstByte) {
  struct Case {
    const char* what;
    int32_t planes;
    Bytes table;
    int32_t idStep, ncRange, idLowest, rankUpper;
    int32_t inkNum;
    uint8_t ref0, ref6;
  } cases[] = {
      {"first byte 45 is ink 0's reference (f = 1)",
       8,
       {45, 50, 50, 50, 50, 50, 51, 99},
       2,
       3,
       30,
       20,
       7,
       45,
       51},
      {"f = 1 in byte 0, references from byte 1",
       8,
       {1, 44, 50, 50, 50, 50, 50, 52},
       2,
       3,
       30,
       20,
       7,
       44,
       52},
      {"f = 2", 8, {2, 50, 50, 50, 50, 50, 50, 50}, 1, 0, 32, 36, 7, 50, 50},
      {"f = 3", 8, {3, 50, 50, 50, 50, 50, 50, 50}, 1, 0, 25, 50, 7, 50, 50},
      {"f = 9 reads as f = 1", 8, {9, 50, 50, 50, 50, 50, 50, 50}, 2, 3, 30, 20, 7, 50, 50},
      {"six planes grade six inks", 6, {70, 50, 50, 50, 50, 50}, 2, 3, 30, 20, 6, 70, 0},
  };
  for (const Case& c : cases) {
    InkState s;
    s.tables->planeCount = c.planes;
    // Set to another mode first, so that the check for single below shows the reader writing it
    // and not just leaving it alone.
    s->inkMode = kInkModeDual;
    // A value unlike its neighbours, to show that the measured row is copied from record 0.
    s->cwValues[0][3] = 61;
    ASSERT_EQ(InkTextRead(s.state.get(), c.table), HT_OK) << c.what;
    EXPECT_EQ(s->idStep, c.idStep) << c.what;
    EXPECT_EQ(s->ncRange, c.ncRange) << c.what;
    EXPECT_EQ(s->idLowest, c.idLowest) << c.what;
    EXPECT_EQ(s->rankUpper, c.rankUpper) << c.what;
    EXPECT_EQ(s->rankLower, 0) << c.what;
    EXPECT_EQ(s->inkNum, c.inkNum) << c.what;
    EXPECT_EQ(s->reference.inkCount, c.inkNum) << c.what;
    EXPECT_EQ(s->reference.rows[0][0], c.ref0) << c.what;
    // With six planes this entry lies past the last ink and keeps the zero of the fresh state.
    EXPECT_EQ(s->reference.rows[0][6], c.ref6) << c.what;
    // The measured side keeps all seven inks even where six planes limit the references and inkNum
    // to six.
    EXPECT_EQ(s->measured.inkCount, 7) << c.what;
    EXPECT_EQ(s->measured.rowCount, 1) << c.what;
    EXPECT_EQ(s->measured.rows[0][3], 61) << c.what;
    EXPECT_EQ(s->inkMode, kInkModeSingle) << c.what;
  }
  // These tables fail by length or by first byte. The seven-byte one that starts with 1 is long
  // enough for references at byte 0, but f takes that byte and leaves six.
  struct Refusal {
    const char* what;
    Bytes table;
  } refusals[] = {
      {"references cut short", {50, 50, 50}},
      {"f = 1 needs bytes 1 to 7", {1, 50, 50, 50, 50, 50, 50}},
      {"first byte 10 is neither form", {10, 50, 50, 50, 50, 50, 50, 50}},
      {"first byte 71 is neither form", {71, 50, 50, 50, 50, 50, 50, 50}},
      {"zzz without its fourth z", {'z', 'z', 'z', 'y', '<'}},
      {"empty", {}},
  };
  for (const Refusal& r : refusals) {
    InkState s;
    EXPECT_EQ(InkTextRead(s.state.get(), r.table), HT_ERR_MODE) << r.what;
  }
}

// Supplies id_row=1 and a reference row of seven 50s, without which a group naming row 1 would be
// refused. Cases with more rows pass their own ids.
std::string Keywords(const std::string& mode, const std::string& extra = "",
                     const std::string& ids = "<id=0:50-50-50-50-50-50-50>") {
  return testing::KeywordText(mode, extra, "<id_row=1>" + ids);
}

// A keyword text without any default entries must end with the same constants as the short form
// with f = 1: step 2, range 3, lowest 30, limits 0 to 20.
TEST(InkText, KeywordSingleEqualsTheShortForm) {
  InkState shortForm;
  shortForm->cwValues[0][2] = 53;
  ASSERT_EQ(InkTextRead(shortForm.state.get(), Bytes{50, 50, 50, 50, 50, 50, 50}), HT_OK);
  InkState keyword;
  keyword->cwValues[0][2] = 53;
  // Also covers a header that names just some of the columns, a * in place of a resolution, and a
  // row letter joined to its number.
  ASSERT_EQ(InkTextRead(keyword.state.get(),
                        Text(Keywords("<mode> micro h_res mode & size17 * single n1 </mode>"))),
            HT_OK);
  for (InkState* s : {&shortForm, &keyword}) {
    EXPECT_EQ((*s)->inkMode, kInkModeSingle);
    EXPECT_EQ((*s)->inkNum, 7);
    EXPECT_EQ((*s)->measured.inkCount, 7);
    EXPECT_EQ((*s)->measured.rowCount, 1);
    EXPECT_EQ((*s)->reference.rowCount, 1);
    EXPECT_EQ((*s)->idStep, 2);
    EXPECT_EQ((*s)->ncRange, 3);
    EXPECT_EQ((*s)->idLowest, 30);
    EXPECT_EQ((*s)->rankUpper, 20);
    EXPECT_EQ((*s)->rankLower, 0);
  }
  EXPECT_EQ(0, std::memcmp(shortForm->measured.rows[0], keyword->measured.rows[0], 7));
  EXPECT_EQ(0, std::memcmp(shortForm->reference.rows[0], keyword->reference.rows[0], 7));
  EXPECT_EQ(keyword->measured.rows[0][2], 53);
}

// The words before "mode" name the columns that each group after an & has to match, and the first
// match is used even if a later one fits too. The fixture is size17 at 720 x 720, so 360 720 fails
// on its first number. After the mode name, single and smbrate take one row, dual and smbrate2
// take three, and smbrate adds three rates. Row numbers start at 1.
TEST(InkText, ModeSectionChoosesTheFirstMatchingGroup) {
  struct Case {
    const char* what;
    std::string mode;
    int32_t expected;
    int32_t inkMode;
  } cases[] = {
      {"a micro text matching no group ends quietly",
       "<mode> micro mode & size18 single n 1 & size07 dual n 1 n 1 n 1 </mode>", kInkTextNoGroup,
       0},
      {"resolutions pick the second group",
       "<mode> h_res v_res mode & 360 720 dual n 1 n 1 n 1 & 720 720 smbrate2 x 1 x 1 x 1 "
       "& * * single n 1 </mode>",
       HT_OK, kInkModeRate2},
      {"* matches anything", "<mode>micro h_res v_res mode&*  *  * smbrate n 1 100 90 80</mode>",
       HT_OK, kInkModeRate},
      {"a header without names matches the first group", "<mode> mode & dual n1 n1 n1 </mode>",
       HT_OK, kInkModeDual},
      {"an unknown mode name", "<mode> mode & triple n 1 </mode>", HT_ERR_MODE, 0},
      {"an unknown header name", "<mode> dpi mode & * single n 1 </mode>", HT_ERR_MODE, 0},
      {"a row letter outside n a m f x", "<mode> mode & single q 1 </mode>", HT_ERR_MODE, 0},
      {"f rows only with smbrate2", "<mode> mode & single f 1 </mode>", HT_ERR_MODE, 0},
      {"x rows only with smbrate2", "<mode> mode & dual x 1 x 1 x 1 </mode>", HT_ERR_MODE, 0},
      {"q of 0", "<mode> mode & single n 0 </mode>", HT_ERR_MODE, 0},
      {"q above cwRecords", "<mode> mode & single n 2 </mode>", HT_ERR_MODE, 0},
      {"smbrate without its rates", "<mode> mode & smbrate n 1 100 </mode>", HT_ERR_MODE, 0},
      {"a section without its end", "<mode> mode & single n 1 ", HT_ERR_MODE, 0},
      {"a header value that is not a number", "<mode> h_res mode & abc single n 1 </mode>",
       HT_ERR_MODE, 0},
  };
  for (const Case& c : cases) {
    InkState s;
    EXPECT_EQ(InkTextRead(s.state.get(), Text(Keywords(c.mode))), c.expected) << c.what;
    // The mode of the other cases is a filler and isn't compared.
    if (c.expected == HT_OK) {
      EXPECT_EQ(s->inkMode, c.inkMode) << c.what;
    }
  }
  // id_row defaults to 0: without it no row number q is allowed.
  InkState s;
  // The row number 1 is within cwRecords here, so the refusal comes from id_row alone.
  const std::string text = "zzzz<ic_data><id=0:50-50><mode> mode & single n 1 </mode></ic_data>";
  EXPECT_EQ(InkTextRead(s.state.get(), Text(text)), HT_ERR_MODE);
}

// Row numbers in the text start at 1 while records, id rows, weights and fid values are stored
// from 0. So "m 2" reads record 1 and id row 1, and "f 2" reads weight 1 and fid 1.
TEST(InkText, RowLettersAndRates) {
  // Two records of three inks; id rows 0 and 1.
  InkState s(3, 2);
  const uint8_t record0[3] = {40, 44, 48}, record1[3] = {60, 70, 80};
  std::memcpy(s->cwValues[0], record0, 3);
  std::memcpy(s->cwValues[1], record1, 3);
  // Different from the other weights, which are 50, so that "f 2" can be seen to take index 1.
  s->weights[1] = 47;
  const std::string ids = "<id_row=2><id = 0 : 10-20-30><id=1:60-70-80><fid=1:44>";
  ASSERT_EQ(InkTextRead(s.state.get(),
                        Text(Keywords("<mode> mode & smbrate2 a1 m 2 f 2 </mode>", "", ids))),
            HT_OK);
  EXPECT_EQ(s->inkMode, kInkModeRate2);
  EXPECT_EQ(s->measured.rowCount, 3);
  EXPECT_EQ(s->inkNum, 3);
  // For each row the measured values come first and the references second. Worked through for "m"
  // and 60: (60 - 20 + 50) * 120 = 10800, plus 50 and divided by 100 gives 108, less 50 is 58. The
  // middle value 70 sits at the mean and comes back as 70.
  const uint8_t expected[3][2][3] = {
      // "a": mean made 50: 40 44 48 gain (150 + 1 - 132) / 3 = 6; 10 20 30 gain 30.
      {{46, 50, 54}, {40, 50, 60}},
      // "m": m = (210 - 150) / 3 = 20: ((t - 20 + 50) * 120 + 50) / 100 - 50.
      {{58, 70, 82}, {58, 70, 82}},
      // "f": weights byte 1 and fid value 1.
      {{47, 47, 47}, {44, 44, 44}},
  };
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(s->measured.rows[k][i], expected[k][0][i]) << k << " " << i;
      EXPECT_EQ(s->reference.rows[k][i], expected[k][1][i]) << k << " " << i;
    }
  }
  // smbrate2 lists no rates in the text, so all three stay at 100, which weighs the sizes equally.
  for (int32_t rate : s->rates) EXPECT_EQ(rate, 100);

  // "m" below the mean: 10 20 30 gives m = -30 and 13 20 27. "smbrate" copies row 0.
  InkState r(3, 1);
  // The bytes are 10, 20 and 30. With m = -30 the factor is 70 in place of 120: (10 + 30 + 50) *
  // 70 = 6300, plus 50 and divided by 100 gives 63, less 50 is 13.
  std::memcpy(r->cwValues[0], "\x0a\x14\x1e", 3);
  ASSERT_EQ(InkTextRead(r.state.get(), Text(Keywords("<mode> mode & smbrate m1 100 90 80 </mode>",
                                                     "", "<id=0:50-50-50>"))),
            HT_OK);
  EXPECT_EQ(r->inkMode, kInkModeRate);
  // The count stays at 1 although rows 1 and 2 are filled with copies; the rate curves use a row
  // for each dot size whatever the count says.
  EXPECT_EQ(r->measured.rowCount, 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r->measured.rows[k][0], 13);
    EXPECT_EQ(r->measured.rows[k][1], 20);
    EXPECT_EQ(r->measured.rows[k][2], 27);
    EXPECT_EQ(r->reference.rows[k][2], 50);
  }
  EXPECT_EQ(r->rates[0], 100);
  EXPECT_EQ(r->rates[1], 90);
  EXPECT_EQ(r->rates[2], 80);
}

// Each text has one thing wrong and is refused as a whole. The limits are tested one step outside:
// 2147483648 as a number, 256 as an id value, 20 as a color_cnv ink. Eleven digits are refused
// even though their value is just 1, so the digits are counted as well as the value.
TEST(InkText, KeywordTextRefusals) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"not ic_data", "zzzz<ic_dat><mode> mode & single n 1 </mode></ic_dat>"},
      {"an unknown entry", "zzzz<ic_data><colour=1></ic_data>"},
      {"another version", "zzzz<ic_data><version=\"10_1\"></ic_data>"},
      {"a version without quotes", "zzzz<ic_data><version=10_0></ic_data>"},
      {"a number above 2^31 - 1", "zzzz<ic_data><id_row=2147483648></ic_data>"},
      {"eleven digits", "zzzz<ic_data><id_row=00000000001></ic_data>"},
      {"an id value above 255", "zzzz<ic_data><id=0:50-256></ic_data>"},
      {"an id row of 4", "zzzz<ic_data><id=4:50></ic_data>"},
      {"a fid of 5", "zzzz<ic_data><fid=5:1></ic_data>"},
      {"an entry without its end", "zzzz<ic_data><id_row=1 <ink_num=7></ic_data>"},
      {"no end of the content", "zzzz<ic_data><id_row=1>"},
      {"a closing name other than ic_data", "zzzz<ic_data></mode>"},
      {"a comment without its end", "zzzz<ic_data><! comment"},
      {"a name of 41 letters", "zzzz<" + std::string(41, 'a') + ">"},
      {"a color_cnv ink of 20", "zzzz<ic_data><color_cnv=15:::0:20></ic_data>"},
      {"a color_cnv without its ::", "zzzz<ic_data><color_cnv=15:0:1></ic_data>"},
      {"two applying color_cnv", "zzzz<ic_data><color_cnv=15:::0><color_cnv=15:INKA::1></ic_data>"},
  };
  for (const Case& c : cases) {
    InkState s;
    EXPECT_EQ(InkTextRead(s.state.get(), Text(c.text)), HT_ERR_MODE) << c.what;
  }
  // 21 id values, one past the row.
  std::string ids = "zzzz<ic_data><id=0:1";
  // With the 1 already in the text, these twenty make 21 values for a row that holds 20.
  for (int i = 0; i < 20; ++i) ids += "-1";
  InkState s;
  EXPECT_EQ(InkTextRead(s.state.get(), Text(ids + "></ic_data>")), HT_ERR_MODE);
  // The largest number, comments and blanks anywhere are accepted.
  InkState t;
  // Blanks may stand before the first tag, inside the tags and around the equals sign, and text
  // after the closing tag is ignored.
  EXPECT_EQ(InkTextRead(t.state.get(), Text("zzzz <ic_data>\t<! a comment ><default_id_step ="
                                            " 2147483647 > </ ic_data > trailing")),
            HT_OK);
  EXPECT_EQ(t->idStep, 2147483647);
}

// An entry is an ink-set row, an optional ink-set name and, after the double colon, the pairs. It
// applies if the row is 15 and the name is INKA or empty. A second entry that doesn't apply must
// neither overwrite the stored pairs nor count as a duplicate, unlike two that both apply.
TEST(InkText, ColorCnvAppliesOnlyToItsInkSet) {
  struct Case {
    const char* what;
    std::string entries;
    bool seen;
  } cases[] = {
      {"row and name match", "<color_cnv=15:INKA::2:0,1>", true},
      {"row matches, no name", "<color_cnv=15:::2 : 0 , 1>", true},
      {"another row", "<color_cnv=14:::2:0,1>", false},
      {"another ink set", "<color_cnv=15:INKB::2:0,1>", false},
      {"a second entry that does not apply", "<color_cnv=15:::2:0,1><color_cnv=3:::1>", true},
  };
  for (const Case& c : cases) {
    InkState s;
    ASSERT_EQ(InkTextRead(s.state.get(), Text("zzzz<ic_data>" + c.entries + "</ic_data>")), HT_OK)
        << c.what;
    EXPECT_EQ(s->colorCnvSeen, c.seen ? 1 : 0) << c.what;
    if (c.seen) {
      EXPECT_EQ(s->cnvPairs[0][0], 2) << c.what;
      // A lone ink is stored with 255 as its partner, which ColorCnvApply takes as a plain copy.
      EXPECT_EQ(s->cnvPairs[0][1], 255) << c.what;
      EXPECT_EQ(s->cnvPairs[1][0], 0) << c.what;
      EXPECT_EQ(s->cnvPairs[1][1], 1) << c.what;
      // The first pair beginning with 255 marks the end of the list.
      EXPECT_EQ(s->cnvPairs[2][0], 255) << c.what;
    }
  }
}

// The new rows must be worked out from a copy of the old ones. If row 0 were changed in place, ink
// 0 would already be 30 when ink 1 is averaged, giving (30 + 21) / 2 = 25 in place of (10 + 21) /
// 2 = 15.
TEST(ColorCnv, CopiesAndAveragesFromTheOldRows) {
  InkState s(4);
  // A swapped order beforehand shows that the conversion puts the identity back: after it the rows
  // count new inks, and the old order no longer fits them.
  s->inkOrder[0] = 3;
  s->inkOrder[3] = 0;
  s->measured.rowCount = 3;
  // Different row counts for the two sides, so each must be converted by its own count.
  s->reference.rowCount = 1;
  const uint8_t m[3][4] = {{10, 21, 30, 40}, {1, 2, 3, 4}, {5, 6, 7, 9}};
  std::memcpy(s->measured.rows, m, sizeof m[0]);
  for (int k = 0; k < 3; ++k) std::memcpy(s->measured.rows[k], m[k], 4);
  std::memcpy(s->reference.rows[0], "\x32\x34\x36\x38", 4);
  std::memset(s->reference.rows[1], 99, 4);  // past the reference's row count
  std::memset(s->cnvPairs, 255, sizeof s->cnvPairs);
  const uint8_t pairs[3][2] = {{2, 255}, {0, 1}, {3, 0}};
  std::memcpy(s->cnvPairs, pairs, sizeof pairs);
  ASSERT_TRUE(ColorCnvApply(s.state.get()));
  EXPECT_EQ(s->measured.inkCount, 3);
  EXPECT_EQ(s->inkNum, 3);
  EXPECT_EQ(s->reference.inkCount, 3);
  // Ink 0 copies old ink 2, ink 1 averages old 0 and 1 down, ink 2 averages old 3 and 0.
  const uint8_t expected[3][3] = {{30, 15, 25}, {3, 1, 2}, {7, 5, 7}};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->measured.rows[k][i], expected[k][i]) << k << i;
  }
  EXPECT_EQ(s->reference.rows[0][0], 54);
  EXPECT_EQ(s->reference.rows[0][1], 51);
  EXPECT_EQ(s->reference.rows[0][2], 53);
  // Row 1 lies past the single reference row, so its marker has to be untouched.
  EXPECT_EQ(s->reference.rows[1][0], 99);
  for (int i = 0; i < kMaxMeasureValues; ++i) EXPECT_EQ(s->inkOrder[i], i);

  // The table also holds accepted cases. An empty list is valid and gives 0 inks, as does a list
  // whose first pair starts with 255, whatever follows it. The last case uses valid ink numbers
  // throughout and fails because five results don't fit the four rows of the rank table.
  struct Refusal {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    bool ok;
    int32_t count;
  } refusals[] = {
      {"no used pair: counts 0", {}, true, 0},
      {"pairs after the first 255 are not used", {{255, 255}, {9, 9}}, true, 0},
      {"a first ink at cwCount", {{4, 255}}, false, 0},
      {"a second ink at cwCount", {{0, 4}}, false, 0},
      {"more inks than the rank table has rows",
       {{0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 1}},
       false,
       0},
  };
  for (const Refusal& r : refusals) {
    InkState t(4);
    t->measured.inkCount = 4;
    t->measured.rowCount = 1;
    std::memset(t->cnvPairs, 255, sizeof t->cnvPairs);
    for (size_t k = 0; k < r.pairs.size(); ++k) {
      t->cnvPairs[k][0] = r.pairs[k].first;
      t->cnvPairs[k][1] = r.pairs[k].second;
    }
    EXPECT_EQ(ColorCnvApply(t.state.get()), r.ok) << r.what;
    if (r.ok) {
      EXPECT_EQ(t->measured.inkCount, r.count) << r.what;
      EXPECT_EQ(t->inkNum, r.count) << r.what;
    }
  }
}

// ---- Level curves ----

void Put(Bytes* b, size_t at, size_t n, uint32_t v) {
  if (b->size() < at + n) b->resize(at + n, 0);
  for (size_t i = 0; i < n; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A version-4 dot table: entries (code, block number), blocks with three sizes whose
// value of size s at stored position j is value(block, s, j).
Bytes DotTableV4(const std::vector<std::pair<uint8_t, int>>& entries, int blocks, int perSize,
                 const std::function<uint32_t(int, int, int)>& value, int widthBits = 16) {
  Bytes b;
  Put(&b, 4, 4, 0xDCF769FB);
  Put(&b, 8, 4, 4);
  Put(&b, 18, 2, static_cast<uint32_t>(perSize));
  Put(&b, 20, 2, static_cast<uint32_t>(widthBits));
  Put(&b, 22, 2, 4);
  Put(&b, 32, 2, static_cast<uint32_t>(blocks));
  Put(&b, 34, 2, static_cast<uint32_t>(entries.size()));
  const size_t first = 48 + 8 * entries.size();
  const size_t blockBytes = 96 + 3 * static_cast<size_t>(perSize) * 2;
  for (int k = 0; k < blocks; ++k) {
    const size_t at = first + k * blockBytes;
    Put(&b, at + 8, 2, 3);
    for (int s = 0; s < 3; ++s) {
      // The size values are 10, 11 and 12 in block 0 and 20, 21 and 22 in block 1. They weigh the
      // dots when the curves are mixed, so the expected means below depend on them.
      Put(&b, at + 32 + 4 * s, 2, static_cast<uint32_t>(10 * (k + 1) + s));
      // All levels of one size stand together here, unlike in the older versions below.
      for (int j = 0; j < perSize; ++j) Put(&b, at + 96 + 2 * (s * perSize + j), 2, value(k, s, j));
    }
  }
  for (size_t e = 0; e < entries.size(); ++e) {
    Put(&b, 48 + 8 * e, 1, entries[e].first);
    // The block offset follows the code byte directly, at an odd address, and counts from the
    // start of the table.
    Put(&b, 49 + 8 * e, 4, static_cast<uint32_t>(first + entries[e].second * blockBytes));
  }
  b.resize(first + blocks * blockBytes);
  // The stored length goes in last, once the buffer has its full size; the reader checks against
  // it.
  Put(&b, 0, 4, static_cast<uint32_t>(b.size()));
  return b;
}

// Versions 0 and 3: one block, the three values of a level together.
Bytes DotTableLevelByLevel(int version, int perSize,
                           const std::function<uint32_t(int, int)>& value) {
  const size_t u = version == 3 ? 2 : 1;
  Bytes b;
  Put(&b, 4, 4, 0xDCF769FB);
  Put(&b, 8, 4, static_cast<uint32_t>(version));
  Put(&b, 16, 2, 3);
  Put(&b, 18, 2, static_cast<uint32_t>(perSize));
  if (version == 3) Put(&b, 20, 2, 16);
  for (int j = 0; j < perSize; ++j) {
    for (int s = 0; s < 3; ++s) Put(&b, 32 + 3 * u * j + u * s, u, value(s, j));
  }
  for (int s = 0; s < 3; ++s)
    Put(&b, 36 + 3 * u * perSize + 2 * s, 2, static_cast<uint32_t>(7 + s));
  Put(&b, 0, 4, static_cast<uint32_t>(b.size()));
  return b;
}

// A dual state whose three measured rows are 10, 20, 30 for ink 0: a level whose
// curve value is 10 has only size-0 dots, 30 only size-2 dots.
InkState DualState() {
  InkState s(1);
  s->inkMode = kInkModeDual;
  s->measured.inkCount = 1;
  s->measured.rowCount = 3;
  s->measured.rows[0][0] = 10;
  s->measured.rows[1][0] = 20;
  s->measured.rows[2][0] = 30;
  return s;
}

TEST(LevelCurves, L512TakesEverySecondLevel) {
  // Even stored positions hold only size-0 dots, odd ones only size-2 dots.
  auto value = [](int, int s, int j) -> uint32_t {
    return (j % 2 == 0) == (s == 0) && s != 1 ? 100 + j : 0;
  };
  // With 512 stored levels, level t reads position 2 * t, which is even, so no 30 may appear. The
  // 256-level table reads position t itself and alternates.
  InkState s = DualState();
  ASSERT_EQ(LevelCurvesRead(s.state.get(), DotTableV4({{1, 0}}, 1, 512, value)), HT_OK);
  for (int t = 0; t < 256; ++t) EXPECT_EQ(s->levelCurves[0][t], 10) << t;
  InkState c = DualState();
  ASSERT_EQ(LevelCurvesRead(c.state.get(), DotTableV4({{1, 0}}, 1, 256, value)), HT_OK);
  // Starts at 1 because level 0 takes row 0 whatever dots are stored there.
  for (int t = 1; t < 256; ++t) EXPECT_EQ(c->levelCurves[0][t], t % 2 == 0 ? 10 : 30) << t;
}

// Each row is weighted by size value times stored cover, and the quotient is cut, not rounded. At
// level 1 this is (10 * 10 + 20 * 11) / (10 + 11) = 320 / 21 = 15, and at level 100 it is 22100 /
// 1110 = 19.
TEST(LevelCurves, DualMixesTheRowsByDotCover) {
  // Level t: size 0 covers 1 and size 1 covers t (size values 10 and 11): level 0
  // keeps m_0 although size 0 has a dot there.
  auto value = [](int, int s, int j) -> uint32_t { return s == 0 ? 1 : s == 1 ? j : 0; };
  InkState s = DualState();
  ASSERT_EQ(LevelCurvesRead(s.state.get(), DotTableV4({{1, 0}}, 1, 256, value)), HT_OK);
  EXPECT_EQ(s->levelCurves[0][0], 10);
  for (int t : {1, 2, 100, 255}) {
    EXPECT_EQ(s->levelCurves[0][t], (10 * 10 + 20 * 11 * t) / (10 + 11 * t)) << t;
  }
  // A level without any dot keeps m_0 too.
  InkState z = DualState();
  ASSERT_EQ(LevelCurvesRead(z.state.get(), DotTableV4({{1, 0}}, 1, 256,
                                                      [](int, int s, int j) {
                                                        // Level 7 is the one level without dots. It would
                                                        // divide by zero if mixed like its neighbours, so it
                                                        // falls back to row 0 while level 8 shows size 2.
                                                        return s == 2 && j != 7 ? 5u : 0u;
                                                      })),
            HT_OK);
  EXPECT_EQ(z->levelCurves[0][7], 10);
  EXPECT_EQ(z->levelCurves[0][8], 30);
}

// The entries are searched in stored order and the code's own value doesn't matter, just whether
// it is 0: code 5 is taken ahead of code 3. If no code is set the search ends on the last entry,
// so that block is used and the table isn't refused.
TEST(LevelCurves, BlockOfTheFirstInkWhoseCodeIsNotZero) {
  // Block k has size-0 dots only (k = 0) or size-2 dots only (k = 1).
  auto value = [](int k, int s, int) -> uint32_t {
    return (k == 0 && s == 0) || (k == 1 && s == 2);
  };
  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, int>> entries;
    uint8_t expected;
  } cases[] = {
      {"code 0 first, then code 3", {{0, 0}, {3, 1}, {4, 0}}, 30},
      {"code 5 first", {{5, 0}, {3, 1}}, 10},
      {"every code 0: the last entry", {{0, 0}, {0, 1}}, 30},
  };
  for (const Case& c : cases) {
    InkState s = DualState();
    ASSERT_EQ(LevelCurvesRead(s.state.get(), DotTableV4(c.entries, 2, 256, value)), HT_OK)
        << c.what;
    EXPECT_EQ(s->levelCurves[0][100], c.expected) << c.what;
  }
}

// Neighbouring levels use different sizes, so a reader that took these values size by size, as in
// version 4, would mix them up and miss both 20 and 30.
TEST(LevelCurves, LevelByLevelVersions) {
  // Size 1 only at even levels, size 2 only at odd ones.
  auto value = [](int s, int j) -> uint32_t {
    return s == 0 ? 0 : s == 1 ? (j % 2 == 0) * 3 : (j % 2) * 3;
  };
  for (int version : {0, 3}) {
    InkState s = DualState();
    ASSERT_EQ(LevelCurvesRead(s.state.get(), DotTableLevelByLevel(version, 256, value)), HT_OK);
    EXPECT_EQ(s->levelCurves[0][2], 20) << version;
    EXPECT_EQ(s->levelCurves[0][3], 30) << version;
    InkState h = DualState();
    ASSERT_EQ(LevelCurvesRead(h.state.get(), DotTableLevelByLevel(version, 512, value)), HT_OK);
    EXPECT_EQ(h->levelCurves[0][3], 20) << version;  // stored level 6
  }
}

// Every case changes one field of a copy of a table that is otherwise accepted, so a refusal
// points to that field.
TEST(LevelCurves, Refusals) {
  auto ones = [](int, int, int) -> uint32_t { return 1; };
  const Bytes good = DotTableV4({{1, 0}}, 1, 256, ones);
  struct Case {
    const char* what;
    std::function<void(Bytes*)> change;
  } cases[] = {
      {"8-bit values", [](Bytes* b) { Put(b, 20, 2, 8); }},
      {"no magic", [](Bytes* b) { (*b)[4] = 0; }},
      {"version 2", [](Bytes* b) { Put(b, 8, 4, 2); }},
      {"version 5", [](Bytes* b) { Put(b, 8, 4, 5); }},
      {"L of 255", [](Bytes* b) { Put(b, 18, 2, 255); }},
      {"exponent 9", [](Bytes* b) { Put(b, 22, 2, 9); }},
      {"scale form 2", [](Bytes* b) { Put(b, 24, 2, 2); }},
      {"no ink entry", [](Bytes* b) { Put(b, 34, 2, 0); }},
      {"a negative block offset", [](Bytes* b) { Put(b, 49, 4, 0x80000000u); }},
      {"a block past the end",
       [](Bytes* b) { Put(b, 49, 4, static_cast<uint32_t>(b->size() - 100)); }},
      {"a stored length shorter than the values", [](Bytes* b) { Put(b, 0, 4, 1000); }},
      {"a stored length below 112", [](Bytes* b) { Put(b, 0, 4, 100); }},
      {"a resource shorter than its stored length", [](Bytes* b) { b->resize(b->size() - 1); }},
  };
  for (const Case& c : cases) {
    Bytes table = good;
    c.change(&table);
    InkState s = DualState();
    EXPECT_EQ(LevelCurvesRead(s.state.get(), table), HT_ERR_MODE) << c.what;
  }
  auto level = [](int, int) -> uint32_t { return 1; };
  struct Old {
    const char* what;
    int version;
    std::function<void(Bytes*)> change;
  } old[] = {
      {"two dot sizes", 0, [](Bytes* b) { Put(b, 16, 2, 2); }},
      {"L of 128", 0, [](Bytes* b) { Put(b, 18, 2, 128); }},
      {"a length below 3 L u + 42", 0, [](Bytes* b) { Put(b, 0, 4, 3 * 256 + 41); }},
      {"version 3 with 8-bit values", 3, [](Bytes* b) { Put(b, 20, 2, 8); }},
      {"version 3 with exponent 5", 3, [](Bytes* b) { Put(b, 22, 2, 5); }},
  };
  for (const Old& c : old) {
    Bytes table = DotTableLevelByLevel(c.version, 256, level);
    c.change(&table);
    InkState s = DualState();
    EXPECT_EQ(LevelCurvesRead(s.state.get(), table), HT_ERR_MODE) << c.what;
  }
  // The single mode makes no level curves.
  InkState single = DualState();
  single->inkMode = kInkModeSingle;
  // The table is the good one, so the mode is what gets refused. The single mode grades by one row
  // per ink and has no use for curves.
  EXPECT_EQ(LevelCurvesRead(single.state.get(), good), HT_ERR_MODE);
}

TEST(LevelCurves, WorkTableFaultsLeakNothing) {
  testing::LiveBlockGuard guard;
  const Bytes table = DotTableV4({{1, 0}}, 1, 256, [](int, int, int) -> uint32_t { return 1; });
  // The state is made anew inside the swept call, so a run stopped by a fault leaves nothing
  // behind for the next.
  testing::SweepFaults(
      [&] {
        InkState s = DualState();
        return LevelCurvesRead(s.state.get(), table);
      },
      [] {});
  // A refused unlock is reported after the curves are made; the block still goes.
  InkState s = DualState();
  HtFaultArm(HtFaultOp::kUnlock, 1);
  EXPECT_EQ(LevelCurvesRead(s.state.get(), table), HT_ERR_UNLOCK);
  // Disarmed before the remaining checks, so that the fault can't reach a later call.
  HtFaultReset();
  // All three sizes have cover 1, so this is the plain weighted mean, 680 / 33 = 20. It shows that
  // the curve was finished although the call reports an error.
  EXPECT_EQ(s->levelCurves[0][1], (10 * 10 + 20 * 11 + 30 * 12) / 33);
  EXPECT_EQ(HtLiveBlocks(), guard.start());
}

// A rate state: two inks, measured rows m_s and references 50, so that delta_s = m_s.
InkState RateState(const uint8_t (&delta)[3][2]) {
  InkState s(2);
  s->inkMode = kInkModeRate2;
  s->inkNum = 2;
  s->measured.inkCount = 2;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 2; ++i) {
      s->measured.rows[k][i] = delta[k][i];
      s->reference.rows[k][i] = 50;
    }
  }
  for (int32_t& r : s->rates) r = 100;
  s->idLowest = 0;
  s->rankLower = 0;
  s->rankUpper = 255;
  return s;
}

// A weighted mean of two equal deltas is that delta for any weights, so the result must be exact
// even when the products are large. Any loss of precision that touched just one side of the
// division would show as 39 or 89.
TEST(RateLevelCurves, EqualDeltaWhereDotsExistAndDeltaZeroWhereNot) {
  // Sizes 1 and 2 share delta (40 and 90); size 0 differs (7 and 9) and has no dots,
  // so it shows only where no size has any.
  const uint8_t delta[3][2] = {{7, 9}, {40, 90}, {40, 90}};
  InkState s = RateState(delta);
  LevelWork work{};
  for (int t = 0; t < 256; ++t) {
    if (t % 3 == 0) continue;  // no dots at all
    work.entry[t][1] = 4080u * t / 255;
    // The largest 16-bit cover next to small ones for size 1, which brings the products to very
    // different magnitudes.
    work.entry[t][2] = 65535;
  }
  const uint32_t w[3] = {40, 90, 155};
  RateLevelCurves(s.state.get(), work, w);
  for (int t = 0; t < 256; ++t) {
    EXPECT_EQ(s->levelCurves[0][t], t % 3 == 0 ? 7 : 40) << t;
    EXPECT_EQ(s->levelCurves[1][t], t % 3 == 0 ? 9 : 90) << t;
  }
}

TEST(RateLevelCurves, RatesWeighAndLimitsHold) {
  // One size at a time carries the dots: the value is delta_s * rate_s / 100, limited
  // to idLowest + rankLower .. idLowest + rankUpper.
  const uint8_t delta[3][2] = {{60, 200}, {60, 10}, {60, 0}};
  InkState s = RateState(delta);
  s->rates[0] = 50;
  s->rates[1] = 150;
  s->rates[2] = 200;
  s->idLowest = 10;
  s->rankUpper = 100;  // hi 110
  s->rankLower = 5;    // lo 15
  LevelWork work{};
  // Each of levels 1 to 3 has dots in a single size, so the cover cancels out and the rate of that
  // size can be read directly.
  work.entry[1][0] = 1000;
  work.entry[2][1] = 1000;
  work.entry[3][2] = 1000;
  const uint32_t w[3] = {1, 1, 1};
  RateLevelCurves(s.state.get(), work, w);
  EXPECT_EQ(s->levelCurves[0][1], 30);   // 60 * 50 / 100
  EXPECT_EQ(s->levelCurves[0][2], 90);   // 60 * 150 / 100
  EXPECT_EQ(s->levelCurves[0][3], 110);  // 120, above hi
  EXPECT_EQ(s->levelCurves[1][1], 100);  // 200 * 50 / 100
  EXPECT_EQ(s->levelCurves[1][2], 15);   // 10 * 150 / 100, at lo
  EXPECT_EQ(s->levelCurves[1][3], 15);   // 0, below lo
  EXPECT_EQ(s->levelCurves[0][0], 60);   // no dots: delta_0
  EXPECT_EQ(s->levelCurves[1][0], 110);  // delta_0 of 200, above hi

  // A rate near 2^31 shifts every weight to 0: delta_0 although size 1 has dots.
  InkState big = RateState(delta);
  big->rates[1] = 2147483647;
  RateLevelCurves(big.state.get(), work, w);
  EXPECT_EQ(big->levelCurves[0][2], 60);
  EXPECT_EQ(big->levelCurves[1][2], 200);

  // Three negative deltas (reference 255): the largest magnitude sets the shift and
  // the negative mean is limited to lo.
  InkState n = RateState(delta);
  // Each delta of ink 0 becomes 60 - 255 + 50 = -145. The mean has to be limited while it is still
  // signed; stored as a byte first, it would wrap to a positive value above lo.
  for (int k = 0; k < 3; ++k) n->reference.rows[k][0] = 255;
  // The lower limit is 3 + 0 and not 0, so the result is seen to come from the limit and not from
  // an empty entry.
  n->idLowest = 3;
  n->rankLower = 0;
  RateLevelCurves(n.state.get(), work, w);
  EXPECT_EQ(n->levelCurves[0][2], 3);
}

// ---- Rank table ----

TEST(RankTable, SingleModeRowsAndTheirLimits) {
  struct Case {
    const char* what;
    uint8_t measured0, reference0;
    int32_t idStep;
    int grades;
    int32_t expected;
    int row0;  // -1: nothing applied
  } cases[] = {
      {"within ncRange: nothing applied", 52, 50, 2, 21, HT_OK, -1},
      {"53 against 50: row 11", 53, 50, 2, 21, HT_OK, 11},
      {"127: row 20, the upper limit", 127, 50, 2, 21, HT_OK, 20},
      {"0: row 0, the lower limit", 0, 50, 2, 21, HT_OK, 0},
      {"a row past the grade data", 127, 50, 2, 20, HT_ERR_MODE, -1},
      {"idStep 0", 53, 50, 0, 21, HT_ERR_MODE, -1},
  };
  for (const Case& c : cases) {
    InkState s;
    s->inkNum = 7;
    s->measured.inkCount = 7;
    std::memset(s->measured.rows[0], 50, 7);
    std::memset(s->reference.rows[0], 50, 7);
    s->measured.rows[0][0] = c.measured0;
    s->reference.rows[0][0] = c.reference0;
    s->idStep = c.idStep;
    s->ncRange = 3;
    s->idLowest = 30;
    s->rankUpper = 20;
    // Swaps planes 0 and 2, to show that a row is stored at the plane the order names and not at
    // the ink's own number.
    s->inkOrder[0] = 2;
    s->inkOrder[2] = 0;
    // Starts as true so that the build must clear it, both when nothing needs grading and when it
    // refuses.
    bool apply = true;
    EXPECT_EQ(RankTableBuild(s.state.get(), Grades(c.grades), &apply), c.expected) << c.what;
    EXPECT_EQ(apply, c.row0 >= 0) << c.what;
    if (c.row0 >= 0) {
      // Ink 0 serves plane 2; ink 2 (row 10, the identity) serves plane 0.
      EXPECT_EQ(s.Rank(2, 200), std::min(255, 200 * c.row0 / 10)) << c.what;
      EXPECT_EQ(s.Rank(0, 200), 200) << c.what;
    }
  }
}

// Inks 0 and 1 both write plane 0 and ink 2 writes plane 1. Zeros left in plane 2 would wipe out
// that plane of the LUT once the table is applied.
TEST(RankTable, RepeatedInkOrderLeavesOtherRowsAsTheIdentity) {
  InkState s(3);
  s->inkNum = 3;
  std::memset(s->measured.rows[0], 60, 3);
  std::memset(s->reference.rows[0], 50, 3);
  s->idStep = 2;
  s->ncRange = 3;
  s->idLowest = 30;
  s->rankUpper = 20;
  const uint8_t order[3] = {0, 0, 1};
  std::memcpy(s->inkOrder, order, 3);
  bool apply = false;
  ASSERT_EQ(RankTableBuild(s.state.get(), Grades(), &apply), HT_OK);
  EXPECT_TRUE(apply);
  EXPECT_EQ(s.Rank(0, 100), 150);  // row 15
  EXPECT_EQ(s.Rank(2, 100), 100);  // no ink names plane 2: the identity, not zeros
}

// Entry v of a plane comes from the grade row chosen by the curve at v, so neighbouring entries
// can come from different rows. The rate modes leave out the reference, since it is already part
// of their delta: (70 - 30) / 2 = 20. The dual mode still subtracts it: (70 - 60 - 30 + 50) / 2 =
// 15.
TEST(RankTable, LevelModesTakeOneGradeRowPerLevel) {
  struct Case {
    int32_t mode;
    int row;  // the grade row at level 100 for a curve value of 70
  } cases[] = {{kInkModeRate, (70 - 30) / 2},
               {kInkModeRate2, (70 - 30) / 2},
               {kInkModeDual, (70 - 60 - 30 + 50) / 2}};
  for (const Case& c : cases) {
    InkState s(2);
    s->inkMode = c.mode;
    s->inkNum = 2;
    // A reference for ink 1 alone, which is enough to tell the dual formula from the rate formula.
    s->reference.rows[0][1] = 60;
    s->idStep = 2;
    s->idLowest = 30;
    s->rankUpper = 20;
    // Swapped, so that ink 1 with its single raised level is found in plane 0.
    s->inkOrder[0] = 1;
    s->inkOrder[1] = 0;
    for (int v = 0; v < 256; ++v) {
      s->levelCurves[0][v] = 255;  // row 20 in every mode
      s->levelCurves[1][v] = static_cast<uint8_t>(v == 100 ? 70 : 0);
    }
    bool apply = false;
    ASSERT_EQ(RankTableBuild(s.state.get(), Grades(), &apply), HT_OK) << c.mode;
    EXPECT_TRUE(apply);
    EXPECT_EQ(s.Rank(1, 100), 200) << c.mode;  // ink 0 at row 20 serves plane 1
    EXPECT_EQ(s.Rank(0, 100), std::min(255, 100 * c.row / 10)) << c.mode;
    EXPECT_EQ(s.Rank(0, 101), 0) << c.mode;  // curve 0: row 0 after the limit
  }
  InkState bad(2);
  // A mode without a formula is refused.
  bad->inkMode = 5;
  bool apply = false;
  EXPECT_EQ(RankTableBuild(bad.state.get(), Grades(), &apply), HT_ERR_MODE);
}

// Both the LUT and the grey values are interleaved by plane, four to a node or level, and inkNum
// limits the change to the first three. LUT bytes are looked up directly; grey values are finer
// than the table and are interpolated between two entries.
TEST(RankTable, ApplyMapsLutPlanesAndGreyValues) {
  InkState s(3);
  s->inkNum = 3;
  for (int v = 0; v < 256; ++v) {
    s.rank[v] = static_cast<uint8_t>(255 - v);      // plane 0 inverted
    s.rank[256 + v] = static_cast<uint8_t>(v / 2);  // plane 1 halved
    s.rank[512 + v] = static_cast<uint8_t>(v < 128 ? 0 : 255);
  }
  ClassicTables& t = *s.tables;
  t.planeCount = 4;
  // Two nodes in all, so the LUT is 2 * 4 = 8 bytes long.
  t.gridSize[0] = 2;
  t.gridSize[1] = t.gridSize[2] = t.gridSize[3] = 1;
  Bytes lut = {10, 20, 200, 30, 40, 50, 100, 60};
  t.lut = lut.data();
  GreyBlock grey{};
  // Value i belongs to plane i % 4. With shift 12 there are 12 - 8 = 4 fraction bits, so each step
  // between two table entries is divided into sixteenths.
  std::vector<uint16_t> values = {// shift 12: value >> 4 is the level, the low 4 bits the fraction
                                  static_cast<uint16_t>((100 << 4) | 8),
                                  static_cast<uint16_t>((51 << 4) | 3),
                                  static_cast<uint16_t>(127 << 4 | 15),
                                  777,
                                  static_cast<uint16_t>(255 << 4),
                                  static_cast<uint16_t>(0xFFFF),
                                  5,
                                  9};
  grey.shift = 12;
  grey.levelCount = 2;
  grey.planes = 4;
  grey.values = values.data();
  t.greyBlock = &grey;
  t.greyBlockHandle = 1;
  ASSERT_EQ(RankTableApply(*s, t), HT_OK);
  // Three inks: planes 0 to 2 are mapped, plane 3 stays.
  EXPECT_EQ(lut, (Bytes{245, 10, 255, 30, 215, 25, 0, 60}));
  // 155 << 4, minus 8 sixteenths of one step: interpolated between entries 100 and 101.
  EXPECT_EQ(values[0], (155 << 4) - 8);
  EXPECT_EQ(values[1], (25 << 4) + 3);        // entries 51 and 52 halve to 25 and 26
  EXPECT_EQ(values[2], (0 << 4) + 255 * 15);  // the step from 0 to 255 at level 127
  EXPECT_EQ(values[3], 777);                  // plane 3 is not graded
  // The last entry has no neighbour to interpolate with, so the lookup must not read on into the
  // next plane's row.
  EXPECT_EQ(values[4], 0);                    // level 255: entry 255 << 4
  EXPECT_EQ(values[5], 127 << 4);             // past 255 as well
  // Grey word 0 outside 8..16 refuses before anything changes.
  for (int32_t shift : {7, 17}) {
    grey.shift = shift;
    const Bytes before = lut;
    // Had the LUT been mapped before the shift was checked, plane 0 would be inverted a second
    // time and 245 would turn back into 10.
    EXPECT_EQ(RankTableApply(*s, t), HT_ERR_MODE) << shift;
    EXPECT_EQ(lut, before) << shift;
  }
  // The pointers lead to locals declared after s, which are destroyed before it, so they are taken
  // out of the tables first.
  t.greyBlock = nullptr;
  t.greyBlockHandle = 0;
  t.lut = nullptr;
}

}  // namespace
}  // namespace dotgen
