// Context lifecycle through the exports: argument checks, table sets, the engine
// kind, resource chains, memory count, teardown and allocation faults.
#include "api/context.h"

#include <gtest/gtest.h>

#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v1/engine_v1.h"
#include "support/classic_module.h"
#include "support/extended_set_inputs.h"
#include "support/host_params.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::HostParams;
using testing::LiveBlockGuard;
using testing::MakeModule;

// A module whose ID table row the host settings of Select() choose.
std::vector<uint8_t> SmallModule() { return testing::ClassicModule().Build(); }

// Host settings for SmallModule(); both table sets select its row.
void Select(HostParams* p) {
  testing::SelectRow(p);
  // Both sets are filled even for tests that use one; dualTableSets decides whether B is built.
  p->tableSetB = p->tableSetA;
}

TEST(ContextCreate, ArgumentErrorsAllocateNothing) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = SmallModule();
  HostParams p(module);
  Select(&p);
  // An invalid but non-null pointer makes the later null checks meaningful: they pass if VuveInit
  // itself cleared the output. It is not dereferenced here.
  HtContext* context = reinterpret_cast<HtContext*>(0x1);

  EXPECT_EQ(VuveInit(nullptr, 1, &p.init), HT_ERR_PARAM);
  EXPECT_EQ(VuveInit(&context, 2, &p.init), HT_ERR_PARAM);
  EXPECT_EQ(context, nullptr);
  // The refused version above already cleared the output, so the marker is set again to observe
  // the null-parameter path separately.
  context = reinterpret_cast<HtContext*>(0x1);
  EXPECT_EQ(VuveInit(&context, 1, nullptr), HT_ERR_PARAM);
  EXPECT_EQ(context, nullptr);

  // Each variant copies the valid block and spoils one requirement, so no other check can explain
  // the refusal.
  HtInitParams noA = p.init;
  noA.tableSetA = nullptr;
  EXPECT_EQ(VuveInit(&context, 1, &noA), HT_ERR_PARAM);
  HtInitParams noEngine = p.init;
  noEngine.engineParams = nullptr;
  EXPECT_EQ(VuveInit(&context, 1, &noEngine), HT_ERR_PARAM);
  HtInitParams dualWithoutB = p.init;
  dualWithoutB.dualTableSets = 1;
  dualWithoutB.tableSetB = nullptr;
  HtFaultArm(HtFaultOp::kAlloc, 1);  // any allocation would fire this
  EXPECT_EQ(VuveInit(&context, 1, &dualWithoutB), HT_ERR_PARAM);
  // The missing set B must be noticed before the first allocation, not after set A has been built
  // and has to be undone.
  EXPECT_FALSE(HtFaultFired(HtFaultOp::kAlloc));
  EXPECT_EQ(context, nullptr);
}

TEST(ContextCreate, OneOrTwoTableSetsAndTheirMemoryCount) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = SmallModule();
  // Only the value 1 asks for a second table set. A value of 2 behaves like 0, and then a null B
  // pointer is accepted because B is not needed.
  struct Case {
    int32_t dual;
    bool nullB;
    bool expectB;
  } cases[] = {{0, false, false}, {1, false, true}, {2, false, false}, {2, true, false}};
  for (const Case& c : cases) {
    HostParams p(module);
    Select(&p);
    p.init.dualTableSets = c.dual;
    if (c.nullB) p.init.tableSetB = nullptr;
    HtContext* context = nullptr;
    ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK) << "dual " << c.dual;
    ASSERT_NE(context, nullptr);
    EXPECT_NE(context->tableSetA, nullptr);
    EXPECT_EQ(context->tableSetB != nullptr, c.expectB) << "dual " << c.dual;
    uint32_t tableSets = c.expectB ? 2 : 1;
    // The reported size is a sum over the parts: the context block, the engine's own figure, a
    // fixed 728532, 1512 for each table set and each set's own figure. A second set therefore adds
    // 1512 plus its work size, and B is queried only when it exists.
    uint32_t expected = kContextBlockBytes + EngineWorkSize(context->engine) + 728532 +
                        tableSets * 1512 + TableSetWorkSize(context->tableSetA) +
                        (c.expectB ? TableSetWorkSize(context->tableSetB) : 0);
    EXPECT_EQ(VuveWorkSize(context), expected);
    EXPECT_GE(TableSetWorkSize(context->tableSetA), 16u);
    EXPECT_EQ(VuveEnd(context), HT_OK);
  }
}

