// Engine V1 calls: validation rules in order, the tone refresh from the ink curves,
// the kernel choice, and the ink curves of post-init.
#include <gtest/gtest.h>

#include <vector>

#include "kernels/curve_set.h"
#include "engine_v1/engine_v1_fixture.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::EngineHolder;

// A loaded engine (row 15, input kind 9, 64 pixels) with host rows for every call.
struct Loaded {
  EngineHolder h;
  // Member order matters: in1 and out1 copy the vectors before them, and the pointer arrays below
  // take addresses from all four. A copied Loaded would still point into the original's rows.
  std::vector<uint8_t> in0 = std::vector<uint8_t>(64 * 8), in1 = in0;
  std::vector<uint8_t> out0 = std::vector<uint8_t>(64 * 8), out1 = out0;
  // Two buffers stand in for four source rows, so entries 2 and 3 repeat 0 and 1.
  const uint8_t* src[4] = {in0.data(), in1.data(), in0.data(), in1.data()};
  uint8_t* dst[2] = {out0.data(), out1.data()};

  // The order is fixed: create, load the whole chain, then post-init, which makes the ink curves
  // that every call needs.
  explicit Loaded(int32_t outBits, int32_t magnify = 0, int32_t needRow1 = 0) {
    auto tables = testing::MakeTables(testing::kRow15);
    EngineParams p = testing::MakeParams(15, 9, outBits);
    p.magnify = magnify;
    p.needRow1 = needRow1;
    EXPECT_EQ(testing::CreateEngine(&h, p, tables.get()), HT_OK);
    EXPECT_EQ(testing::LoadEngine(&h, testing::Screen8()), HT_OK);
    EXPECT_EQ(V1PostInit(h.impl, 0, 0), HT_OK);
  }
  int32_t Call(int32_t phase, int32_t count, int32_t startX, int32_t rows) {
    return V1Halftone(h.impl, src, dst, 64, phase, count, startX, rows, 0, 0, 0);
  }
};

// Whether a call got past validation: only then are the body tables refreshed.
bool Refreshed(Loaded& l) { return l.h.w().toneTables[1][kToneBody][5].small != -1; }
// This plants -1 in one body entry of tone set 1. A refresh overwrites it from the base table, so
// it must be planted before the call under test.
void MarkBody(Loaded& l) { l.h.w().toneTables[1][kToneBody][5].small = -1; }

