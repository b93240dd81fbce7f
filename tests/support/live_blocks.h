// Test helper: asserts that a scope leaves the live-block count where it found it.
#pragma once

#include <gtest/gtest.h>

#include "platform/memory.h"

namespace dotgen::testing {

class LiveBlockGuard {
 public:
  LiveBlockGuard() : start_(HtLiveBlocks()) {}
  ~LiveBlockGuard() {
    HtFaultReset();
    EXPECT_EQ(HtLiveBlocks(), start_) << "blocks leaked or double-freed";
  }
  int64_t start() const { return start_; }

 private:
  int64_t start_;
};

// Runs op with the n-th alloc (then lock) failing, n = 1, 2, ... until op stops
// reporting the injected status; op returns the status it saw. Every faulted run
// must give `expected` for its kind (or `alsoAccepted` when not 0: a step that reports
// any failure of its own as one status) and leave the live-block count unchanged.
template <typename Op, typename Cleanup>
void SweepFaults(Op op, Cleanup cleanupOnSuccess, int maxRuns = 10000, int32_t alsoAccepted = 0) {
  for (HtFaultOp kind : {HtFaultOp::kAlloc, HtFaultOp::kLock}) {
    int32_t expected = kind == HtFaultOp::kAlloc ? 257 : 258;
    bool succeeded = false;
    for (uint32_t n = 1; n <= static_cast<uint32_t>(maxRuns) && !succeeded; ++n) {
      int64_t start = HtLiveBlocks();
      HtFaultReset();
      HtFaultArm(kind, n);
      int32_t status = op();
      bool fired = HtFaultFired(kind);
      HtFaultReset();
      if (!fired) {
        EXPECT_EQ(status, 0) << "run " << n << " without a fault failed";
        cleanupOnSuccess();
        succeeded = true;
      } else {
        if (alsoAccepted == 0 || status != alsoAccepted) {
          EXPECT_EQ(status, expected) << "fault at call " << n;
        }
      }
      EXPECT_EQ(HtLiveBlocks(), start) << "fault at call " << n;
    }
    EXPECT_TRUE(succeeded) << "never completed without a fault";
  }
}

}  // namespace dotgen::testing