TEST(ContextCreate, EngineKindFollowsTableSetA) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = testing::ClassicAndExtendedModule();
  // Both types run against the same module: 7 takes the extended row and 4 the classic one, so a
  // different engine can only come from the settings.
  for (int32_t docType : {4, 7}) {
    HostParams p(module);
    if (docType == kExtendedDocType) {
      testing::SelectExtendedRow(&p);
    } else {
      Select(&p);
    }
    p.engine.word13 = 2;  // no engine word chooses the engine
    HtContext* context = nullptr;
    ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
    bool extended = docType == kExtendedDocType;
    // The chain of choice is document type, then table set kind, then engine kind: 7 leads to the
    // extended set and V2, 4 to the classic set and V1.
    EXPECT_EQ(context->tableSetA->view.kind, extended ? kTableSetExtended : kTableSetClassic);
    EXPECT_EQ(context->engine->kind, extended ? kEngineV2 : kEngineV1);
    EXPECT_EQ(VuveEnd(context), HT_OK);
  }
}

TEST(ContextCreate, MissingChainResourceGivesOneAndLeaksNothing) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = MakeModule({{5, {1, 2, 3}}});  // no ID table
  HostParams p(module);
  Select(&p);
  HtContext* context = reinterpret_cast<HtContext*>(0x1);
  EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_ERR_RESOURCE);
  EXPECT_EQ(context, nullptr);
  // A null data module counts as a missing resource, not as a bad argument, so the status is the
  // same as for a module lacking its ID table.
  p.init.dataModule = nullptr;
  EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_ERR_RESOURCE);
  // Table set B's chain fails the same way after A was built: B's row names an ink
  // block the module lacks.
  std::vector<uint8_t> good = testing::ClassicAndExtendedModule(false);
  HostParams dual(good);
  testing::SelectExtendedRow(&dual);
  // The order of these steps matters: B takes a copy of the extended settings before A is switched
  // to type 4. A then builds as a classic set and the failure comes from B, which forces the
  // release of a finished A.
  dual.tableSetB = dual.tableSetA;
  dual.tableSetA.docType = 4;
  dual.init.dualTableSets = 1;
  EXPECT_EQ(VuveInit(&context, 1, &dual.init), HT_ERR_RESOURCE);
  EXPECT_EQ(context, nullptr);
}

TEST(ContextCreate, AllocationFaultSweep) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = SmallModule();
  // With dual 1 the sweep also reaches faults inside B's construction, when A already exists and
  // must be released.
  for (int32_t dual : {0, 1}) {
    HostParams p(module);
    Select(&p);
    p.init.dualTableSets = dual;
    HtContext* context = nullptr;
    testing::SweepFaults(
        [&] {
          // Set afresh on each attempt, since an earlier failure leaves null behind and would hide
          // a path that forgets to clear the output.
          context = reinterpret_cast<HtContext*>(0x1);
          int32_t status = VuveInit(&context, 1, &p.init);
          if (status != HT_OK) {
            EXPECT_EQ(context, nullptr);
          }
          return status;
        },
        [&] { EXPECT_EQ(VuveEnd(context), HT_OK); },
        // Engine V1's post-init reports any failure of its curve set as 512.
        10000, HT_ERR_PARAM);
  }
}

TEST(ContextEnd, NullContextsGiveNeutralResults) {
  // Ending a null context succeeds, so a caller can end it unconditionally after a failed
  // VuveInit. The drawing calls treat null as an error instead.
  EXPECT_EQ(VuveEnd(nullptr), HT_OK);
  EXPECT_EQ(VuveWorkSize(nullptr), 0u);
  EXPECT_EQ(HalftonePageEnd(nullptr), HT_ERR_PARAM);
  EXPECT_EQ(Halftone(nullptr, nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, 0), HT_ERR_PARAM);
}