// Passing here means getting past validation, not returning HT_OK; a call that passes may still
// end with another status.
TEST(V1Halftone, ValidationRulesWithTheirBoundaries) {
  testing::LiveBlockGuard guard;
  struct Case {
    const char* what;
    // Accepted magnify values are 0, 1, 3, 7 and 15, used as a bit mask that startX and phase must
    // both clear: startX 8 & 7 = 0 passes, 4 & 7 = 4 does not. The phase limit depends on depth, 0
    // to 7 for one bit and 0 to 3 for two. needRow1 asks for the second destination even when rows
    // is 1.
    int32_t outBits, magnify, needRow1;
    int32_t phase, count, startX, rows;
    bool nullSrc1, nullDst1;
    bool passes;
  } cases[] = {
      {"plain call", 2, 0, 0, 0, 8, 0, 2, false, false, true},
      {"startX + count = maxWidth", 2, 0, 0, 0, 32, 32, 1, false, false, true},
      {"startX + count = maxWidth + 1", 2, 0, 0, 0, 33, 32, 1, false, false, false},
      {"magnify 3, one bit, phase 4", 1, 3, 0, 4, 8, 4, 1, false, false, true},
      {"magnify 3, one bit, phase 0", 1, 3, 0, 0, 8, 8, 1, false, false, true},
      {"magnify 3, one bit, phase 2", 1, 3, 0, 2, 8, 4, 1, false, false, false},
      {"magnify 3, two bits, phase 0", 2, 3, 0, 0, 8, 4, 1, false, false, true},
      {"magnify 3, two bits, phase 2", 2, 3, 0, 2, 8, 4, 1, false, false, false},
      {"magnify 3, startX 2", 2, 3, 0, 0, 8, 2, 1, false, false, false},
      {"magnify 1, odd startX", 2, 1, 0, 0, 8, 3, 1, false, false, false},
      {"magnify 1, even startX and phase", 2, 1, 0, 2, 8, 2, 1, false, false, true},
      {"magnify 7, startX 8", 2, 7, 0, 0, 8, 8, 1, false, false, true},
      {"magnify 7, startX 4", 2, 7, 0, 0, 8, 4, 1, false, false, false},
      {"magnify 15, startX 16", 2, 15, 0, 0, 8, 16, 1, false, false, true},
      {"magnify 15, startX 8", 2, 15, 0, 0, 8, 8, 1, false, false, false},
      {"magnify 2", 2, 2, 0, 0, 8, 0, 1, false, false, false},
      {"magnify -1", 2, -1, 0, 0, 8, 0, 1, false, false, false},
      {"needRow1 2", 2, 0, 2, 0, 8, 0, 1, false, false, false},
      {"phase 7, one bit", 1, 0, 0, 7, 8, 0, 1, false, false, true},
      {"phase 8, one bit", 1, 0, 0, 8, 8, 0, 1, false, false, false},
      {"phase 7, two bits", 2, 0, 0, 7, 8, 0, 1, false, false, false},
      {"phase 3, two bits", 2, 0, 0, 3, 8, 0, 1, false, false, true},
      {"phase -1", 2, 0, 0, -1, 8, 0, 1, false, false, false},
      {"rows 3", 2, 0, 0, 0, 8, 0, 3, false, false, false},
      {"rows 0", 2, 0, 0, 0, 8, 0, 0, false, false, false},
      {"rows 1, null second rows", 2, 0, 0, 0, 8, 0, 1, true, true, true},
      {"rows 2, null second source", 2, 0, 0, 0, 8, 0, 2, true, false, false},
      {"rows 2, null second destination", 2, 0, 0, 0, 8, 0, 2, false, true, false},
      {"needRow1, rows 1, null second destination", 2, 0, 1, 0, 8, 0, 1, false, true, false},
      {"needRow1, rows 1, both destinations", 2, 0, 1, 0, 8, 0, 1, false, false, true},
  };
  for (const Case& c : cases) {
    // A new engine per case is needed because depth, magnify and needRow1 are fixed at creation
    // and the row pointers are changed below.
    Loaded l(c.outBits, c.magnify, c.needRow1);
    if (c.nullSrc1) l.src[1] = nullptr;
    if (c.nullDst1) l.dst[1] = nullptr;
    MarkBody(l);
    int32_t status = l.Call(c.phase, c.count, c.startX, c.rows);
    EXPECT_EQ(status == HT_ERR_PARAM, !c.passes) << c.what << ": " << status;
    // The refresh is checked as well as the status, so a refused call is shown to stop before it
    // touches the tone tables.
    EXPECT_EQ(Refreshed(l), c.passes) << c.what;
    // The call record holds the call either way.
    EXPECT_EQ(l.h.w().startX, c.startX) << c.what;
    EXPECT_EQ(l.h.w().count, c.count) << c.what;
    // This compares the array's address, not the row pointers: the record refers to the caller's
    // array and does not copy it.
    EXPECT_EQ(l.h.w().src, l.src) << c.what;
  }
}

TEST(V1Halftone, NullFirstRowsAndMissingPostInitAreRefused) {
  testing::LiveBlockGuard guard;
  Loaded l(2);
  l.src[0] = nullptr;
  EXPECT_EQ(l.Call(0, 8, 0, 1), HT_ERR_PARAM);
  // Each pointer is put back before the next one is cleared, so each refusal has a single cause.
  l.src[0] = l.in0.data();
  l.dst[0] = nullptr;
  EXPECT_EQ(l.Call(0, 8, 0, 1), HT_ERR_PARAM);
  EXPECT_EQ(V1Halftone(l.h.impl, nullptr, l.dst, 64, 0, 8, 0, 1, 0, 0, 0), HT_ERR_PARAM);
  l.dst[0] = l.out0.data();
  // Without a curve set (post-init not run) every call fails.
  CurveSet* curves = l.h.w().inkCurves;
  l.h.w().inkCurves = nullptr;
  MarkBody(l);
  EXPECT_EQ(l.Call(0, 8, 0, 1), HT_ERR_PARAM);
  EXPECT_FALSE(Refreshed(l));
  // The set must go back into the work block, or destroying the engine would not release it and
  // the guard would report live blocks.
  l.h.w().inkCurves = curves;
}

TEST(V1Halftone, OneBitCallsRefuseSubModesOneAndThree) {
  testing::LiveBlockGuard guard;
  Loaded l(1);
  // Sub-mode 4 is out of range at both depths, while 1 and 3 are refused only for one bit.
  for (int32_t sub : {1, 3, 4}) {
    l.h.w().subMode = sub;
    EXPECT_EQ(l.Call(0, 8, 0, 1), HT_ERR_PARAM) << sub;
  }
  Loaded two(2);
  two.h.w().subMode = 4;
  EXPECT_EQ(two.Call(0, 8, 0, 1), HT_ERR_PARAM);
  // Sub-mode 0 is valid again, so the next refusal can only come from the row routine. Index 7 is
  // the last of the eight channels, so the check has to cover them all.
  two.h.w().subMode = 0;
  two.h.w().rowRoutine[7] = 2;  // two bits take routines 0 and 1 only
  EXPECT_EQ(two.Call(0, 8, 0, 1), HT_ERR_PARAM);
}

