// The extended table set as the context's chain drives it: creation and its checks,
// the two load states, the channel check, the ink scale, the hand-over block, the
// work size and teardown, with allocation faults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "support/extended_set_inputs.h"
#include "support/live_blocks.h"
#include "tableset_extended/extended_readers.h"
#include "tableset_extended/extended_table_set.h"

namespace dotgen {
namespace {

using testing::AmountAt;
using testing::ExtendedSetInputs;
using testing::LiveBlockGuard;
using testing::TablesOf;

// Lets the tests look inside the opaque pointer that ExtendedCreate returns. The reference stays
// good until ExtendedDestroy and shows what later loads change.
const ExtendedTableSet& SetOf(void* impl) { return *static_cast<const ExtendedTableSet*>(impl); }

struct CreateCase {
  const char* name;
  std::function<void(ExtendedSetInputs&)> edit;
  int32_t status;
};

// Every case starts from inputs that are accepted and changes one setting, mostly to a value on
// either side of a limit. Refused cases must also give back a null object and leave no block
// allocated.
TEST(ExtendedCreate, ChecksParametersAndToneAdjust) {
  // The tone must lie within a circle of radius 75: 45 and 60 give 2025 + 3600 = 5625 = 75 * 75,
  // while 45 and 61 give 5746. The 65536 cases square to 2^32, which is 0 in 32 bits, so a sum
  // that wrapped would wrongly pass as the centre. Gamma starts at 1, whiteCut is 0 or 1, and
  // darkLimit runs from -50 to 0.
  const CreateCase cases[] = {
      {"neutral block", [](ExtendedSetInputs&) {}, HT_OK},
      {"document type 4 is not the extended form",
       [](ExtendedSetInputs& in) { in.params.docType = 4; }, HT_ERR_MODE},
      {"engine word 2 zero", [](ExtendedSetInputs& in) { in.engine.inputKind = 0; }, HT_ERR_PARAM},
      {"engine word 3 of 15", [](ExtendedSetInputs& in) { in.engine.inkSetRow = 15; },
       HT_ERR_PARAM},
      {"engine word 3 of 16", [](ExtendedSetInputs& in) { in.engine.inkSetRow = 16; }, HT_OK},
      {"engine word 6 of 3", [](ExtendedSetInputs& in) { in.engine.outBits = 3; }, HT_ERR_PARAM},
      {"engine word 6 of 1", [](ExtendedSetInputs& in) { in.engine.outBits = 1; }, HT_OK},
      {"gamma 0", [](ExtendedSetInputs& in) { in.adjust.gamma = 0; }, HT_ERR_PARAM},
      {"gamma 1", [](ExtendedSetInputs& in) { in.adjust.gamma = 1; }, HT_OK},
      {"tone 45, 60 on the circle",
       [](ExtendedSetInputs& in) { in.adjust.toneX = 45, in.adjust.toneY = 60; }, HT_OK},
      {"tone -45, -60 on the circle",
       [](ExtendedSetInputs& in) { in.adjust.toneX = -45, in.adjust.toneY = -60; }, HT_OK},
      {"tone 45, 61 outside",
       [](ExtendedSetInputs& in) { in.adjust.toneX = 45, in.adjust.toneY = 61; }, HT_ERR_PARAM},
      {"tone 65536, 0 (squares to 2^32)", [](ExtendedSetInputs& in) { in.adjust.toneX = 65536; },
       HT_ERR_PARAM},
      {"tone 0, -65536", [](ExtendedSetInputs& in) { in.adjust.toneY = -65536; }, HT_ERR_PARAM},
      {"whiteCut 1", [](ExtendedSetInputs& in) { in.adjust.whiteCut = 1; }, HT_OK},
      {"whiteCut 2", [](ExtendedSetInputs& in) { in.adjust.whiteCut = 2; }, HT_ERR_PARAM},
      {"whiteCut -1", [](ExtendedSetInputs& in) { in.adjust.whiteCut = -1; }, HT_ERR_PARAM},
      {"darkLimit 1", [](ExtendedSetInputs& in) { in.adjust.darkLimit = 1; }, HT_ERR_PARAM},
      {"darkLimit -51", [](ExtendedSetInputs& in) { in.adjust.darkLimit = -51; }, HT_ERR_PARAM},
      {"darkLimit -50", [](ExtendedSetInputs& in) { in.adjust.darkLimit = -50; }, HT_OK},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    LiveBlockGuard guard;
    ExtendedSetInputs in;
    c.edit(in);
    // A value that is not null, so that a refused creation passes only if it really writes null
    // here. In the same way, 99 in next shows that a successful one writes 0.
    void* impl = reinterpret_cast<void*>(1);
    int32_t next = 99;
    EXPECT_EQ(in.Create(&impl, &next), c.status);
    if (c.status != HT_OK) {
      EXPECT_EQ(impl, nullptr);
      EXPECT_EQ(HtLiveBlocks(), guard.start());  // nothing stays allocated
      continue;
    }
    ASSERT_NE(impl, nullptr);
    // Table 0 is the index, the first one the caller has to load.
    EXPECT_EQ(next, 0);
    EXPECT_EQ(ExtendedDestroy(impl), HT_OK);
  }
}

TEST(ExtendedCreate, EachBendOutsideTwentyFiveRefused) {
  // Pointers to members let one loop try all four bends at both limits and one step beyond each.
  int32_t ToneAdjust::*const bends[] = {&ToneAdjust::midBend, &ToneAdjust::contrastBend,
                                        &ToneAdjust::shadowBend, &ToneAdjust::highlightBend};
  for (int32_t ToneAdjust::*bend : bends) {
    for (const auto& [value, status] : {std::pair{26, HT_ERR_PARAM}, std::pair{-26, HT_ERR_PARAM},
                                        std::pair{25, HT_OK}, std::pair{-25, HT_OK}}) {
      SCOPED_TRACE(std::to_string(value));
      LiveBlockGuard guard;
      ExtendedSetInputs in;
      in.adjust.*bend = value;
      void* impl = nullptr;
      int32_t next = -1;
      ASSERT_EQ(in.Create(&impl, &next), status);
      // A refused creation leaves impl null, so only the accepted values have an object to
      // destroy.
      if (impl != nullptr) { EXPECT_EQ(ExtendedDestroy(impl), HT_OK); }
    }
  }
}

TEST(ExtendedCreate, NullToneAdjustRefusedBeforeAnyAllocation) {
  LiveBlockGuard guard;
  ExtendedSetInputs in;
  // A missing block is a parameter error; it is not taken to mean neutral adjustments.
  in.params.toneAdjust = nullptr;
  void* impl = nullptr;
  int32_t next = -1;
  // Allocation would fail if it were tried: the check comes first.
  HtFaultArm(HtFaultOp::kAlloc, 1);
  EXPECT_EQ(ExtendedCreate(in.params, in.engine, &next, &impl), HT_ERR_PARAM);
  EXPECT_FALSE(HtFaultFired(HtFaultOp::kAlloc));
}

TEST(ExtendedCreate, FillsTheObject) {
  LiveBlockGuard guard;
  ExtendedSetInputs in;
  in.params.mediaNumber = 103;
  in.params.subType = 1;
  in.engine = EngineParams{};
  // Each engine word holds 30 plus its number, such as 34 in word 4 and 43 in word 13, so two
  // words swapped in the copy would show. Words 3 and 6 hold 16 and 1 instead, because creation
  // checks them.
  in.engine.halftoneKind = 30;
  in.engine.inputKind = 32;
  in.engine.inkSetRow = 16;
  in.engine.hRes = 34;
  in.engine.vRes = 35;
  in.engine.outBits = 1;
  in.engine.magnify = 37;
  in.engine.maxWidth = 39;
  in.engine.word13 = 43;
  in.adjust = ToneAdjust{3, -4, 150, 1, -2, 3, -4, -5, 1};
  // The directory carries tone bytes here, yet the curves checked below are still the straight
  // ramp, where entry 10 holds 160.
  const uint8_t toneBytes[4] = {0, 2, 0, 9};
  in.directory.Add(HT_KEY_TONE_BYTES, toneBytes);
  void* impl = nullptr;
  int32_t next = -1;
  ASSERT_EQ(in.Create(&impl, &next), HT_OK);
  const ExtendedTableSet& s = SetOf(impl);
  EXPECT_EQ(s.state, STATE_INDEX);
  EXPECT_EQ(s.wantDocType, 7);
  EXPECT_EQ(s.wantMedia, 103);
  EXPECT_EQ(s.wantSubType, 1);
  // The set keeps the caller's pointer and no copy, so the directory has to live until loading is
  // over.
  EXPECT_EQ(s.directory, in.directory.get());
  // The adjustments, in contrast, are held inside the set itself, as they are compared by content
  // at their own address.
  EXPECT_EQ(std::memcmp(&s.adjust, &in.adjust, sizeof(ToneAdjust)), 0);
  // Words 4, 5, 0, 6, 2, 3, 9, 13, 7 in that order.
  const EngineCopy& e = s.engineCopy;
  const int32_t copied[9] = {e.hRes,   e.vRes,     e.halftoneMethod, e.bitsPerDot, e.inputKind,
                             e.layout, e.maxWidth, e.word13,         e.stepCode};
  const int32_t expected[9] = {34, 35, 30, 1, 32, 16, 39, 43, 37};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(copied[i], expected[i]) << i;
  for (int32_t c = 0; c < kExtChannels; ++c) {
    for (int32_t i = 0; i < kExtLevels; ++i) ASSERT_EQ(s.tables.curves[c][i], i * 16) << c;
  }
  EXPECT_EQ(ExtendedWorkSize(impl), 90288u);
  EXPECT_EQ(ExtendedDestroy(impl), HT_OK);
}

// Drives the chain as a caller does: next names the table to load, first 0 for the index, then 41
// from the matching row, then -1 when nothing more is needed.
TEST(ExtendedLoad, WalksIndexThenCmmThenRefuses) {
  LiveBlockGuard guard;
  ExtendedSetInputs in;
  void* impl = nullptr;
  int32_t next = -1;
  ASSERT_EQ(in.Create(&impl, &next), HT_OK);
  ASSERT_EQ(next, 0);
  EXPECT_EQ(ExtendedWorkSize(impl), 90288u);

  const std::vector<uint8_t> index = in.IndexBytes();
  ASSERT_EQ(ExtendedLoad(impl, index, &next), HT_OK);
  const ExtendedTableSet& s = SetOf(impl);
  EXPECT_EQ(next, 41);  // the row's CMM-ID
  EXPECT_EQ(s.state, STATE_CMM);
  // Refers into the set, so the checks after the second load see the new values through the same
  // name.
  const InkDescription& d = s.tables.inkDesc;
  // The index fills in only the INK-ID of the description. The entries, averages and codes checked
  // here hold their unset marks of -1 and 255 until the CMM block is read.
  EXPECT_EQ(d.inkIdIndex, 931);
  for (const auto& entry : d.inkEntries) {
    for (int32_t w : entry) ASSERT_EQ(w, -1);
  }
  for (const auto& avg : d.toneAvg) {
    for (int32_t w : avg) ASSERT_EQ(w, -1);
  }
  for (int32_t code : d.slotCode) ASSERT_EQ(code, 255);
  EXPECT_EQ(d.toneFlag, -1);
  EXPECT_NE(s.directory, nullptr);

  const std::vector<uint8_t> cmm = in.CmmBytes();
  ASSERT_EQ(ExtendedLoad(impl, cmm, &next), HT_OK);
  EXPECT_EQ(next, -1);
  EXPECT_EQ(s.state, STATE_DONE);
  EXPECT_EQ(s.directory, nullptr);  // the context's copy is gone after the chain
  EXPECT_EQ(d.toneFlag, 0);
  EXPECT_EQ(d.layout, 9);
  EXPECT_EQ(d.bitsPerDot, 2);
  EXPECT_STREQ(d.microName, "size17");
  // The scale used when the directory names none. 1024 stands for a factor of one, since scaled
  // amounts are shifted right by 10.
  EXPECT_EQ(s.inkScale, 1024);

  // The hand-over is the block inside the set, with the row's indices and the block's
  // table (neutral adjustments, limit above every row: amounts as stored).
  const ExtendedTables& t = TablesOf(impl);
  // The hand-over is not a copy, so it may be used only while the set exists.
  EXPECT_EQ(&t, &s.tables);
  EXPECT_EQ(t.smbIndex, 231);
  EXPECT_EQ(t.ditherIndex, 714);
  EXPECT_EQ(t.vinfoIndex, 697);
  EXPECT_EQ(t.inkHeader.channelCount, 8);
  EXPECT_EQ(t.inkHeader.rowCount, 4);
  EXPECT_EQ(t.inkLimit[kExtTotalLimitSlot], 255);
  // The largest row, row 3, adds up to 8 * 3000 + 28 = 24028, so the total limit leaves it alone
  // and each amount can be told by its row and channel.
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(AmountAt(t, r, c), 1000 * r + c);
  }

