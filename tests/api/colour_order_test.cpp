// Output colour order: plane counts, word and byte forms, and the ink-set number that
// fills code 0 from the selected ID-table row.
#include "api/colour_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "platform/memory.h"
#include "platform/resource_image_writer.h"
#include "support/host_params.h"
#include "support/id_table_fixture.h"

namespace dotgen {
namespace {

using testing::IdRowSpec;
using testing::IdTableBuilder;

// The table as the host documentation gives it, row by row.
const std::vector<std::vector<int32_t>> kExpectedOrder = {
    {0},
    {1, 2, 3, 0},
    {1, 2, 3},
    {1, 2, 3, 0, 4, 5},
    {1, 2, 3, 0, 4, 5, 6},
    {1, 2, 3, 0},
    {1, 2, 3, 0, 4, 5, 7},
    {1, 2, 3, 0, 8, 9, 10},
    {1, 2, 3, 0, 8, 9},
    {1, 2, 3, 0, 4, 5, 7, 11},
    {1, 2, 3, 12, 8, 9, 10, 13},
    {1, 2, 3, 0, 4, 5},  // row 11 is served by row 3
    {1, 2, 3, 0, 8, 14, 10},
    {1, 2, 3, 0, 8, 14},
    {1, 2, 3, 12, 8, 14, 10, 13},
    {1, 2, 3, 0, 4, 5, 14, 15},
    {1, 2, 3, 0, 4, 5, 7, 11, 14, 15},
    {1, 2, 3, 0, 15, 14, 10},
    {1, 2, 3, 12, 13},
    {1, 2, 3, 12, 15, 14, 13, 0},
    {1, 2, 3, 0, 4, 5, 14, 15, 16},
    {129, 130, 131, 128, 132, 133, 142, 143, 144},
    {132, 133, 131, 128, 144},
    {},
};

TEST(ColourOrder, CountsAndWords) {
  // The range runs one step past both ends of the 24 rows: -1 and 24 must answer like the empty
  // row 23, with count 0 and no codes.
  for (int32_t row = -1; row <= 24; ++row) {
    SCOPED_TRACE(row);
    bool inTable = row >= 0 && row < 24;
    std::vector<int32_t> expected = inTable ? kExpectedOrder[row] : std::vector<int32_t>{};
    int32_t n = static_cast<int32_t>(expected.size());
    EXPECT_EQ(HalftoneOutColorNum(row), n);
    EXPECT_EQ(_A_HalftoneOutColorNum_4(row), n);
    // The extra element keeps words[n] in bounds even for a row that fills all kColourOrderSlots.
    // The -5 filler appears in no expected row, so finding it intact at words[n] shows that
    // nothing was written past the count.
    int32_t words[kColourOrderSlots + 1];
    std::fill(std::begin(words), std::end(words), -5);
    if (n == 0) {
      EXPECT_EQ(ColorOrderWords(words, kColourOrderSlots, row), -1);
      continue;
    }
    // A buffer one short is refused with -1 instead of receiving a truncated list. For row 0,
    // whose count is 1, this tries capacity 0.
    EXPECT_EQ(ColorOrderWords(words, n - 1, row), -1);
    ASSERT_EQ(ColorOrderWords(words, n, row), n);  // capacity equal to the count
    EXPECT_EQ(std::vector<int32_t>(words, words + n), expected);
    EXPECT_EQ(words[n], -5);
  }
}

// A data module and host parameter blocks selecting the small table's default row:
// DITHER, TEXT, PLAIN (100), sub-type 0, 720 x 720, 2 bits, colour.
struct Host {
  // Declaration order matters here: members are initialised in this order, p is built from module,
  // and the two references then bind to blocks inside p. Moving module below p would hand
  // HostParams a vector that is not yet constructed.
  std::vector<uint8_t> module;
  testing::HostParams p{module};
  TableSetParams& tableSet = p.tableSetA;
  EngineParams& engine = p.engine;

