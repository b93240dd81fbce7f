// Contexts on the extended table set through the public API: every row of the
// extended data module, the settings it refuses, a classic module asked for the
// extended kind, an extended table set B under a classic A, and allocation faults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/context.h"
#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_fixture.h"
#include "engine_v2/engine_v2_internal.h"
#include "idtable/id_table.h"
#include "store/module_layout.h"
#include "support/classic_module.h"
#include "support/context_faults.h"
#include "support/delivered_module.h"
#include "support/extended_set_inputs.h"
#include "support/host_params.h"
#include "support/live_blocks.h"
#include "tableset_extended/extended_tables.h"

namespace dotgen {
namespace {

using testing::HostParams;
using testing::LiveBlockGuard;

// The extended module's EXTEND rows as the classic reader of the same text sees them.
const IdRowStore& ExtendedRows(int32_t* count) { return testing::ExtendedModuleRows(count); }

const ToneAdjust& kNeutral = testing::kNeutralToneAdjust;

// Host settings that ask for `row` of the extended module with ink layout `layout`.
void AskForRow(const IdTableRow& row, int32_t layout, HostParams* p) {
  testing::SelectDeliveredRow(row, p);
  p->engine.inkSetRow = layout;
  p->tableSetA.docType = 7;
  p->tableSetA.toneAdjust = &kNeutral;
}

const ExtendedTables& HandOverOf(const HtContext* context) {
  return *static_cast<const ExtendedTables*>(context->tableSetA->view.handOver);
}

TEST(ExtendedContext, EveryRowOfTheExtendedModuleBuilds) {
  int32_t count = 0;
  const IdRowStore& store = ExtendedRows(&count);
  ASSERT_EQ(count, 14);
  const std::vector<int32_t> codes = {1, 4, 2, 5, 3, 0, 7, 11, 14, 15};
  for (int32_t i = 0; i < count; ++i) {
    const IdTableRow& row = store.rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    const int32_t layout = row.subType == 0 ? 9 : 16;
    const int32_t channels = layout == 9 ? 8 : 10;
    LiveBlockGuard guard;
    HostParams p(test::ExtendedModuleImage());
    AskForRow(row, layout, &p);
    HtContext* context = nullptr;
    ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
    ASSERT_EQ(context->tableSetA->view.kind, kTableSetExtended);
    EXPECT_EQ(context->engine->kind, kEngineV2);
    const ExtendedTables& t = HandOverOf(context);
    EXPECT_EQ(t.smbIndex, row.cSmbId);
    EXPECT_EQ(t.ditherIndex, row.ubecDither);
    EXPECT_EQ(t.vinfoIndex, row.ubecVinfo);
    EXPECT_EQ(t.inkDesc.inkIdIndex, row.inkId);
    EXPECT_STREQ(t.inkDesc.microName, row.micro);
    EXPECT_EQ(t.inkDesc.layout, layout);
    EXPECT_EQ(t.inkHeader.channelCount, channels);
    for (int32_t c = 0; c < kExtChannels; ++c) {
      EXPECT_EQ(t.inkCode[c], c < channels ? codes[c] : 255) << c;
    }
    // Engine V2's blocks at maxWidth 64: ink table, matrix, 20 error rows of 128 words,
    // the line bitmap and ten line buffers of 65 words.
    const auto* v2 = static_cast<const EngineV2*>(context->engine->impl);
    const uint32_t matrix = static_cast<uint32_t>(v2->screen[0] * v2->screen[1]) * 2 + 4;
    EXPECT_EQ(VuveWorkSize(context), 820368u + 10240u + matrix + 20u * 128 * 4 + (3u + 650) * 4);
    EXPECT_EQ(VuveEnd(context), HT_OK);
  }
}

TEST(ExtendedContext, RowAskedWithTheOtherLayoutRefused) {
  int32_t count = 0;
  const IdRowStore& store = ExtendedRows(&count);
  for (int32_t i = 0; i < count; ++i) {
    const IdTableRow& row = store.rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    LiveBlockGuard guard;
    HostParams p(test::ExtendedModuleImage());
    AskForRow(row, row.subType == 0 ? 16 : 9, &p);
    HtContext* context = nullptr;
    EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_ERR_MODE);
    EXPECT_EQ(context, nullptr);
  }
}

TEST(ExtendedContext, ClassicModuleServesNoExtendedSetting) {
  int32_t count = 0;
  const IdRowStore& store = ExtendedRows(&count);
  LiveBlockGuard guard;
  HostParams p(test::ModuleImage());
  AskForRow(store.rows[0], 9, &p);
  HtContext* context = nullptr;
  EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_ERR_MODE);
  EXPECT_EQ(context, nullptr);
}

