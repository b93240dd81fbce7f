// The operation tables of the object kinds: which kind serves which parameters, and
// that an object whose kind word has no table is refused without touching its impl.
#include "api/kind_ops.h"

#include <gtest/gtest.h>

#include "api/context.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::LiveBlockGuard;

TEST(KindOps, KindWordsPickTheirTables) {
  ASSERT_NE(TableSetOpsOf(kTableSetClassic), nullptr);
  ASSERT_NE(TableSetOpsOf(kTableSetExtended), nullptr);
  EXPECT_EQ(TableSetOpsOf(kTableSetClassic)->kind, kTableSetClassic);
  EXPECT_EQ(TableSetOpsOf(kTableSetExtended)->kind, kTableSetExtended);
  ASSERT_NE(EngineOpsOf(kEngineV1), nullptr);
  ASSERT_NE(EngineOpsOf(kEngineV2), nullptr);
  EXPECT_EQ(EngineOpsOf(kEngineV1)->kind, kEngineV1);
  EXPECT_EQ(EngineOpsOf(kEngineV2)->kind, kEngineV2);
  EXPECT_NE(EngineOpsOf(kEngineV1), EngineOpsOf(kEngineV2));
  for (int32_t kind : {-1, 2, 7, 1000}) EXPECT_EQ(TableSetOpsOf(kind), nullptr) << kind;
  for (int32_t kind : {-1, 0, 3, 1000}) EXPECT_EQ(EngineOpsOf(kind), nullptr) << kind;
}

TEST(KindOps, DocumentTypeSevenAloneSelectsTheExtendedSet) {
  struct Case {
    int32_t docType;
    int32_t kind;
  };
  const Case cases[] = {{7, kTableSetExtended}, {0, kTableSetClassic}, {1, kTableSetClassic},
                        {6, kTableSetClassic},  {8, kTableSetClassic}, {-7, kTableSetClassic}};
  for (const Case& c : cases) {
    TableSetParams params{};
    params.docType = c.docType;
    EXPECT_EQ(TableSetOpsFor(params).kind, c.kind) << c.docType;
  }
  EXPECT_EQ(EngineOpsFor(kTableSetExtended).kind, kEngineV2);
  EXPECT_EQ(EngineOpsFor(kTableSetClassic).kind, kEngineV1);
}

// An engine or table set whose kind word names no table: every operation reports
// HT_ERR_RESOURCE or a neutral result, and destroying it still frees its own block.
TEST(KindOps, UnservedKindIsRefusedAndStillFreed) {
  LiveBlockGuard guard;
  int32_t status = HT_OK;
  HtHandle handle = 0;
  auto* engine = HtNewZeroed<Engine>(&handle, &status);
  ASSERT_NE(engine, nullptr);
  engine->selfHandle = handle;
  engine->kind = 9;
  engine->impl = reinterpret_cast<void*>(0x10);  // would fault if any operation used it
  int32_t next = 5;
  const uint8_t byte = 0;
  EXPECT_EQ(EngineLoad(engine, {&byte, 1}, &next), HT_ERR_RESOURCE);
  EXPECT_EQ(next, 5);
  EXPECT_EQ(EngineHalftone(engine, nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, 0), HT_ERR_RESOURCE);
  EXPECT_EQ(EnginePageEnd(engine), HT_ERR_RESOURCE);
  EXPECT_EQ(EnginePostInit(engine, 0, 0), HT_ERR_RESOURCE);
  uint32_t size = 77;
  EXPECT_EQ(EngineGetE3Slut(engine, &size), nullptr);
  EXPECT_EQ(EngineWorkSize(engine), 0u);
  EXPECT_EQ(EngineDestroy(engine), HT_ERR_RESOURCE);

  auto* tableSet = HtNewZeroed<TableSet>(&handle, &status);
  ASSERT_NE(tableSet, nullptr);
  tableSet->selfHandle = handle;
  tableSet->view.kind = 9;
  tableSet->impl = reinterpret_cast<void*>(0x10);
  EXPECT_EQ(TableSetLoad(tableSet, {&byte, 1}, &next), HT_ERR_RESOURCE);
  const TableSetView* view = TableSetHandOver(tableSet);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->handOver, nullptr);
  EXPECT_EQ(TableSetWorkSize(tableSet), kTableSetBlockBytes);
  EXPECT_EQ(TableSetDestroy(tableSet), HT_ERR_RESOURCE);
}

}  // namespace
}  // namespace dotgen