TEST(ContextEnd, ContextWithoutEngineRefusesCalls) {
  LiveBlockGuard guard;
  HtHandle handle = 0;
  int32_t status = 0;
  auto* context = HtNewZeroed<HtContext>(&handle, &status);
  ASSERT_NE(context, nullptr);
  // VuveEnd needs the block's own handle to free it, and a context assembled by hand does not get
  // one automatically.
  context->selfHandle = handle;
  EXPECT_EQ(HalftonePageEnd(context), HT_ERR_PARAM);
  EXPECT_EQ(Halftone(context, nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, 0), HT_ERR_PARAM);
  // With neither engine nor table sets the sum shrinks to 20; the fixed 728532 of a full context
  // is not counted either.
  EXPECT_EQ(VuveWorkSize(context), 20u);
  EXPECT_EQ(VuveEnd(context), HT_OK);
}

TEST(ContextEnd, FirstFailingDestroyWinsAndTheRestIsReleased) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = testing::ClassicAndExtendedModule();
  HostParams p(module);
  testing::SelectExtendedRow(&p);  // table set A's first free is its extended set's block
  HtContext* context = nullptr;
  ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
  // Saved now because the table set that holds this pointer is gone after VuveEnd. The extended
  // set's address serves as the handle of its block.
  HtHandle extendedSet = reinterpret_cast<HtHandle>(context->tableSetA->impl);
  // That block refuses to be freed: it stays, everything else goes.
  HtFaultArm(HtFaultOp::kFree, 1);
  EXPECT_EQ(VuveEnd(context), HT_ERR_FREE);
  // Exactly one block above the starting count: the refused one stays, and teardown went on past
  // the error to release the others.
  EXPECT_EQ(HtLiveBlocks(), guard.start() + 1);
  HtFaultReset();
  // With the fault cleared, the survivor is freed by hand, which brings the count back to where
  // the guard started.
  EXPECT_EQ(HtMemFree(extendedSet), HT_OK);
}

TEST(ContextEnd, EngineUnlockRefusalIsReported) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = SmallModule();
  HostParams p(module);
  Select(&p);
  HtContext* context = nullptr;
  ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
  Engine* engine = context->engine;
  HtHandle engineHandle = engine->selfHandle;
  // Detaching the engine leaves it to this test alone; otherwise the final VuveEnd would destroy
  // it a second time.
  context->engine = nullptr;
  // Only the engine object's own block is under test: its implementation goes first.
  ASSERT_EQ(engine->kind, kEngineV1);
  ASSERT_EQ(V1Destroy(engine->impl), HT_OK);
  // Cleared so that EngineDestroy does not run V1Destroy again on an implementation already
  // released.
  engine->impl = nullptr;
  HtFaultArm(HtFaultOp::kUnlock, 1);
  EXPECT_EQ(EngineDestroy(engine), HT_ERR_UNLOCK);  // not freed
  HtFaultReset();
  HtFaultArm(HtFaultOp::kFree, 1);
  EXPECT_EQ(EngineDestroy(engine), HT_ERR_FREE);  // still not freed
  HtFaultReset();
  // The third attempt succeeds only if both refusals left the object intact: each one has to keep
  // the engine readable, with its handle, for a later retry.
  EXPECT_EQ(EngineDestroy(engine), HT_OK);
  EXPECT_NE(engineHandle, 0u);
  EXPECT_EQ(VuveEnd(context), HT_OK);
}