// A curve value holds a base level in its high byte and a fraction in its low byte. The result is
// reckoned back from the next level: 0x0380 lies 128 below level 4, so small is 15 - 2 = 13, where
// counting up from level 3 would give 12.
TEST(V1Halftone, CurvesRefreshTheBodyTablesFromTheBase) {
  testing::LiveBlockGuard guard;
  Loaded l(2);
  V1Work& w = l.h.w();
  ToneTriple* base = w.toneBase[2];
  base[3] = {10, 20, 30};
  base[4] = {15, 40, 30};
  base[255] = {4000, 3000, 2000};
  // Curves lie one after another, kLevels values each, so this is the curve of tone set 2.
  int32_t* curve = w.inkCurves->curveData + 2 * kLevels;
  curve[0] = 0x0300;
  curve[1] = 0x0400;
  curve[2] = 0x0380;
  // Level 255 has no next level. Both 0xFF00 and 0xFF80 must give entry 255 itself, without
  // reading past the table.
  curve[3] = 0xFF00;
  curve[4] = 0xFF80;
  // Only validation has to pass here; the tone tables are refreshed before the kernel is chosen
  // and run.
  ASSERT_NE(l.Call(0, 8, 0, 1), HT_ERR_PARAM);
  const ToneTriple* body = w.toneTables[2][kToneBody];
  EXPECT_EQ(body[0].small, 10);
  EXPECT_EQ(body[0].medium, 20);
  EXPECT_EQ(body[1].small, 15);
  EXPECT_EQ(body[2].small, 13);   // 15 + trunc(5 * -128 / 256)
  EXPECT_EQ(body[2].medium, 30);  // 40 + trunc(20 * -128 / 256)
  EXPECT_EQ(body[2].large, 30);
  EXPECT_EQ(body[3].small, 4000);
  EXPECT_EQ(body[4].large, 2000);
  // Identity curves elsewhere reproduce the loaded tables.
  EXPECT_EQ(w.toneTables[0][kToneBody][200].small, w.toneBase[0][200].small);
  // The call also copies the curves into the work block.
  EXPECT_EQ(w.curves[2][2], 0x0380);
}

// One bit has a separate kernel for 5, 8 and 9 channels, and two bits share one kernel for the
// same counts. Null means that no kernel serves the combination, which covers other counts and
// refused sub-modes.
TEST(V1Halftone, KernelByBitsSubModeAndChannels) {
  auto w = std::make_unique<V1Work>();
  struct Case {
    int32_t outBits, subMode, channels;
    V1Kernel expected;
  } cases[] = {
      {1, 0, 5, Mode1Kernel5}, {1, 2, 8, Mode1Kernel8}, {1, 0, 9, Mode1Kernel9},
      {1, 1, 8, nullptr},      {1, 3, 8, nullptr},      {2, 0, 5, Kernel2},
      {2, 1, 8, Kernel2},      {2, 3, 9, Kernel2},      {2, 4, 8, nullptr},
      {2, 0, 6, nullptr},      {1, 0, 10, nullptr},
  };
  for (const Case& c : cases) {
    w->outBits = c.outBits;
    w->subMode = c.subMode;
    w->channelCount = c.channels;
    EXPECT_EQ(V1SelectKernel(*w), c.expected) << c.outBits << "/" << c.subMode << "/" << c.channels;
  }
}