  // Done: any further table is refused and changes nothing.
  next = 5;
  EXPECT_EQ(ExtendedLoad(impl, cmm, &next), HT_ERR_MODE);
  EXPECT_EQ(ExtendedLoad(impl, index, &next), HT_ERR_MODE);
  EXPECT_EQ(next, 5);
  EXPECT_EQ(s.state, STATE_DONE);
  EXPECT_EQ(ExtendedWorkSize(impl), 90288u);
  EXPECT_EQ(ExtendedDestroy(impl), HT_OK);
}

// A failed load leaves the state on the table that failed: STATE_INDEX when no row matches,
// STATE_CMM when the index was accepted and the CMM block was not.
TEST(ExtendedLoad, FailuresLeaveTheStateAndPassTheirCode) {
  struct Case {
    const char* name;
    std::function<void(ExtendedSetInputs&)> edit;
    int32_t status, state;
  } cases[] = {
      {"no matching row", [](ExtendedSetInputs& in) { in.params.mediaNumber = 100; },
       HT_ERR_MODE, STATE_INDEX},
      {"layout 16 over eight channels", [](ExtendedSetInputs& in) { in.engine.inkSetRow = 16; },
       HT_ERR_MODE, STATE_CMM},
      {"layout 9 over ten channels",
       [](ExtendedSetInputs& in) {
         // Both chunks get the same ten codes, so they agree with each other and only the channel
         // count clashes with layout 9.
         in.mnch = testing::MnchOf(testing::kCodes10, 2, [](int32_t, int32_t) { return 7; });
         in.ctcn.codes = testing::kCodes10;
       },
       HT_ERR_MODE, STATE_CMM},
      {"no mnch chunk: no channels", [](ExtendedSetInputs& in) { in.withMnch = false; },
       HT_ERR_MODE, STATE_CMM},
      {"CMM block of version 5200", [](ExtendedSetInputs& in) { in.cmmMarks = "355200"; },
       HT_ERR_MODE, STATE_CMM},
      {"toning mode 0 with a tone asked",
       [](ExtendedSetInputs& in) {
         // The mode is set together with a tone, as the refusal is for the pair. It gives
         // HT_ERR_MODE, whereas the missing ranges in the next case give HT_ERR_PARAM.
         in.ctcn.mode = 0;
         in.adjust.toneY = 10;
       },
       HT_ERR_MODE, STATE_CMM},
      {"ctcn of form 3 with a tone asked: no ranges",
       [](ExtendedSetInputs& in) {
         in.ctcn.form = 3;
         in.adjust.toneX = -10;
       },
       HT_ERR_PARAM, STATE_CMM},
      {"ink scale 127",
       [](ExtendedSetInputs& in) {
         // Static, so that the address given to the directory is still valid when Build runs after
         // this function has returned. 127 is one below the smallest scale that
         // InkScaleRoundsAndCapsAt65280 accepts.
         static const int32_t scale = 127;
         in.directory.Add(HT_KEY_INK_SCALE, &scale);
       },
       HT_ERR_PARAM, STATE_CMM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveBlockGuard guard;
    ExtendedSetInputs in;
    c.edit(in);
    void* impl = nullptr;
    EXPECT_EQ(in.Build(&impl), c.status);
    // Unlike a refused creation, a failed load leaves the object alive, and the caller still has
    // to destroy it.
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(SetOf(impl).state, c.state);
    EXPECT_EQ(ExtendedDestroy(impl), HT_OK);
  }
}

TEST(ExtendedLoad, TenChannelsClearInks14And15InEveryRow) {
  LiveBlockGuard guard;
  ExtendedSetInputs in;
  in.engine.inkSetRow = 16;
  // Inks 14 and 15 placed in the middle, carrying amounts.
  const std::vector<uint8_t> codes = {1, 14, 4, 2, 15, 5, 3, 0, 7, 11};
  // The + 1 keeps every stored amount above zero, so a zero in the result can come only from the
  // clearing. Row 2 starts 201, 202, 203, 204, 205 and must become 201, 0, 203, 204, 0.
  in.mnch = testing::MnchOf(codes, 6, [](int32_t r, int32_t c) { return 100 * r + c + 1; });
  in.ctcn.codes = codes;
  void* impl = nullptr;
  ASSERT_EQ(in.Build(&impl), HT_OK);
  const ExtendedTables& t = TablesOf(impl);
  ASSERT_EQ(t.inkHeader.channelCount, 10);
  // The columns cleared are 1 and 4, where codes 14 and 15 stand in this block. The clearing goes
  // by ink code and not by the last two positions.
  for (int32_t r = 0; r < 6; ++r) {
    for (int32_t c = 0; c < 10; ++c) {
      EXPECT_EQ(AmountAt(t, r, c), c == 1 || c == 4 ? 0 : 100 * r + c + 1) << r << " " << c;
    }
  }
  EXPECT_EQ(ExtendedWorkSize(impl), 90288u);
  EXPECT_EQ(ExtendedDestroy(impl), HT_OK);
}

TEST(ExtendedLoad, InkScaleRoundsAndCapsAt65280) {
  // The values sit around the rounding and the cap. At 2048, 32640 reaches 65280 exactly and 40000
  // is cut to it. At 512, 511 gives (511 * 512 + 512) >> 10 = 256. At 128, 1 gives 640 >> 10 = 0.
  // At 1024 even 65535 passes, so the cap does not apply there.
  const std::vector<uint16_t> stored = {0, 1, 1000, 40000, 65535, 32640, 511, 513};
  struct Case {
    int32_t scale;
    std::vector<int32_t> expected;
  } cases[] = {
      {1024, {0, 1, 1000, 40000, 65535, 32640, 511, 513}},  // bit for bit
      {2048, {0, 2, 2000, 65280, 65280, 65280, 1022, 1026}},
      {512, {0, 1, 500, 20000, 32768, 16320, 256, 257}},  // (v * 512 + 512) >> 10
      {128, {0, 0, 125, 5000, 8192, 4080, 64, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    LiveBlockGuard guard;
    ExtendedSetInputs in;
    // One row holds all eight values, which add up to 140200. The limit is raised for this test
    // because it would otherwise reduce them before the scale is applied.
    in.mnch = testing::MnchOf(testing::kCodes8, 1, [&](int32_t, int32_t k) { return stored[k]; });
    // The limit is above the row.
    in.totalLimit = 65535;
    // For 1024 the key is left out, so that case also tests the default.
    if (c.scale != 1024) in.directory.Add(HT_KEY_INK_SCALE, &c.scale);
    void* impl = nullptr;
    ASSERT_EQ(in.Build(&impl), HT_OK);
    const ExtendedTables& t = TablesOf(impl);
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(AmountAt(t, 0, k), c.expected[k]) << k;
    EXPECT_EQ(ExtendedDestroy(impl), HT_OK);
  }
}

TEST(ExtendedLoad, InkScaleFollowsTheInkLimit) {
  // Limited first (7382 at the limit 65280), then doubled: over the limit again.
  const std::vector<int32_t> stored = {20000, 10000, 20000, 10000, 10000, 10000, 0, 0};
  const int32_t scale = 2048;
  LiveBlockGuard guard;
  ExtendedSetInputs in;
  in.mnch = testing::MnchOf(testing::kCodes8, 1, [&](int32_t, int32_t k) { return stored[k]; });
  in.directory.Add(HT_KEY_INK_SCALE, &scale);
  void* impl = nullptr;
  ASSERT_EQ(in.Build(&impl), HT_OK);
  const ExtendedTables& t = TablesOf(impl);
  // Twice the limited amounts 7382, 3691, 7382, 3691, 7897 and 10000. They add up to 80086, so the
  // limit is not applied a second time after the scale.
  const int32_t expected[8] = {14764, 7382, 14764, 7382, 15794, 20000, 0, 0};
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(AmountAt(t, 0, k), expected[k]) << k;
  EXPECT_EQ(ExtendedDestroy(impl), HT_OK);
}

TEST(ExtendedDestroy, ReportsUnlockAndFreeFailures) {
  // A failed unlock is reported but the block is still freed, so none is left. A failed free
  // leaves one block behind.
  struct Case {
    HtFaultOp op;
    int32_t status;
    int64_t left;  // a refused free keeps the block
  } cases[] = {{HtFaultOp::kUnlock, HT_ERR_UNLOCK, 0}, {HtFaultOp::kFree, HT_ERR_FREE, 1}};
  for (const Case& c : cases) {
    // Counted by hand, because the free case ends its destroy call with one block more than it
    // began with.
    const int64_t start = HtLiveBlocks();
    ExtendedSetInputs in;
    void* impl = nullptr;
    int32_t next = -1;
    ASSERT_EQ(in.Create(&impl, &next), HT_OK);
    // Read before the destroy call, since the object must not be used afterwards and the handle is
    // needed to free the block that a failed free leaves.
    const HtHandle handle = SetOf(impl).selfHandle;
    HtFaultArm(c.op, 1);
    EXPECT_EQ(ExtendedDestroy(impl), c.status);
    // Disarmed before the clean-up below, which needs a working free.
    HtFaultReset();
    EXPECT_EQ(HtLiveBlocks(), start + c.left);
    if (c.left != 0) { EXPECT_EQ(HtMemFree(handle), 0); }
  }
  // Destroying nothing counts as success, so callers need no null check of their own.
  EXPECT_EQ(ExtendedDestroy(nullptr), HT_OK);
}

TEST(ExtendedTableSet, AllocationFaultSweepLeavesNothing) {
  LiveBlockGuard guard;
  ExtendedSetInputs in;
  void* impl = nullptr;
  testing::SweepFaults(
      [&] {
        // Reset for each run, so that a run failing before it has an object cannot destroy the
        // pointer of an earlier run again.
        impl = nullptr;
        const int32_t status = in.Build(&impl);
        // A fault during creation leaves impl null, and one during loading leaves an object that
        // has to be destroyed here. After success the object is left for the second function.
        if (status != HT_OK && impl != nullptr) ExtendedDestroy(impl);
        return status;
      },
      [&] { EXPECT_EQ(ExtendedDestroy(impl), HT_OK); });
}

}  // namespace
}  // namespace dotgen