TEST(ContextE3Slut, NullOutputsAndAbsentTable) {
  LiveBlockGuard guard;
  std::vector<uint8_t> module = SmallModule();
  HostParams p(module);
  Select(&p);
  // All three outputs start with non-neutral values, so the checks below can tell cleared results
  // from untouched ones.
  HtContext* context = reinterpret_cast<HtContext*>(0x1);
  const void* table = reinterpret_cast<const void*>(0x1);
  uint32_t size = 77;
  EXPECT_EQ(VuveGetE3Slut(nullptr, &table, &size, 1, &p.init), HT_ERR_PARAM);
  EXPECT_EQ(VuveGetE3Slut(&context, nullptr, &size, 1, &p.init), HT_ERR_PARAM);
  EXPECT_EQ(VuveGetE3Slut(&context, &table, nullptr, 1, &p.init), HT_ERR_PARAM);
  // All output pointers are valid here and just the version is wrong, yet the outputs are still
  // reset to null, 0 and null.
  EXPECT_EQ(VuveGetE3Slut(&context, &table, &size, 2, &p.init), HT_ERR_PARAM);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(context, nullptr);
  // An engine that hands out no table: the context is destroyed and 512 returned.
  context = reinterpret_cast<HtContext*>(0x1);
  // The arguments are valid this time, but the status equals that of a bad argument, so a caller
  // cannot tell the two apart by status.
  EXPECT_EQ(VuveGetE3Slut(&context, &table, &size, 1, &p.init), HT_ERR_PARAM);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(table, nullptr);
}

TEST(OptionDirectory, OptionByteIsAddedOrRedirected) {
  LiveBlockGuard guard;
  const uint8_t option = 0x5A;
  const int32_t inkScale = 1024;
  const char blob[] = "x";
  // These structs mirror KeyedDirectory's layout with a fixed number of entries, so they can be
  // cast to it. The count leaves out the closing entry with key 0.
  struct {
    intptr_t count;
    HtKeyedEntry entry[4];
  } withOption = {3, {{0x300, &inkScale}, {HT_KEY_OPTION_BYTE, blob}, {560, blob}, {0, nullptr}}},
    withoutOption = {2, {{0x300, &inkScale}, {560, blob}, {0, nullptr}, {0, nullptr}}};

  // A null host gives a directory with the option alone. An existing option entry is redirected in
  // place, so the count stays 3; without one the option is appended at index 2 and the count grows
  // from 2 to 3.
  struct Case {
    const KeyedDirectory* host;
    intptr_t count;
    int optionAt;
  } cases[] = {
      {nullptr, 1, 0},
      {reinterpret_cast<const KeyedDirectory*>(&withOption), 3, 1},
      {reinterpret_cast<const KeyedDirectory*>(&withoutOption), 3, 2},
  };
  for (const Case& c : cases) {
    HtHandle handle = 0;
    int32_t status = -1;
    KeyedDirectory* d = OptionDirectoryCreate(c.host, &option, &handle, &status);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(status, HT_OK);
    EXPECT_EQ(d->count, c.count);
    for (intptr_t i = 0; i < d->count; ++i) {
      if (i == c.optionAt) {
        EXPECT_EQ(d->entry[i].key, HT_KEY_OPTION_BYTE);
        // The entry holds the address of the caller's byte, not a copy, so the byte must outlive
        // the directory.
        EXPECT_EQ(d->entry[i].value, &option);
      } else {
        EXPECT_EQ(d->entry[i].key, c.host->entry[i].key);
        EXPECT_EQ(d->entry[i].value, c.host->entry[i].value);
      }
    }
    // The closing key 0 lies just past the count and must be present after an append too.
    EXPECT_EQ(d->entry[d->count].key, 0);
    EXPECT_EQ(HtFreeLocked(handle), HT_OK);
  }
  // A negative count is refused before any directory is handed out: the result is null and the
  // reason is in status.
  struct {
    intptr_t count;
    HtKeyedEntry entry[1];
  } negative = {-1, {{0, nullptr}}};
  HtHandle handle = 0;
  int32_t status = 0;
  EXPECT_EQ(OptionDirectoryCreate(reinterpret_cast<const KeyedDirectory*>(&negative), &option,
                                  &handle, &status),
            nullptr);
  EXPECT_EQ(status, HT_ERR_PARAM);
}

}  // namespace
}  // namespace dotgen