// Curve t belongs to the ink of tone table set t.
TEST(V1PostInit, CurvesAreOrderedByToneTableSet) {
  testing::LiveBlockGuard guard;
  // Row 22 lists 132, 133, 131, 128, 144, but its tone sets run 128, 132, 133, 131, 144. So curve
  // 0 must come from the fourth record, not the first.
  struct Case {
    int32_t row;
    std::vector<int32_t> codes;     // the row's codes, records in this order
    std::vector<int32_t> bySet;     // expected code of curve t
  } cases[] = {
      {21, {129, 130, 131, 128, 132, 133, 142, 143, 144},
       {128, 129, 130, 131, 132, 133, 142, 143, 144}},
      {22, {132, 133, 131, 128, 144}, {128, 132, 133, 131, 144}},
  };
  for (const Case& c : cases) {
    auto tables = testing::MakeTables(c.codes);
    // Each curve is tagged with its own code: level 9 of code 128 holds 128009, which shows both
    // the source record and the level.
    for (size_t k = 0; k < c.codes.size(); ++k)
      for (int i = 0; i < kLevels; ++i) tables->dots.records[k].curve[i] = c.codes[k] * 1000 + i;
    EngineHolder h;
    ASSERT_EQ(testing::CreateEngine(&h, testing::MakeParams(c.row), tables.get()), HT_OK);
    int32_t next = 0;
    ASSERT_EQ(V1Load(h.impl, std::vector<uint8_t>{0}, &next), HT_OK);
    ASSERT_EQ(V1PostInit(h.impl, 7, 8), HT_OK);
    const CurveSet* set = h.w().inkCurves;
    ASSERT_EQ(set->curveCount, static_cast<int32_t>(c.bySet.size()));
    EXPECT_EQ(set->postValue1, 7);
    for (size_t t = 0; t < c.bySet.size(); ++t) {
      EXPECT_EQ(set->curveInks[t], c.bySet[t]);
      EXPECT_EQ(set->curveData[t * kLevels + 9], c.bySet[t] * 1000 + 9) << c.row << " curve " << t;
    }
  }
  // A code without a record: the set is not made.
  auto tables = testing::MakeTables({132, 133, 131, 128});
  EngineHolder h;
  ASSERT_EQ(testing::CreateEngine(&h, testing::MakeParams(22), tables.get()), HT_OK);
  int32_t next = 0;
  ASSERT_EQ(V1Load(h.impl, std::vector<uint8_t>{0}, &next), HT_OK);
  // Row 22 also needs code 144. The first load step does not look at the records, so the gap shows
  // only here, and post-init turns the curve set's own error into HT_ERR_PARAM.
  EXPECT_EQ(V1PostInit(h.impl, 0, 0), HT_ERR_PARAM);
  EXPECT_EQ(h.w().inkCurves, nullptr);
}

TEST(CurveSet, CreateCopyAndDestroy) {
  testing::LiveBlockGuard guard;
  const int32_t codes[3] = {5, 6, 5};
  int32_t status = 99;
  // Counts of 0 and 17 return null without writing the status, which is why 99 survives. A caller
  // has to test the pointer and cannot rely on the status alone.
  EXPECT_EQ(CurveSetCreate(&status, codes, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(CurveSetCreate(&status, codes, 17, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(status, 99);
  EXPECT_EQ(CurveSetCreate(&status, nullptr, 3, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(status, HT_ERR_PARAM);

  // Without records each curve is the identity, level v giving v * 256, so 200 gives 51200.
  CurveSet* identity = CurveSetCreate(&status, codes, 3, nullptr, 0, 1, 2);
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(status, HT_OK);
  std::vector<int32_t> copy(4 * kLevels, -1);
  CurveSetCopy(identity, copy.data(), 4);
  EXPECT_EQ(copy[2 * kLevels + 200], 200 * 256);
  // The target has room for four curves but the set has three, so the copy stops at the smaller
  // count and leaves the fourth as it was.
  EXPECT_EQ(copy[3 * kLevels], -1);
  CurveSetCopy(nullptr, copy.data(), 4);
  EXPECT_EQ(CurveSetDestroy(identity), HT_OK);

  // Code 5 appears twice both in the request and in the records. Curves 0 and 2 both take record
  // 0, and record 2 is never used.
  std::vector<InkRecord> records(3);
  records[0].inkCode = 5;
  records[1].inkCode = 6;
  records[2].inkCode = 5;
  for (int i = 0; i < kLevels; ++i) {
    records[0].curve[i] = 1;
    records[1].curve[i] = 2;
    records[2].curve[i] = 3;
  }
  CurveSet* set = CurveSetCreate(&status, codes, 3, records.data(), 3, 0, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->curveData[2 * kLevels], 1);  // the first record of a code wins
  EXPECT_EQ(set->curveData[kLevels], 2);
  // A refused free: -1, and every block still goes.
  HtFaultArm(HtFaultOp::kFree, 1);
  EXPECT_EQ(CurveSetDestroy(set), HT_ERR_RELEASE);
  HtFaultReset();

  const int32_t missing[1] = {7};
  EXPECT_EQ(CurveSetCreate(&status, missing, 1, records.data(), 3, 0, 0), nullptr);
  EXPECT_EQ(status, HT_ERR_MODE);
  EXPECT_EQ(CurveSetDestroy(nullptr), HT_OK);
  testing::SweepFaults(
      [&] {
        CurveSet* s = CurveSetCreate(&status, codes, 3, nullptr, 0, 0, 0);
        // The set is destroyed inside the swept call, so the clean-up step given to the sweep has
        // nothing left to do.
        if (s != nullptr) CurveSetDestroy(s);
        return status;
      },
      [] {});
}

}  // namespace
}  // namespace dotgen
