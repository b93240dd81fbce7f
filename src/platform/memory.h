// Global-memory layer: every block the library owns comes from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dotgen {

// A memory handle is the block's address; 0 means "no block".
using HtHandle = uintptr_t;

// The record some objects keep for each block they own.
struct MemBlock {
  uint32_t size;
  void* pointer;
  HtHandle handle;
};

HtHandle HtMemAlloc(size_t size, bool zeroFill);
void* HtMemLock(HtHandle handle);     // the block's address, or null when the lock fails
int32_t HtMemUnlock(HtHandle handle); // 0; non-zero only when a fault is injected
int32_t HtMemFree(HtHandle handle);   // 0, or -1 when the free is refused
int32_t HtMemRelease(HtHandle handle);  // unlock and free: HT_ERR_UNLOCK, or HtMemFree's result

// Allocates and locks. Writes the handle and 0/HT_ERR_ALLOC/HT_ERR_LOCK (HT_ERR_PARAM for a null
// handle output).
void* HtAllocLocked(HtHandle* handleOut, int32_t* statusOut, size_t size, bool zeroFill);
// Unlocks and frees: 0 for null; HT_ERR_UNLOCK unlock failed (freed anyway), HT_ERR_FREE free
// failed.
int32_t HtFreeLocked(HtHandle handle);
// Fills a MemBlock: HT_ERR_ALLOC alloc failed, HT_ERR_LOCK lock failed (block freed), else 0.
int32_t HtBlockAlloc(MemBlock* block, size_t size, bool zeroFill);

// Typed form of HtAllocLocked for one zero-filled object.
template <typename T>
T* HtNewZeroed(HtHandle* handleOut, int32_t* statusOut) {
  return static_cast<T*>(HtAllocLocked(handleOut, statusOut, sizeof(T), true));
}

// A zero-filled object that owns its block: its selfHandle names the block, through
// which it later releases itself. Null with the allocator's status on failure.
template <typename T>
T* HtNewOwned(int32_t* statusOut) {
  HtHandle handle = 0;
  T* object = HtNewZeroed<T>(&handle, statusOut);
  if (object != nullptr) object->selfHandle = handle;
  return object;
}

// ---- Accounting and fault injection (tests and fuzzers only) ----

// Number of blocks allocated and not yet freed, over the whole process.
int64_t HtLiveBlocks();

// The largest size asked of HtMemAlloc since the last reset, granted or not.
size_t HtLargestRequest();
void HtLargestRequestReset();

enum class HtFaultOp { kAlloc = 0, kLock = 1, kUnlock = 2, kFree = 3 };

// Makes the n-th call (1-based, counted from now) of op fail once; n = 0 disarms it.
void HtFaultArm(HtFaultOp op, uint32_t n);
// Disarms every fault and resets the call counters.
void HtFaultReset();
// True when an armed fault of op has fired since it was armed.
bool HtFaultFired(HtFaultOp op);

}  // namespace dotgen
