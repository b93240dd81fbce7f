// The ink path through VuveInit over small in-memory modules: a row whose cmmId lies in
// the thousands (1011), the ink-order table 980, table 990 in both forms, the grade
// data at inkId + 1000, the second ID table, the dot table read again, refusals,
// missing tables and allocation faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "api/context.h"
#include "dotgen/dotgen.h"
#include "support/classic_module.h"
#include "support/context_faults.h"
#include "support/host_params.h"
#include "support/ink_path_tables.h"
#include "support/live_blocks.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/ink_path.h"

namespace dotgen {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ClassicModule;
using testing::Grades;
using testing::HostParams;
using testing::IdRowSpec;
using testing::KeywordText;
using testing::MeasurementList;
using testing::TextBytes;

constexpr int32_t kGradeIndex = 1911;  // inkId 911 + indexBase 1000
constexpr int32_t kNodes = 81;
constexpr int32_t kPlanes = 8;

// Its address is cast to KeyedDirectory in RunInk, so the count has to come first with the entries
// directly after it. Add does no range check; there is room for four entries and the tests add at
// most two.
struct Directory {
  intptr_t count = 0;
  HtKeyedEntry entry[4] = {};
  void Add(intptr_t key, const void* value) { entry[count++] = HtKeyedEntry{key, value}; }
};

// The classic test module with its row moved to cmmId 1011 (the colour block stored
// again there) and the ink-path tables; an empty table is left out of the module.
struct InkModule {
  // Build fills its idTable and extra members anew on each call, so whatever a test puts there
  // itself is lost. Tests change the members below instead.
  ClassicModule base;
  // The ink number and the colour table number are set together: 911 leads to the grade data at
  // 1911, and 1011 has to match the key under which Build stores the colour block.
  IdRowSpec row = [] {
    IdRowSpec r = testing::Row();
    r.cmm = "1011";
    r.ink = 911;
    return r;
  }();
  std::string version = "//521";
  // One entry: measurement id 7, the plane for each of the seven inks, 254 to end the entry and
  // 255 to end the table. This is the identity order, so ink i grades plane i.
  Bytes order = {7, 0, 1, 2, 3, 4, 5, 6, 254, 255};
  // The short form: as 50 is itself a valid reference, byte 0 already belongs to ink 0 and seven
  // bytes are enough. Every ink then has reference 50.
  Bytes text = {50, 50, 50, 50, 50, 50, 50};
  Bytes grades = Grades();
  std::vector<std::pair<int32_t, Bytes>> more;

