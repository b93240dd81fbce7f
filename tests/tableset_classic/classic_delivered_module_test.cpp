// The classic table set over the delivered data module: every row's chain, the
// colour block as documented, the finishing steps, and allocation faults.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "api/context.h"
#include "datamodule/module_file.h"
#include "idtable/id_table.h"
#include "support/delivered_module.h"
#include "support/host_params.h"
#include "support/live_blocks.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/lut_eval.h"
#include "tableset_classic/lut_finish.h"

namespace dotgen {
namespace {

using testing::DeliveredRows;
using testing::HostParams;
using testing::SelectDeliveredRow;

// The cast is unchecked: it holds only for a context that was created successfully and whose table
// set A is the classic one.
const ClassicTableSet& SetOf(HtContext* context) {
  return *static_cast<const ClassicTableSet*>(context->tableSetA->impl);
}

// Creates one context per row of the delivered table and compares what the chain loaded with that
// row. Values that come from the row, such as cmmId and the dot table number, are compared with
// the row; the colour block's values are fixed, so all rows must give the same ones.
TEST(ClassicDeliveredModule, EveryRowChainsIdTableColourBlockAndDotTable) {
  testing::LiveBlockGuard guard;
  int32_t count = 0;
  const IdRowStore& store = DeliveredRows(&count);
  ASSERT_EQ(count, 16);
  const std::vector<uint8_t>& image = test::ModuleImage();
  for (int32_t r = 0; r < count; ++r) {
    const IdTableRow& row = store.rows[r];
    HostParams p(image);
    SelectDeliveredRow(row, &p);
    HtContext* context = nullptr;
    ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK) << "row " << r;
    const ClassicTableSet& set = SetOf(context);
    const ClassicTables& t = *set.block;
    EXPECT_EQ(t.cmmId, row.cmmId) << r;
    EXPECT_EQ(t.dotTableIndex, row.cSmbId) << r;
    EXPECT_EQ(set.followUp, nullptr) << "the ink path ends without measurements, row " << r;
    EXPECT_EQ(t.planeCount, 8) << r;
    EXPECT_EQ(t.lutForm, 15) << r;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t.gridSize[j], 17) << r;
    const uint8_t codes[8] = {1, 4, 2, 5, 3, 0, 14, 15};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(t.planeCodes[k], codes[k]) << r;
    // Position 5 of the codes above holds ink code 0, and that is the plane taken as black.
    EXPECT_EQ(set.blackPlane, 5) << r;
    EXPECT_EQ(t.balance0, 381) << r;
    EXPECT_EQ(t.balance255, 127) << r;
    EXPECT_EQ(t.encd0, 1);
    EXPECT_EQ(t.encd1, 1);
    EXPECT_EQ(t.encd3, 1);
    const uint8_t grid[17] = {0,   20,  38,  57,  75,  93,  111, 128, 145,
                              162, 178, 193, 208, 222, 235, 247, 255};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(t.gridPos[3][i], grid[i]) << r;
    // The first LUT node belongs to input (0,0,0,0) and its bytes are one per plane, so plane 5 is
    // byte 5. blackLevels is stored reversed, which puts input level 0 at index 255.
    EXPECT_EQ(t.blackLevels[255], t.lut[5]) << "node (0,0,0,0), plane 5, row " << r;
    // Steps of 17 reach both ends, 0 and 255, in 16 probes. For v = 34 the interpolated plane 5
    // must equal blackLevels[221].
    for (int v = 0; v < 256; v += 17) {
      uint8_t out[16];
      LutInterpolate4(t, 0, 0, 0, static_cast<uint8_t>(v), out);
      EXPECT_EQ(t.blackLevels[255 - v], out[5]) << v;
    }
    EXPECT_EQ(VuveEnd(context), HT_OK);
  }
}

// A context for row 0 with an optional directory entry and option byte.
struct Row0Context {
  HtContext* context = nullptr;
  std::unique_ptr<HostParams> p;
  struct {
    intptr_t count = 0;
    // Create fills one entry at most; the second stays zero.
    HtKeyedEntry entry[2] = {};
  } directory;