  explicit Host(std::vector<uint8_t> image) : module(std::move(image)) {
    tableSet.mediaNumber = 100;
    // Any colour test needs this to differ from 0, because 0 turns the job monochrome and changes
    // the document type used for the key.
    engine.inputKind = 9;
    engine.inkSetRow = 1;
    engine.hRes = 720;
    engine.vRes = 720;
    engine.outBits = 2;
  }
  // The byte form, or the status in place of the codes.
  std::vector<int32_t> Order(int32_t capacity = 20, int32_t version = 1) {
    uint8_t bytes[32] = {};
    int32_t n = HalftoneOutColorOrder(bytes, capacity, version, &p.init);
    // Statuses can be positive: HT_ERR_PARAM is 512, so testing for n <= 0 alone would take it for
    // a count and read far past bytes. Either kind of failure becomes a one-element list, such as
    // {-1}, that a case can compare directly.
    if (n <= 0 || n > 32) return {n};
    return std::vector<int32_t>(bytes, bytes + n);
  }
};

// Gives a module whose ID table has a single row with the default key, so Host's own settings
// select it and the ink-set text is the one thing that varies. The column has to be switched on in
// the layout as well as filled in the row.
std::vector<uint8_t> InkSetModule(const std::string& inkSet) {
  IdTableBuilder b;
  b.layout.inkSet = true;
  IdRowSpec row;
  row.inkSet = inkSet;
  b.Add(row);
  return testing::ModuleWithIdTable(b.Text());
}

TEST(ColourOrder, ByteFormWithoutInkSetColumn) {
  // The delivered module's table names no ink set: code 0 stays 0 in every row.
  Host host(testing::ModuleWithIdTable(testing::DeliveredLikeIdTable()));
  host.tableSet.docType = 4;  // BASE
  for (int32_t row = 0; row < 24; ++row) {
    SCOPED_TRACE(row);
    host.engine.inkSetRow = row;
    std::vector<int32_t> expected = kExpectedOrder[row];
    // Row 23 has no codes. The byte form reports that as -1, whereas HalftoneOutColorNum reports
    // 0.
    if (expected.empty()) expected = {-1};
    EXPECT_EQ(host.Order(), expected);
  }
}

TEST(ColourOrder, ByteFormResults) {
  struct Case {
    const char* name;
    int32_t inkSetRow, capacity, version;
    std::vector<int32_t> expected;
  };
  // With ink set 12, a code 0 in the selected row comes out as 12: row 11 borrows row 3's {1, 2,
  // 3, 0, 4, 5} and gives {1, 2, 3, 12, 4, 5}. Row 21 holds 128 but no 0, so it passes unchanged.
  // The version is checked first, so row 23 with version 0 gives HT_ERR_PARAM and not -1.
  const Case cases[] = {
      {"row 1", 1, 20, 1, {1, 2, 3, 12}},
      {"capacity equal to the count", 1, 4, 1, {1, 2, 3, 12}},
      {"capacity below the count", 1, 3, 1, {-1}},
      {"row 11 served by row 3", 11, 6, 1, {1, 2, 3, 12, 4, 5}},
      {"row 19, two codes 0", 19, 8, 1, {1, 2, 3, 12, 15, 14, 13, 12}},
      {"row 21 has no code 0", 21, 9, 1, {129, 130, 131, 128, 132, 133, 142, 143, 144}},
      {"row 23 has no planes", 23, 20, 1, {-1}},
      {"row 24", 24, 20, 1, {-1}},
      {"row -1", -1, 20, 1, {-1}},
      {"version 0", 1, 20, 0, {HT_ERR_PARAM}},
      {"version 0 before the row check", 23, 20, 0, {HT_ERR_PARAM}},
      {"version 2", 1, 20, 2, {HT_ERR_PARAM}},
  };
  Host host(InkSetModule("12"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.engine.inkSetRow = c.inkSetRow;
    EXPECT_EQ(host.Order(c.capacity, c.version), c.expected);
  }
  uint8_t bytes[8];
  EXPECT_EQ(HalftoneOutColorOrder(bytes, 8, 1, nullptr), HT_ERR_PARAM);
  // The last case left inkSetRow at 1, whose four codes fit in 8 bytes, so version 0 is the sole
  // reason for refusal.
  EXPECT_EQ(_A_HalftoneOutColorOrder_16(bytes, 8, 0, &host.p.init), HT_ERR_PARAM);
}

TEST(ColourOrder, InkSetText) {
  struct Case {
    const char* inkSet;
    int32_t number;
  };
  // The number is read from the leading digits: "12ab" stops at 12, and "ab12" has none and gives
  // 0. The value is not limited to a byte at this stage, so 300 stays 300.
  const Case cases[] = {
      {"12", 12}, {"007", 7}, {"12ab", 12}, {"ab12", 0}, {"300", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inkSet);
    Host host(InkSetModule(c.inkSet));
    EXPECT_EQ(OutColorInkSet(host.tableSet, host.engine, host.module.data()), c.number);
    // Only the low byte reaches the host.
    EXPECT_EQ(host.Order(), (std::vector<int32_t>{1, 2, 3, c.number & 0xFF}));
  }
}

TEST(ColourOrder, InkSetKeyComesFromTheHostBlocks) {
  // One row per key field, each differing from the default row in that field only.
  IdTableBuilder b;
  b.layout.inkSet = true;
  b.halftones = "DITHER\tERRDIF";
  b.media = "100\tPLAIN\tPHOTO";
  b.docTypes = "TEXT\tPHOTO\tBASE";
  // The ink-set text doubles as the row's identity: whichever number comes back tells which row
  // the lookup chose.
  auto add = [&b](const char* inkSet, std::function<void(IdRowSpec&)> edit) {
    IdRowSpec s;
    s.inkSet = inkSet;
    edit(s);
    b.Add(s);
  };
  add("12", [](IdRowSpec&) {});
  add("21", [](IdRowSpec& s) { s.halftone = "ERRDIF"; });
  add("22", [](IdRowSpec& s) { s.docType = "PHOTO"; });
  add("23", [](IdRowSpec& s) { s.media = "PHOTO"; });
  add("24", [](IdRowSpec& s) { s.subType = 1; });
  add("25", [](IdRowSpec& s) { s.hRes = 360; });
  add("26", [](IdRowSpec& s) { s.vRes = 360; });
  add("27", [](IdRowSpec& s) { s.outBit = 1; });
  add("28", [](IdRowSpec& s) { s.docType = "BASE"; });

  struct Case {
    const char* name;
    std::function<void(Host&)> edit;
    int32_t inkSet;
  };
  // Each edit changes the host's default settings, and the expected number names the row that must
  // then match. 0x30001 has low 16 bits of 1, so it selects PHOTO just as 1 does. A resolution of
  // 1440 matches no row and yields 0.
  const Case cases[] = {
      {"default row", [](Host&) {}, 12},
      {"halftone: engine word 0", [](Host& h) { h.engine.halftoneKind = 1; }, 21},
      {"document type: table-set word 10", [](Host& h) { h.tableSet.docType = 1; }, 22},
      {"document type: its low 16 bits", [](Host& h) { h.tableSet.docType = 0x30001; }, 22},
      {"media: table-set word 8", [](Host& h) { h.tableSet.mediaNumber = 101; }, 23},
      {"sub-type: table-set word 7", [](Host& h) { h.tableSet.subType = 1; }, 24},
      {"horizontal resolution: engine word 4", [](Host& h) { h.engine.hRes = 360; }, 25},
      {"vertical resolution: engine word 5", [](Host& h) { h.engine.vRes = 360; }, 26},
      {"bits: engine word 6", [](Host& h) { h.engine.outBits = 1; }, 27},
      {"monochrome: engine word 2 is 0, default document type",
       [](Host& h) {
         // With document type 1 a colour job would find row 22. Getting 28 shows that input kind 0
         // replaces the host's type with BASE.
         h.engine.inputKind = 0;
         h.tableSet.docType = 1;
       },
       28},
      {"no modifier adjustment", [](Host& h) { h.tableSet.docTypeModifier = 1; }, 12},
      {"no matching row", [](Host& h) { h.engine.hRes = 1440; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Host for each case keeps one edit from carrying over into the next.
    Host host(testing::ModuleWithIdTable(b.Text()));
    c.edit(host);
    EXPECT_EQ(OutColorInkSet(host.tableSet, host.engine, host.module.data()), c.inkSet);
  }
}

TEST(ColourOrder, InkSetFailuresGiveZero) {
  Host host(InkSetModule("12"));
  EXPECT_EQ(OutColorInkSet(host.tableSet, host.engine, nullptr), 0);

  ResourceImageWriter writer;  // a module without the ID table
  // The content is a valid ID table filed under number 5, so the lookup has to fail on the number
  // and not on the text.
  writer.AddTable(5, testing::Bytes(IdTableBuilder{}.Text()));
  Host noTable(writer.Finish());
  EXPECT_EQ(noTable.Order(), (std::vector<int32_t>{1, 2, 3, 0}));

  Host rejected(testing::ModuleWithIdTable("//521"));
  EXPECT_EQ(OutColorInkSet(rejected.tableSet, rejected.engine, rejected.module.data()), 0);
  // A missing or rejected table is no error for the host: the four codes still arrive, with 0 left
  // in place.
  EXPECT_EQ(rejected.Order(), (std::vector<int32_t>{1, 2, 3, 0}));
}

TEST(ColourOrder, AllocationFaultsGiveZeroAndLeaveNothingBehind) {
  Host host(InkSetModule("12"));
  for (HtFaultOp op : {HtFaultOp::kAlloc, HtFaultOp::kLock}) {
    uint32_t failures = 0;
    // Each pass makes the n-th operation of this kind fail. The loop ends at the first n the call
    // does not reach, which is also the run that must deliver 12.
    for (uint32_t n = 1;; ++n) {
      SCOPED_TRACE(n);
      int64_t live = HtLiveBlocks();
      HtFaultReset();
      HtFaultArm(op, n);
      std::vector<int32_t> order = host.Order();
      // Read before the reset, so that it describes this run.
      bool fired = HtFaultFired(op);
      HtFaultReset();
      EXPECT_EQ(HtLiveBlocks(), live);
      if (!fired) {
        EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 12}));
        break;
      }
      ++failures;
      // A failed allocation costs the ink-set number alone; the order is still returned with its
      // full count.
      EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 0}));
    }
    // The working block, the decoder, the row store and the reader's scratch area.
    EXPECT_GE(failures, 4u);
  }
}

}  // namespace
}  // namespace dotgen