  // Puts the module together from the current member values. It can be called again after a
  // change, as the weights tests do, because the lists are assigned and not added to.
  Bytes Build() {
    testing::IdTableBuilder table = testing::Table({row});
    table.version = version;
    base.idTable = testing::Bytes(table.Text());
    // This assignment drops the entries of an earlier Build; the push_back calls below would
    // otherwise store the same table numbers twice.
    base.extra = {{1011, base.colour}};
    if (!order.empty()) base.extra.push_back({980, order});
    if (!text.empty()) base.extra.push_back({990, text});
    if (!grades.empty()) base.extra.push_back({kGradeIndex, grades});
    for (const auto& m : more) base.extra.push_back(m);
    return base.Build();
  }
};

// The status starts at a value no test expects, and both byte lists stay empty when VuveInit
// leaves no context, so a refusal can't be mistaken for an unchanged LUT.
struct Outcome {
  int32_t status = -999;
  Bytes lut;
  Bytes rank;  // the first 7 rows of the rank table
};

// Runs one whole VuveInit and VuveEnd over the module. The directory holds bare pointers to the
// caller's measurement and weight bytes, and both outlive the call. Without weights the key is
// left out altogether, which is a different input from a weights list with a count of 0.
Outcome RunInk(InkModule& im, const Bytes& measurements, const Bytes* weights = nullptr) {
  const Bytes module = im.Build();
  HostParams p(module);
  testing::SelectRow(&p);
  Directory directory;
  if (!measurements.empty()) directory.Add(HT_KEY_INK_MEASUREMENTS, measurements.data());
  if (weights != nullptr) directory.Add(HT_KEY_INK_WEIGHTS, weights->data());
  p.tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
  HtContext* context = nullptr;
  Outcome out;
  out.status = VuveInit(&context, 1, &p.init);
  if (context != nullptr) {
    // The tables are reached through the context, so the LUT and rank bytes are copied out before
    // VuveEnd is called. Ending the context here also lets the LiveBlockGuard of the calling test
    // find every block returned.
    const ClassicTables& t = *static_cast<ClassicTableSet*>(context->tableSetA->impl)->block;
    out.lut.assign(t.lut, t.lut + kNodes * kPlanes);
    // A null rank table means that the path ended before it needed one. The copy takes 7 * 256 =
    // 1792 bytes, so it relies on at least seven measured inks whenever the table exists.
    if (t.rankTable != nullptr) out.rank.assign(t.rankTable, t.rankTable + 7 * 256);
    EXPECT_EQ(VuveEnd(context), HT_OK);
  }
  return out;
}

// One record of seven inks in which at most the first two differ from the reference 50, so a test
// can tell which plane an ink's row reached.
Bytes Seven(uint8_t first, uint8_t second = 50) { return {first, second, 50, 50, 50, 50, 50}; }

// The module's LUT with plane p mapped through grade row rows[p] (-1: unchanged).
Bytes GradedLut(const std::vector<int>& rows) {
  // The planes are interleaved, so byte i belongs to plane i % 8. A grade row r scales by r / 10:
  // row 11 turns 100 into 110, row 20 turns 200 into 400, which is held at 255, and row 10 changes
  // nothing. Planes past the end of the list stay as they are.
  Bytes lut = testing::LutTable();
  for (size_t i = 0; i < lut.size(); ++i) {
    const size_t p = i % kPlanes;
    if (p < rows.size() && rows[p] >= 0)
      lut[i] = static_cast<uint8_t>(std::min(255, lut[i] * rows[p] / 10));
  }
  return lut;
}

// With reference 50 the row is (measured - 50 + 20) / 2, held to 0..20: 53 gives 23 / 2 = 11, 47
// gives 8, 127 gives 48 and so 20, and 0 gives -15 and so 0. The ncRange check decides for all
// inks at once. 52 alone differs by 2 and changes nothing, but next to a 53 it gets row 11 as
// well. With first byte 2 the range is 0, so even equal values are graded, by row 0 - 32 + 50 =
// 18.
TEST(InkPathChain, ShortFormGradesEachPlaneByItsDistance) {
  testing::LiveBlockGuard guard;
  struct Case {
    const char* what;
    Bytes text;
    Bytes measured;
    Bytes order;  // empty: the module's 0..6
    std::vector<int> rows;
  } cases[] = {
      {"all at their reference", {}, Seven(50), {}, {}},
      {"52 is within ncRange 3: nothing applied", {}, Seven(52), {}, {}},
      {"53: plane 0 by row 11, planes 1 to 6 by row 10",
       {},
       Seven(53),
       {},
       {11, 10, 10, 10, 10, 10, 10}},
      {"47: row 8", {}, Seven(47), {}, {8}},
      {"127: row 20", {}, Seven(127), {}, {20}},
      {"0: row 0", {}, Seven(0), {}, {0}},
      {"53, 52: plane 1 by row 11 too", {}, Seven(53, 52), {}, {11, 11}},
      {"first byte 45 is ink 0's reference: row (50 - 45 + 20) / 2",
       {45, 50, 50, 50, 50, 50, 50},
       Seven(50),
       {},
       {12}},
      {"first byte 2: ncRange 0, equal values take row 18",
       {2, 50, 50, 50, 50, 50, 50, 50},
       Seven(50),
       {},
       {18, 18, 18, 18, 18, 18, 18}},
      {"order 1, 0, 2 ... moves ink 0's row to plane 1",
       {},
       Seven(53),
       {7, 1, 0, 2, 3, 4, 5, 6, 254, 255},
       {10, 11}},
  };
  // Each case starts from a fresh module, and an empty text or order in the case means the
  // module's own default.
  for (const Case& c : cases) {
    InkModule im;
    if (!c.text.empty()) im.text = c.text;
    if (!c.order.empty()) im.order = c.order;
    const Outcome out = RunInk(im, MeasurementList({c.measured}));
    ASSERT_EQ(out.status, HT_OK) << c.what;
    EXPECT_EQ(out.lut, GradedLut(c.rows)) << c.what;
  }
}

// Several cases remove a table that a later step would fetch. As a missing table gives
// HT_ERR_RESOURCE, HT_OK there proves that the path ended before that step.
TEST(InkPathChain, EndsAndRefusals) {
  testing::LiveBlockGuard guard;
  const Bytes eight = {53, 50, 50, 50, 50, 50, 50, 50};
  Bytes longOrder = {7};
  // Every value is below 7, so the length of 21 is the one thing wrong with this entry.
  for (int i = 0; i < 21; ++i) longOrder.push_back(static_cast<uint8_t>(i % 7));
  longOrder.insert(longOrder.end(), {254, 255});
  struct Case {
    const char* what;
    // A plain function pointer, so the changes can't capture anything. That is why the case that
    // needs longOrder runs on its own after the loop.
    void (*change)(InkModule*);
    Bytes measured;
    int32_t expected;
    bool lutUnchanged;
  } cases[] = {
      {"eight values on an 8-plane LUT grade 7: quiet end, no grade data fetched",
       [](InkModule* m) { m->grades.clear(); }, eight, HT_OK, true},
      {"no table 980", [](InkModule* m) { m->order.clear(); }, Seven(53), HT_ERR_RESOURCE, false},
      {"no table 990", [](InkModule* m) { m->text.clear(); }, Seven(53), HT_ERR_RESOURCE, false},
      {"no grade data", [](InkModule* m) { m->grades.clear(); }, Seven(53), HT_ERR_RESOURCE, false},
      {"an order entry 7 with 7 values", [](InkModule* m) { m->order = {7, 7, 0, 1, 254, 255}; },
       Seven(53), HT_ERR_MODE, false},
      {"a grade row past the grade data", [](InkModule* m) { m->grades = Grades(20); }, Seven(127),
       HT_ERR_MODE, false},
      {"a table 990 of neither form",
       [](InkModule* m) {
         m->text = {20, 50};
       },
       Seven(53), HT_ERR_MODE, false},
      {"inkId -1 in a row of cmmId 1011 names no table: nothing after the dot table",
       [](InkModule* m) {
         m->row.ink = -1;
         m->order.clear();
       },
       Seven(53), HT_OK, true},
      {"a keyword micro matching no group ends quietly",
       [](InkModule* m) {
         m->text = TextBytes(KeywordText("<mode> micro mode & size18 single n 1 </mode>"));
         m->grades.clear();
       },
       Seven(53), HT_OK, true},
      {"color_cnv without pairs: counts 0, grade data read, LUT unchanged",
       [](InkModule* m) {
         m->text = TextBytes(KeywordText("<mode> mode & single n 1 </mode>", "<color_cnv=15:::>"));
       },
       Seven(53), HT_OK, true},
      {"color_cnv making more inks than measured",
       [](InkModule* m) {
         // Eight pairs from seven measured inks: each ink number is valid, but the eighth result
         // would have no row in the rank table.
         m->text = TextBytes(
             KeywordText("<mode> mode & single n 1 </mode>", "<color_cnv=15:::0:1:2:3:4:5:6:0>"));
       },
       Seven(53), HT_ERR_MODE, false},
  };
  for (const Case& c : cases) {
    InkModule im;
    c.change(&im);
    const Outcome out = RunInk(im, MeasurementList({c.measured}));
    EXPECT_EQ(out.status, c.expected) << c.what;
    // The LUT is compared just for the quiet ends; after a refusal the outcome carries no LUT to
    // compare.
    if (c.lutUnchanged) {
      EXPECT_EQ(out.lut, testing::LutTable()) << c.what;
    }
  }
  InkModule im;
  im.order = longOrder;
  EXPECT_EQ(RunInk(im, MeasurementList({Seven(53)})).status, HT_ERR_MODE) << "21 order bytes";
}

TEST(InkPathChain, WeightsKeyAboveFiveEndsThePath) {
  testing::LiveBlockGuard guard;
  InkModule im;
  im.order.clear();  // fetching anything after the dot table would fail with 1
  // The first byte is the count and the weights follow it. Six is one more than the path accepts,
  // yet the result is a quiet HT_OK and not an error.
  const Bytes six = {6, '2', '2', '2', '2', '2', '2'};
  const Outcome out = RunInk(im, MeasurementList({Seven(53)}), &six);
  EXPECT_EQ(out.status, HT_OK);
  EXPECT_EQ(out.lut, testing::LutTable());
  EXPECT_TRUE(out.rank.empty());
  // Five weights keep the path going.
  const Bytes five = {5, '2', '2', '2', '2', '2'};
  // Table 980 is still left out, so HT_ERR_RESOURCE is the sign that the path went past the
  // weights and asked for it.
  EXPECT_EQ(RunInk(im, MeasurementList({Seven(53)}), &five).status, HT_ERR_RESOURCE);
}

TEST(InkPathChain, WeightsKeyReplacesTheStartOfTheWeights) {
  testing::LiveBlockGuard guard;
  // "smbrate2" rows "f 1": measured values are weight 0, references fid value 0 (50),
  // so every level's value is weight 0 (limits 30..70): row (w - 30) / 2.
  InkModule im;
  // The entry name is matched letter by letter and an unknown one makes the text refused, so its
  // spelling has to stay. The value 40 lifts the upper limit from 30 + 20 to 30 + 40 = 70; with
  // the default, weight 60 would be cut to 50 and both runs would look alike.
  im.text = TextBytes(KeywordText("<mode> mode & smbrate2 f 1 f 1 f 1 </mode>",
                                  "<fid=0:50><default_rank_upper_limmt=40>"));
  im.grades = testing::RowNumberGrades();
  // A count of 1 replaces weight 0 and leaves the others at '2'. The expected rows are (60 - 30) /
  // 2 = 15 here and (50 - 30) / 2 = 10 without the key.
  const Bytes one = {1, 60};
  const Outcome weighted = RunInk(im, MeasurementList({Seven(53)}), &one);
  const Outcome nominal = RunInk(im, MeasurementList({Seven(53)}));  // '2' is 50
  ASSERT_EQ(weighted.status, HT_OK);
  ASSERT_EQ(nominal.status, HT_OK);
  for (int p = 0; p < 7; ++p) {
    for (int v : {0, 128, 255}) {
      EXPECT_EQ(weighted.rank[p * 256 + v], 15) << p << " " << v;
      EXPECT_EQ(nominal.rank[p * 256 + v], 10) << p << " " << v;
    }
  }
}

TEST(InkPathChain, KeywordSingleEqualsTheShortForm) {
  testing::LiveBlockGuard guard;
  InkModule shortForm;
  const Outcome a = RunInk(shortForm, MeasurementList({Seven(53, 47)}));
  InkModule keyword;
  // Both groups fit the selected row, and the first one wins; the dual group behind it would give
  // another rank table. The comment, the line breaks and "n1" without a blank must not matter to
  // the reader.
  keyword.text =
      TextBytes(KeywordText("<!-- one group for every setting --><mode> micro h_res v_res mode\r\n"
                            "& size17 720 720 single n1\r\n& * * * dual n 1 n 1 n 1 </mode>"));
  const Outcome b = RunInk(keyword, MeasurementList({Seven(53, 47)}));
  ASSERT_EQ(a.status, HT_OK);
  ASSERT_EQ(b.status, HT_OK);
  // Checked against computed values first, so that two equally wrong results can't pass as equal.
  EXPECT_EQ(a.lut, GradedLut({11, 8}));
  EXPECT_EQ(b.lut, a.lut);
  EXPECT_EQ(b.rank, a.rank);
}

TEST(InkPathChain, DualReadsTheDotTableAgain) {
  testing::LiveBlockGuard guard;
  // Three records; ink 0 measures 60 with the first, 50 with the others.
  const Bytes measurements = MeasurementList({Seven(60), Seven(50), Seven(50)});
  InkModule im;
  // The numbers after n pick record and id row 1 to 3, one for each dot size, so the three
  // measured rows of ink 0 are 60, 50 and 50.
  im.text = TextBytes(KeywordText("<mode> mode & dual n 1 n 2 n 3 </mode>", "",
                                  "<id_row=3><id=0:50-50-50-50-50-50-50><id=1:50-50-50-50-50-50-50>"
                                  "<id=2:50-50-50-50-50-50-50>"));
  im.grades = testing::RowNumberGrades();
  const Outcome out = RunInk(im, measurements);
  ASSERT_EQ(out.status, HT_OK);
  // Level 0 of ink 0's curve is its row-0 value 60 although the dot table has dots of
  // every size there: row (60 - 50 - 30 + 50) / 2 = 15. Inks 1 to 6 stay at 50: row 10.
  EXPECT_EQ(out.rank[0], 15);
  for (int p = 1; p < 7; ++p) EXPECT_EQ(out.rank[p * 256], 10) << p;
  // Above level 0 the rows 60, 50, 50 mix: between rows 10 and 15.
  for (int v = 1; v < 256; ++v) {
    EXPECT_GE(out.rank[v], 10) << v;
    EXPECT_LE(out.rank[v], 15) << v;
  }
  // LUT plane 0 nodes of value 0 now hold 15.
  EXPECT_EQ(out.lut[0], 15);

  // The same text with an ID table whose version reads below 500 is refused.
  InkModule old = im;
  old.version = "//65636";  // 65636: accepted by the reader, 100 in its low 16 bits
  EXPECT_EQ(RunInk(old, measurements).status, HT_ERR_MODE);
}

TEST(InkPathChain, SecondIdTableNamesTheGradeData) {
  testing::LiveBlockGuard guard;
  // The ID table's version reads 100 in 16 bits: table 1900 (indexBase + 900) is a
  // second ID table, selected with document type 0; its row's cmmId names the grades.
  auto second = [](const std::string& docType) {
    IdRowSpec r = testing::Row();
    r.cmm = "1500";
    r.docType = docType;
    return testing::Bytes(testing::Table({r}).Text());
  };
  struct Case {
    const char* what;
    std::string docType;
    int32_t expected;
  } cases[] = {
      {"a row of document type 0 is selected", "T0", HT_OK},
      {"no row of document type 0", "BASE", HT_ERR_MODE},
  };
  for (const Case& c : cases) {
    InkModule im;
    im.version = "//65636";
    // Without the default grade data at 1911, success can come only from table 1500, which the
    // second ID table names.
    im.grades.clear();
    im.more = {{1900, second(c.docType)}, {1500, Grades()}};
    const Outcome out = RunInk(im, MeasurementList({Seven(53)}));
    EXPECT_EQ(out.status, c.expected) << c.what;
    if (c.expected == HT_OK) {
      EXPECT_EQ(out.lut, GradedLut({11})) << c.what;
    }
  }
}

// Covers three routes that allocate differently: single, dual with its level curves, and the
// second ID table. The value 53 lies outside ncRange, so the single route goes on to the grade
// data and doesn't stop early.
TEST(InkPathChain, AllocationFaultSweepLeaksNothing) {
  testing::LiveBlockGuard guard;
  auto single = [](InkModule*) {};
  // All three rows name record 1 because the list has just one; a higher number would be refused
  // before the level curves are reached.
  auto dual = [](InkModule* m) {
    m->text = TextBytes(KeywordText("<mode> mode & dual n 1 n 1 n 1 </mode>"));
  };
  auto secondId = [](InkModule* m) {
    IdRowSpec r = testing::Row();
    // The second table's row points at 1911, where the module already keeps its grade data, so no
    // further table is needed.
    r.cmm = "1911";
    r.docType = "T0";
    m->version = "//65636";
    m->more = {{1900, testing::Bytes(testing::Table({r}).Text())}};
  };
  for (void (*change)(InkModule*) : {+single, +dual, +secondId}) {
    InkModule im;
    change(&im);
    const Bytes module = im.Build();
    const Bytes measurements = MeasurementList({Seven(53)});
    HostParams p(module);
    testing::SelectRow(&p);
    Directory directory;
    directory.Add(HT_KEY_INK_MEASUREMENTS, measurements.data());
    p.tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    testing::SweepInitFaults(p.init);
  }
}

}  // namespace
}  // namespace dotgen
