// Test helper: VuveInit under every allocation and lock fault in turn.
#pragma once

#include <gtest/gtest.h>

#include "dotgen/dotgen.h"
#include "platform/memory.h"
#include "support/live_blocks.h"

namespace dotgen::testing {

// Creates a context from `init` with the n-th allocation (then lock) failing, n = 1,
// 2, ... until a run completes; each run must report the fault and leave no block
// behind. The follow-up reports a failed start of the ink path, and Engine V2 a curve
// set it could not make, as 512, whatever the memory fault; that counts as the
// injected fault.
inline void SweepInitFaults(const HtInitParams& init) {
  HtContext* context = nullptr;
  SweepFaults(
      [&] {
        const int32_t status = VuveInit(&context, 1, &init);
        if (status == HT_ERR_PARAM) {
          return HtFaultFired(HtFaultOp::kAlloc) ? HT_ERR_ALLOC : HT_ERR_LOCK;
        }
        return status;
      },
      [&] {
        if (context != nullptr) {
          EXPECT_EQ(VuveEnd(context), HT_OK);
        }
        context = nullptr;
      });
}

}  // namespace dotgen::testing
