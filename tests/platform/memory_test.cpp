// Memory layer: status words, the live-block count and the fault switch.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include "dotgen/dotgen.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::LiveBlockGuard;

// Checks the handle-based allocator by the status each call returns and by the live-block count,
// taking LiveBlockGuard's start() as the baseline. HtFaultArm makes a chosen later call of one
// operation fail, so the failure paths run without real memory exhaustion. Null handles are
// accepted by the two free calls, while releasing one reports an unlock error and locking one
// gives null.
TEST(Memory, NullHandles) {
  EXPECT_EQ(HtMemFree(0), HT_OK);
  EXPECT_EQ(HtMemRelease(0), HT_ERR_UNLOCK);
  EXPECT_EQ(HtFreeLocked(0), HT_OK);
  EXPECT_EQ(HtMemLock(0), nullptr);
}

TEST(Memory, AllocatedBlocksAreCountedAndZeroFilled) {
  LiveBlockGuard guard;
  HtHandle handle = HtMemAlloc(64, true);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(HtLiveBlocks(), guard.start() + 1);
  auto* p = static_cast<uint8_t*>(HtMemLock(handle));
  ASSERT_EQ(reinterpret_cast<HtHandle>(p), handle);  // fixed blocks: address == handle
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(HtMemRelease(handle), HT_OK);
}

TEST(Memory, AllocLockedReportsEachFailure) {
  LiveBlockGuard guard;
  // Preset to a value no check expects, so the test notices if the call leaves the status
  // unwritten.
  int32_t status = -7;
  EXPECT_EQ(HtAllocLocked(nullptr, &status, 16, true), nullptr);
  EXPECT_EQ(status, HT_ERR_PARAM);

  // A nonzero start value proves that a failed call clears the handle.
  HtHandle handle = 99;
  HtFaultArm(HtFaultOp::kAlloc, 1);
  EXPECT_EQ(HtAllocLocked(&handle, &status, 16, true), nullptr);
  EXPECT_EQ(status, HT_ERR_ALLOC);
  EXPECT_EQ(handle, 0u);

  // Here the allocation succeeds and the lock after it fails, so the call has to undo its own
  // allocation.
  HtFaultArm(HtFaultOp::kLock, 1);
  EXPECT_EQ(HtAllocLocked(&handle, &status, 16, true), nullptr);
  EXPECT_EQ(status, HT_ERR_LOCK);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(HtLiveBlocks(), guard.start());  // the block behind the failed lock is gone
}

TEST(Memory, FreeLockedFreesEvenWhenUnlockFails) {
  LiveBlockGuard guard;
  HtHandle handle = 0;
  int32_t status = 0;
  ASSERT_NE(HtAllocLocked(&handle, &status, 16, false), nullptr);
  HtFaultArm(HtFaultOp::kUnlock, 1);
  // The status reports the failed unlock although the block is gone, so a caller must not free the
  // handle again on this error.
  EXPECT_EQ(HtFreeLocked(handle), HT_ERR_UNLOCK);
  EXPECT_EQ(HtLiveBlocks(), guard.start());
}

TEST(Memory, RefusedFreeIsReported) {
  LiveBlockGuard guard;
  HtHandle handle = HtMemAlloc(8, false);
  HtHandle second = HtMemAlloc(8, false);
  HtFaultArm(HtFaultOp::kFree, 1);
  EXPECT_EQ(HtMemFree(handle), HT_ERR_RELEASE);
  // The first armed fault was used up by HtMemFree, so it is armed again. The same refusal has a
  // different code here: HT_ERR_FREE instead of HT_ERR_RELEASE.
  HtFaultArm(HtFaultOp::kFree, 1);
  EXPECT_EQ(HtFreeLocked(second), HT_ERR_FREE);
  HtFaultReset();
  // Neither block went; free them for real.
  EXPECT_EQ(HtMemFree(handle), HT_OK);
  EXPECT_EQ(HtMemFree(second), HT_OK);
}

TEST(Memory, ReleaseWithRefusedUnlockKeepsTheBlock) {
  LiveBlockGuard guard;
  HtHandle handle = HtMemAlloc(8, false);
  HtFaultArm(HtFaultOp::kUnlock, 1);
  // Unlike HtFreeLocked, a release stops at the failed unlock; the handle stays valid and the
  // caller still has to release it.
  EXPECT_EQ(HtMemRelease(handle), HT_ERR_UNLOCK);
  EXPECT_EQ(HtLiveBlocks(), guard.start() + 1);
  EXPECT_EQ(HtMemRelease(handle), HT_OK);
}

TEST(Memory, BlockAllocFillsOrClearsTheRecord) {
  LiveBlockGuard guard;
  MemBlock block{};
  HtFaultArm(HtFaultOp::kAlloc, 1);
  EXPECT_EQ(HtBlockAlloc(&block, 32, true), HT_ERR_ALLOC);
  EXPECT_EQ(block.handle, 0u);
  HtFaultArm(HtFaultOp::kLock, 1);
  EXPECT_EQ(HtBlockAlloc(&block, 32, true), HT_ERR_LOCK);
  EXPECT_EQ(block.handle, 0u);
  EXPECT_EQ(HtLiveBlocks(), guard.start());
  HtFaultReset();
  ASSERT_EQ(HtBlockAlloc(&block, 32, true), HT_OK);
  EXPECT_EQ(block.size, 32u);
  EXPECT_EQ(reinterpret_cast<HtHandle>(block.pointer), block.handle);
  EXPECT_EQ(HtFreeLocked(block.handle), HT_OK);
}

TEST(Memory, FaultFiresOnTheNthCallOnly) {
  LiveBlockGuard guard;
  // The count includes the failing call: a and b pass, c is refused, and d passes because the
  // fault fires once.
  HtFaultArm(HtFaultOp::kAlloc, 3);
  HtHandle a = HtMemAlloc(4, false), b = HtMemAlloc(4, false), c = HtMemAlloc(4, false),
           d = HtMemAlloc(4, false);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_EQ(c, 0u);
  EXPECT_NE(d, 0u);
  EXPECT_TRUE(HtFaultFired(HtFaultOp::kAlloc));
  for (HtHandle h : {a, b, d}) EXPECT_EQ(HtMemFree(h), HT_OK);
}

}  // namespace
}  // namespace dotgen