  // Key 0 gives an empty directory. Use each object for one call only: a second one would
  // overwrite `context` without ending the first. The parameters live in `p`, so they stay valid
  // as long as the context does.
  int32_t Create(intptr_t key, const void* value, int32_t option, int32_t inputKind) {
    int32_t count = 0;
    p = std::make_unique<HostParams>(test::ModuleImage());
    SelectDeliveredRow(DeliveredRows(&count).rows[0], p.get());
    p->engine.inputKind = inputKind;
    if (key != 0) directory.entry[directory.count++] = HtKeyedEntry{key, value};
    p->tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    p->init.optionA = option;
    return VuveInit(&context, 1, &p->init);
  }
  // Ends the context when the test's scope closes. The tests declare their LiveBlockGuard first,
  // so it is destroyed last and counts blocks after this has run.
  ~Row0Context() { EXPECT_EQ(VuveEnd(context), HT_OK); }
};

TEST(ClassicDeliveredModule, FinishingStepsOnBlock111) {
  testing::LiveBlockGuard guard;
  const uint32_t half = 512;
  // Each of the other two differs from `plain` in one input, the ink scale or the option byte, so
  // a difference in the result can only come from that input.
  Row0Context plain, scaled, option;
  ASSERT_EQ(plain.Create(0, nullptr, 0, 4), HT_OK);
  ASSERT_EQ(scaled.Create(kKeyInkScale, &half, 0, 4), HT_OK);
  ASSERT_EQ(option.Create(0, nullptr, 1, 4), HT_OK);
  const ClassicTables& a = *SetOf(plain.context).block;
  const ClassicTables& b = *SetOf(scaled.context).block;
  const ClassicTables& c = *SetOf(option.context).block;
  const size_t lutBytes = size_t{17} * 17 * 17 * 17 * 8;
  EXPECT_EQ(lutBytes, 668168u);
  for (float s : a.axisScale) EXPECT_EQ(s, 1.0f);
  // 512 / 1024 = 0.5.
  for (float s : b.axisScale) EXPECT_EQ(s, 0.5f);
  EXPECT_EQ(std::memcmp(a.lut, b.lut, lutBytes), 0) << "a four-input LUT is not rescaled";
  EXPECT_EQ(std::memcmp(a.lut, c.lut, lutBytes), 0) << "no plane has ink code 10";
  EXPECT_EQ(std::memcmp(a.blackLevels, c.blackLevels, 256), 0);
}

// With input kind 9 creation succeeds, but the fields read from the colour block stay empty. cmmId
// is still set, since it comes from the ID table row.
TEST(ClassicDeliveredModule, ColourKindNineFetchesTheBlockWithoutReadingIt) {
  testing::LiveBlockGuard guard;
  Row0Context context;
  ASSERT_EQ(context.Create(0, nullptr, 0, 9), HT_OK);
  const ClassicTables& t = *SetOf(context.context).block;
  EXPECT_EQ(t.planeCount, 0);
  EXPECT_EQ(t.lut, nullptr);
  EXPECT_EQ(t.cmmId, 11);
}

TEST(ClassicDeliveredModule, AllocationFaultSweep) {
  testing::LiveBlockGuard guard;
  int32_t count = 0;
  const IdTableRow& row = DeliveredRows(&count).rows[0];
  HostParams p(test::ModuleImage());
  SelectDeliveredRow(row, &p);
  HtContext* context = nullptr;
  // Only a successful run leaves a context, which the cleanup ends. A faulted run has to release
  // everything itself, or the sweep's block count is off.
  testing::SweepFaults(
      [&] {
        const int32_t status = VuveInit(&context, 1, &p.init);
        // The ink path that follows the dot table reports a failed start as 512.
        if (status == HT_ERR_PARAM) {
          // Turns the status back into the one the sweep expects for the armed kind. The question
          // must be asked here, inside the run, because the sweep resets the faults right after
          // it.
          return HtFaultFired(HtFaultOp::kAlloc) ? HT_ERR_ALLOC : HT_ERR_LOCK;
        }
        return status;
      },
      [&] { EXPECT_EQ(VuveEnd(context), HT_OK); });
}

}  // namespace
}  // namespace dotgen
