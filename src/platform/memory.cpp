// Global-memory layer with a live-block count and a fault switch. The allocator
// behind it is the platform form's (platform/memory_form.h).
#include "platform/memory.h"

#include <atomic>

#include "dotgen/dotgen.h"
#include "platform/memory_form.h"

namespace dotgen {
namespace {

// Goes up only after FormAlloc succeeds and down only after FormFree does, so refused calls leave
// the count true to the blocks that exist.
std::atomic<int64_t> gLiveBlocks{0};
std::atomic<size_t> gLargestRequest{0};

// One operation's injected fault. Calls are counted only while armed, and fired stays set until
// the operation is armed again or reset.
struct FaultSlot {
  std::atomic<uint32_t> armedAt{0};  // call number that fails; 0 = disarmed
  std::atomic<uint32_t> calls{0};
  std::atomic<bool> fired{false};
};
// Indexed by the value of HtFaultOp, so the array size and the loop in HtFaultReset must follow
// that enum.
FaultSlot gFaults[4];

// True when this call of op is the one armed to fail.
bool FaultHits(HtFaultOp op) {
  FaultSlot& slot = gFaults[static_cast<int>(op)];
  uint32_t armed = slot.armedAt.load(std::memory_order_relaxed);
  if (armed == 0) return false;
  // fetch_add returns the old count, hence the + 1. Armed at 3, the third call gets 3 and fails;
  // the fourth gets 4 and passes, so a fault hits once.
  uint32_t call = slot.calls.fetch_add(1, std::memory_order_relaxed) + 1;
  if (call != armed) return false;
  slot.fired.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace

HtHandle HtMemAlloc(size_t size, bool zeroFill) {
  // The request is recorded before anything can refuse it. A failed exchange reloads largest, so
  // the loop ends once this size is stored or another thread has stored one at least as large.
  size_t largest = gLargestRequest.load(std::memory_order_relaxed);
  while (size > largest &&
         !gLargestRequest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
  }
  if (FaultHits(HtFaultOp::kAlloc)) return 0;
  // A zero-byte request still yields a distinct block, as the platform allocator does.
  size_t bytes = size == 0 ? 1 : size;
  HtHandle handle = FormAlloc(bytes, zeroFill);
  if (handle == 0) return 0;
  gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  return handle;
}

void* HtMemLock(HtHandle handle) {
  // A null handle returns before the fault check and so does not use up a counted call.
  if (handle == 0) return nullptr;
  if (FaultHits(HtFaultOp::kLock)) return nullptr;
  return reinterpret_cast<void*>(handle);
}

int32_t HtMemUnlock(HtHandle) {
  if (FaultHits(HtFaultOp::kUnlock)) return 1;
  return 0;
}

int32_t HtMemFree(HtHandle handle) {
  if (handle == 0) return 0;
  // An injected refusal leaves the block allocated and counted as live, so the caller still owns
  // it and can free it again.
  if (FaultHits(HtFaultOp::kFree)) return HT_ERR_RELEASE;
  if (!FormFree(handle)) return HT_ERR_RELEASE;
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  return 0;
}

int32_t HtMemRelease(HtHandle handle) {
  if (handle == 0) return HT_ERR_UNLOCK;
  // Unlike HtFreeLocked, this stops when the unlock is refused and the block stays allocated.
  if (HtMemUnlock(handle) != 0) return HT_ERR_UNLOCK;
  return HtMemFree(handle);
}

void* HtAllocLocked(HtHandle* handleOut, int32_t* statusOut, size_t size, bool zeroFill) {
  if (handleOut == nullptr) {
    *statusOut = HT_ERR_PARAM;
    return nullptr;
  }
  *handleOut = 0;
  HtHandle h = HtMemAlloc(size, zeroFill);
  if (h == 0) {
    *statusOut = HT_ERR_ALLOC;
    return nullptr;
  }
  void* p = HtMemLock(h);
  if (p == nullptr) {
    // The caller gets no handle on this path, so the block has to be freed here.
    HtMemFree(h);
    *statusOut = HT_ERR_LOCK;
    return nullptr;
  }
  *handleOut = h;
  *statusOut = HT_OK;
  return p;
}

int32_t HtFreeLocked(HtHandle handle) {
  if (handle == 0) return HT_OK;
  // A failed free overrides an unlock error, so HT_ERR_UNLOCK means that the block is gone.
  int32_t status = HtMemUnlock(handle) != 0 ? HT_ERR_UNLOCK : HT_OK;
  // The block goes even when the unlock is refused.
  if (HtMemFree(handle) != 0) status = HT_ERR_FREE;
  return status;
}

// On failure the handle is 0, while size and pointer keep their earlier contents; test the status
// or the handle, not the pointer.
int32_t HtBlockAlloc(MemBlock* block, size_t size, bool zeroFill) {
  block->handle = HtMemAlloc(size, zeroFill);
  if (block->handle == 0) return HT_ERR_ALLOC;
  void* p = HtMemLock(block->handle);
  if (p == nullptr) {
    HtMemFree(block->handle);
    block->handle = 0;
    return HT_ERR_LOCK;
  }
  block->size = static_cast<uint32_t>(size);
  block->pointer = p;
  return HT_OK;
}

int64_t HtLiveBlocks() { return gLiveBlocks.load(std::memory_order_relaxed); }

size_t HtLargestRequest() { return gLargestRequest.load(std::memory_order_relaxed); }

void HtLargestRequestReset() { gLargestRequest.store(0, std::memory_order_relaxed); }

void HtFaultArm(HtFaultOp op, uint32_t n) {
  FaultSlot& slot = gFaults[static_cast<int>(op)];
  // Restarting the count makes n relative to this call; with n = 0 FaultHits returns at its first
  // test.
  slot.calls.store(0, std::memory_order_relaxed);
  slot.fired.store(false, std::memory_order_relaxed);
  slot.armedAt.store(n, std::memory_order_relaxed);
}

void HtFaultReset() {
  for (int i = 0; i < 4; ++i) HtFaultArm(static_cast<HtFaultOp>(i), 0);
}

bool HtFaultFired(HtFaultOp op) {
  return gFaults[static_cast<int>(op)].fired.load(std::memory_order_relaxed);
}

}  // namespace dotgen