TEST(ExtendedContext, ExtendedSetBUnderAClassicARefused) {
  const std::vector<uint8_t> module = testing::ClassicAndExtendedModule();
  LiveBlockGuard guard;
  HostParams p(module);
  testing::SelectRow(&p);
  p.engine.inkSetRow = 9;
  p.init.dualTableSets = 1;
  p.tableSetB = p.tableSetA;
  p.tableSetB.docType = 7;
  p.tableSetB.toneAdjust = &kNeutral;
  HtContext* context = nullptr;
  EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_ERR_MODE);
  EXPECT_EQ(context, nullptr);

  // Both table sets build on these settings; the engine is what refuses the pair.
  TableSet* a = nullptr;
  TableSet* b = nullptr;
  const TableSetView* viewA = nullptr;
  const TableSetView* viewB = nullptr;
  ASSERT_EQ(TableSetBuild(&a, &viewA, module.data(), &p.tableSetA, &p.engine, 0, 0), HT_OK);
  ASSERT_EQ(TableSetBuild(&b, &viewB, module.data(), &p.tableSetB, &p.engine, 0, 0), HT_OK);
  EXPECT_EQ(viewA->kind, kTableSetClassic);
  EXPECT_EQ(viewB->kind, kTableSetExtended);
  Engine* engine = nullptr;
  int32_t next = -1;
  EXPECT_EQ(EngineCreate(&p.engine, viewA, viewB, &next, &engine), HT_ERR_MODE);
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(TableSetDestroy(a), HT_OK);
  EXPECT_EQ(TableSetDestroy(b), HT_OK);

  // The extended row alone makes an Engine V2 context.
  HostParams q(module);
  testing::SelectExtendedRow(&q);
  ASSERT_EQ(VuveInit(&context, 1, &q.init), HT_OK);
  EXPECT_EQ(context->engine->kind, kEngineV2);
  EXPECT_EQ(VuveEnd(context), HT_OK);
}

// The whole context's size with a 16 x 16 default screen at maxWidth 100: the table
// sets, the context and Engine V2 with its blocks.
TEST(ExtendedContext, WorkSizeWithA16x16ScreenAtWidth100) {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> screen;
  screen.push_back({V2DefaultScreenIndex(0), testing::V2Screen(16, 16, {})});
  const std::vector<uint8_t> module = testing::ClassicAndExtendedModule(true, screen);
  LiveBlockGuard guard;
  HostParams p(module);
  testing::SelectExtendedRow(&p);
  p.engine.maxWidth = 100;
  HtContext* context = nullptr;
  ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
  const auto* v2 = static_cast<const EngineV2*>(context->engine->impl);
  ASSERT_EQ(v2->screen[0], 16);
  ASSERT_EQ(v2->screen[1], 16);
  EXPECT_EQ(VuveWorkSize(context), 848300u);
  EXPECT_EQ(VuveEnd(context), HT_OK);
}

TEST(ExtendedContext, EngineCreateRefusesExtendedBUnderClassicABeforeAllocating) {
  LiveBlockGuard guard;
  EngineParams params{};
  const int32_t handOver = 0;
  const TableSetView classic{kTableSetClassic, &handOver};
  const TableSetView extended{kTableSetExtended, &handOver};
  Engine* engine = nullptr;
  int32_t next = 5;
  HtFaultArm(HtFaultOp::kAlloc, 1);
  EXPECT_EQ(EngineCreate(&params, &classic, &extended, &next, &engine), HT_ERR_MODE);
  EXPECT_FALSE(HtFaultFired(HtFaultOp::kAlloc));
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(next, 5);
}

TEST(ExtendedContext, AllocationFaultSweepOverCreation) {
  int32_t count = 0;
  const IdRowStore& store = ExtendedRows(&count);
  LiveBlockGuard guard;
  for (int32_t i : {0, 10}) {
    HostParams p(test::ExtendedModuleImage());
    AskForRow(store.rows[i], store.rows[i].subType == 0 ? 9 : 16, &p);
    testing::SweepInitFaults(p.init);
  }
}

}  // namespace
}  // namespace dotgen
