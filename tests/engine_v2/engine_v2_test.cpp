// Engine V2's creation, resource list, load steps, end of loading, sizes and release,
// driven with in-memory extended tables and resources.
#include "engine_v2/engine_v2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_fixture.h"
#include "engine_v2/engine_v2_internal.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::LiveBlockGuard;
using testing::ScreenSpec;
using testing::V2Setup;

// An empty value list makes the screen count up row by row, r * 16 + c, so it runs from 0 to 255
// without the repeats or sign changes that could hide a misplaced entry.
std::vector<uint8_t> Screen16() { return testing::V2Screen(16, 16, {}); }

// At one bit each of the dot values is min(8i, 4080). At two bits they are a quarter of that plus
// s, so entry 30 gives 240 / 4 + s = 60, 61 and 62 for s = 0, 1 and 2. The differing s terms let a
// swapped dot size show.
std::vector<uint8_t> DotTable(int32_t bits) {
  return testing::V2DotTableBytes([bits](int s, int i) {
    const uint32_t v = static_cast<uint32_t>(i * 8 > 4080 ? 4080 : i * 8);
    return bits == 2 ? v / 4 + static_cast<uint32_t>(s) : v;
  });
}

// The dot table follows outBits as it stands at this call, so a test must change the setup before
// it. On a failed load *e still holds the created engine, which the caller must destroy.
int32_t Build(V2Setup& s, EngineV2** e, const std::vector<uint8_t>& screen) {
  return testing::BuildV2(s, e, DotTable(s.params.outBits), screen);
}

TEST(V2Create, SettingsAndAspectCodes) {
  struct Case {
    std::string name;
    std::function<void(V2Setup&)> change;
    int32_t status;
    // Compared only when creation succeeds; the refused cases carry -1 as a filler.
    int32_t aspect;
  };
  // Each refused case departs from the accepted 720 x 720 setup in a single field, so its status
  // can be put down to that field.
  const std::vector<Case> cases = {
      {"720 x 720", [](V2Setup&) {}, 0, 0},
      {"1440 x 720", [](V2Setup& s) { s.params.hRes = 1440; }, 0, 1},
      {"1440 x 360", [](V2Setup& s) { s.params.hRes = 1440, s.params.vRes = 360; }, 0, 2},
      {"720 x 1440", [](V2Setup& s) { s.params.vRes = 1440; }, 0, 3},
      {"720 x 1080", [](V2Setup& s) { s.params.vRes = 1080; }, HT_ERR_MODE, -1},
      {"word 2 zero", [](V2Setup& s) { s.params.inputKind = 0; }, HT_ERR_PARAM, -1},
      {"word 3 12", [](V2Setup& s) { s.params.inkSetRow = 12; }, HT_ERR_PARAM, -1},
      {"word 6 3", [](V2Setup& s) { s.params.outBits = 3; }, HT_ERR_PARAM, -1},
      {"no dot table", [](V2Setup& s) { s.tables->smbIndex = -1; }, HT_ERR_MODE, -1},
  };
  for (const Case& c : cases) {
    // Declared before the setup, so it is destroyed last, after the setup has released its tables.
    LiveBlockGuard guard;
    V2Setup s;
    c.change(s);
    EngineV2* e = nullptr;
    int32_t next = 0;
    EXPECT_EQ(s.Create(&e, &next), c.status) << c.name;
    if (c.status == HT_OK) {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->aspectCode, c.aspect) << c.name;
      // Creation already names the first resource to load, the dot table at smbIndex, which the
      // setup fixes at 311.
      EXPECT_EQ(next, 311);
      EXPECT_EQ(V2Destroy(e), HT_OK);
    } else {
      // A refused creation must hand back no engine, as this path has no V2Destroy call.
      EXPECT_EQ(e, nullptr) << c.name;
    }
  }
}

TEST(V2Create, SecondTableSetIsRefused) {
  LiveBlockGuard guard;
  V2Setup s;
  V2Setup other;
  EngineV2* e = nullptr;
  int32_t next = 0;
  // The first set is valid on its own, so the mere presence of a second pointer in the hand-over
  // causes the refusal.
  EXPECT_EQ(s.Create(&e, &next, other.tables.get()), HT_ERR_MODE);
  EXPECT_EQ(e, nullptr);
}

TEST(V2Create, ResourceList) {
  struct Case {
    std::string name;
    std::function<void(V2Setup&)> change;
    std::vector<V2ListEntry> list;
  };
  // Without a screen of its own, a row gets a default chosen by resolution: 701 at 720 x 720, 703
  // at 1440 x 360. Kinds 7 and 8 appear as a pair, and here that takes both a curve mode other
  // than 2 and a nonzero inkIdIndex; the two cases after it each break one of these conditions.
  const std::vector<Case> cases = {
      {"defaults", [](V2Setup&) {}, {{2, 311}, {3, 701}}},
      {"1440 x 360 default screen",
       [](V2Setup& s) { s.params.hRes = 1440, s.params.vRes = 360; },
       {{2, 311}, {3, 703}}},
      {"row's screen and offsets",
       [](V2Setup& s) { s.tables->ditherIndex = 714, s.tables->vinfoIndex = 697; },
       {{2, 311}, {3, 714}, {4, 697}}},
      {"ink description",
       [](V2Setup& s) { s.tables->inkDesc.curveMode = 0, s.tables->inkDesc.inkIdIndex = 420; },
       {{2, 311}, {3, 701}, {7, 991}, {8, 420}}},
      {"host curves: no ink description",
       [](V2Setup& s) { s.tables->inkDesc.curveMode = 2, s.tables->inkDesc.inkIdIndex = 420; },
       {{2, 311}, {3, 701}}},
      {"no INK-ID",
       [](V2Setup& s) { s.tables->inkDesc.curveMode = 1, s.tables->inkDesc.inkIdIndex = 0; },
       {{2, 311}, {3, 701}}},
      // A negative SMB-ID other than -1 is an index like any other.
      {"SMB-ID -2", [](V2Setup& s) { s.tables->smbIndex = -2; }, {{2, -2}, {3, 701}}},
      {"SMB-ID -100", [](V2Setup& s) { s.tables->smbIndex = -100; }, {{2, -100}, {3, 701}}},
  };
  for (const Case& c : cases) {
    LiveBlockGuard guard;
    V2Setup s;
    c.change(s);
    EngineV2* e = nullptr;
    int32_t next = 0;
    ASSERT_EQ(s.Create(&e, &next), HT_OK) << c.name;
    EXPECT_EQ(next, c.list[0].resourceIndex) << c.name;
    // The comparison runs over the full list length, past the expected entries, so the unused tail
    // must hold the end marker {9, -1}. An extra resource would fail here instead of going
    // unnoticed.
    for (int32_t k = 0; k < kV2ListLength; ++k) {
      const V2ListEntry want =
          k < static_cast<int32_t>(c.list.size()) ? c.list[k] : V2ListEntry{9, -1};
      EXPECT_EQ(e->list[k].kind, want.kind) << c.name << " " << k;
      EXPECT_EQ(e->list[k].resourceIndex, want.resourceIndex) << c.name << " " << k;
    }
    EXPECT_EQ(V2Destroy(e), HT_OK);
  }
}

TEST(V2Create, CopiesTheHandOver) {
  LiveBlockGuard guard;
  V2Setup s;
  s.params.inkSetRow = 16;
  s.tables->inkHeader.channelCount = 10;
  // The largest product, 2559 * 25 = 63975, still fits 16 bits, so the cast loses nothing and the
  // last entry can be checked exactly.
  for (int i = 0; i < 2560; ++i) s.tables->inkTable[i] = static_cast<uint16_t>(i * 25);
  // The top 12-bit value. The copy scales curves by 16, giving 4095 * 16 = 65520, while the
  // untouched neighbour goes from 8 * 16 = 128 to 2048, which is 8 * 256.
  s.tables->curves[3][7] = 4095;
  EngineV2* e = nullptr;
  int32_t next = 0;
  ASSERT_EQ(s.Create(&e, &next), HT_OK);
  EXPECT_EQ(e->channelCount, 10);
  EXPECT_EQ(e->mnchCount, 10);
  EXPECT_EQ(e->inkCopy[2559], static_cast<uint16_t>(2559 * 25));
  EXPECT_EQ(e->suppliedCurves[3][7], 65520);  // above 65535 would not fit 16 bits
  EXPECT_EQ(e->suppliedCurves[3][8], 8 * 256);
  EXPECT_EQ(e->slotCodes[9], 15);
  s.tables->inkTable[0] = 1;  // read at creation only
  EXPECT_EQ(e->inkCopy[0], 0);
  EXPECT_EQ(V2Destroy(e), HT_OK);
}

TEST(V2Load, WorkSizesWithA16x16Screen) {
  for (int32_t width : {0, 100}) {
    LiveBlockGuard guard;
    V2Setup s;
    s.params.maxWidth = width;
    EngineV2* e = nullptr;
    ASSERT_EQ(Build(s, &e, Screen16()), HT_OK) << width;
    // Width 0 is accepted and still needs a fixed amount of work space; 100 pixels add 12012 to
    // it.
    EXPECT_EQ(V2WorkSize(e), width == 0 ? 15920u : 27932u) << width;
    EXPECT_EQ(V2Destroy(e), HT_OK);
  }
}

TEST(V2Load, ScreenChecks) {
  struct Case {
    std::string name;
    std::function<void(ScreenSpec&)> change;
    int32_t status;
  };
  // Bad forms and unsupported sizes give HT_ERR_MODE, sizes without a positive extent
  // HT_ERR_PARAM. The case that breaks both rules, 0 x 16 in form 1, expects HT_ERR_MODE, which
  // pins the form check ahead of the allocation.
  const std::vector<Case> cases = {
      {"form 2", [](ScreenSpec&) {}, 0},
      {"form 1", [](ScreenSpec& s) { s.form = 1; }, HT_ERR_MODE},
      {"interleaved storage", [](ScreenSpec& s) { s.storage = 1; }, HT_ERR_MODE},
      {"byte 23 set", [](ScreenSpec& s) { s.byte23 = 1; }, HT_ERR_MODE},
      {"value layout 1", [](ScreenSpec& s) { s.layout = 1; }, HT_ERR_MODE},
      {"version 2", [](ScreenSpec& s) { s.version = 2; }, HT_ERR_MODE},
      {"12 x 16", [](ScreenSpec& s) { s.mw = 12; }, HT_ERR_MODE},
      {"16 x 1", [](ScreenSpec& s) { s.mh = 1; }, HT_ERR_MODE},
      // No positive width or height: the matrix cannot be allocated.
      {"0 x 16", [](ScreenSpec& s) { s.mw = 0; }, HT_ERR_PARAM},
      {"16 x 0", [](ScreenSpec& s) { s.mh = 0; }, HT_ERR_PARAM},
      {"-16 x 16", [](ScreenSpec& s) { s.mw = -16; }, HT_ERR_PARAM},
      {"16 x -2", [](ScreenSpec& s) { s.mh = -2; }, HT_ERR_PARAM},
      {"0 x 16 in form 1", [](ScreenSpec& s) { s.mw = 0, s.form = 1; }, HT_ERR_MODE},
      {"32 x 2", [](ScreenSpec& s) { s.mw = 32, s.mh = 2; }, 0},
      {"negative value",
       [](ScreenSpec& s) {
         // Fills the whole 16 x 16 matrix with a valid value, then spoils one entry inside it, row
         // 1, column 1. A check of the first value alone would miss it.
         s.values.assign(256, 5);
         s.values[17] = -1;
       },
       HT_ERR_MODE},
  };
  for (const Case& c : cases) {
    LiveBlockGuard guard;
    V2Setup s;
    ScreenSpec screen;
    screen.valuesAt = 160;
    // Channel k gets the pair (10 + k, 3), so the last channel must read back 17 and 3. The two
    // halves differ, which exposes a swap of the pair.
    for (int k = 0; k < 8; ++k) screen.pairs.push_back({static_cast<int16_t>(10 + k), 3});
    c.change(screen);
    EngineV2* e = nullptr;
    EXPECT_EQ(Build(s, &e, screen.Build()), c.status) << c.name;
    // The parsed screen is read only after a successful load. Offsets lie as interleaved pairs,
    // channel k at 2k and 2k + 1, and the matrix is stored column by column although the resource
    // is row by row.
    if (c.status == HT_OK) {
      EXPECT_EQ(e->screen[kScreenWidth], screen.mw);
      EXPECT_EQ(e->screen[kScreenOffsets + 2 * 7], 17);
      EXPECT_EQ(e->screen[kScreenOffsets + 2 * 7 + 1], 3);
      // Row 1, column 0 stands right after row 0, column 0.
      EXPECT_EQ(e->screenMatrix[1], screen.mw);
    }
    // Needed for the refused screens too: creation succeeded before the load failed, so the engine
    // exists and still owns its memory.
    EXPECT_EQ(V2Destroy(e), HT_OK);
  }
}

TEST(V2Load, FinishSetsRoutinesAndChecksTheMethod) {
  struct Case {
    int32_t method;
    int32_t status;
    std::vector<int32_t> routines;
  };
  // Methods 3 and 1 differ in routine slots 4 to 6. Method 2 gets through creation and the loads
  // before the finish step rejects it.
  const Case cases[] = {
      {3, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {1, 0, {1, 1, 1, 1, 0, 0, 0, 1, 1, 1}},
      {2, HT_ERR_PARAM, {}},
  };
  for (const Case& c : cases) {
    LiveBlockGuard guard;
    V2Setup s;
    s.params.halftoneKind = c.method;
    EngineV2* e = nullptr;
    EXPECT_EQ(Build(s, &e, Screen16()), c.status) << c.method;
    // The refused method has an empty list, so no routine index is read from an engine that did
    // not finish loading.
    for (size_t k = 0; k < c.routines.size(); ++k)
      EXPECT_EQ(e->routineIndex[k], c.routines[k]) << c.method << " " << k;
    EXPECT_EQ(V2Destroy(e), HT_OK);
  }
}

TEST(V2Load, ToneFlagWithoutTheInkResourcesKeepsTheDotTable) {
  // Curve mode 2 lists neither the tone map nor the ink response: the supplied curves
  // give curvedDots, and nothing reshapes them.
  LiveBlockGuard guard;
  V2Setup s;
  // Both settings ask for reshaping, yet the setup's curve mode 2 keeps the resources for it off
  // the list.
  s.tables->inkDesc.toneFlag = 1;
  s.tables->inkDesc.inkIdIndex = 420;
  EngineV2* e = nullptr;
  ASSERT_EQ(Build(s, &e, Screen16()), HT_OK);
  // Compares addresses, not contents: the active table must be curvedDots itself.
  EXPECT_EQ(e->activeDots, e->curvedDots);
  EXPECT_EQ(V2Destroy(e), HT_OK);
}

TEST(V2Load, WideLevelsInterpolateAndRepeatTheLastBlock) {
  LiveBlockGuard guard;
  V2Setup s;
  s.params.outBits = 1;
  EngineV2* e = nullptr;
  ASSERT_EQ(Build(s, &e, Screen16()), HT_OK);
  // One bit: D[j] = {l, l, l} with l = min(8 j, 4080); dot code 1 keeps the triples.
  const ToneTriple* wide = e->wideLevels[2];
  // Index 128 * k falls exactly on level k, so these values come straight from the dot table
  // without interpolation. Level 509 gives 4072 and level 510 reaches the cap of 4080.
  for (int32_t k : {0, 1, 100, 509, 510}) {
    const int32_t d = k * 8 > 4080 ? 4080 : k * 8;
    EXPECT_EQ(wide[128 * k].large, d) << k;
    EXPECT_EQ(wide[128 * k].small, d) << k;
  }
  // Levels 15 and 16 hold 120 and 128. At 15/128 of the way the exact value is 120.94, which plain
  // truncation would turn into 120.
  EXPECT_EQ(wide[128 * 15 + 15].large, 8 * 15 + 1);  // rounds up toward D[k + 1]
  // Index 65408 is 128 * 511, the start of the last block of 128. It has no following level to
  // interpolate toward, so it holds the value of the entry just before it.
  for (int32_t i : {65408, 65500, 65535}) EXPECT_EQ(wide[i].large, wide[65407].large) << i;
  EXPECT_EQ(wide[65407].large, 4080);
  EXPECT_EQ(V2Destroy(e), HT_OK);

  // Two bits: the cumulative thresholds.
  V2Setup two;
  // The pointer is free for reuse because the one-bit engine was destroyed above; the new setup
  // keeps the default of two bits.
  ASSERT_EQ(Build(two, &e, Screen16()), HT_OK);
  const ToneTriple& t = e->wideLevels[0][128 * 30];
  const ToneTriple& d = e->activeDots[0][30];
  // A triple {a, b, c} becomes {a, a + b, a + b + c}; {60, 61, 62}, for instance, would become
  // {60, 121, 183}.
  EXPECT_EQ(t.large, d.large);
  EXPECT_EQ(t.medium, d.medium + d.large);
  EXPECT_EQ(t.small, d.small + d.medium + d.large);
  EXPECT_EQ(V2Destroy(e), HT_OK);
}

TEST(V2PageEnd, ClearsTheErrorRowsAndRestartsTheGenerator) {
  LiveBlockGuard guard;
  V2Setup s;
  EngineV2* e = nullptr;
  ASSERT_EQ(Build(s, &e, Screen16()), HT_OK);
  // Dirties the error rows and the generator by hand, so that the checks below cannot pass merely
  // on the state left by loading.
  e->errorRows[19][3] = 77;
  e->rng[0] = 1;
  EXPECT_EQ(V2PageEnd(e), HT_OK);
  EXPECT_EQ(e->errorRows[19][3], 0);
  EXPECT_EQ(e->rng[0], 0x207A4465u);
  // The ink curves are built by this call, which still works after a page end; the default layout
  // has eight channels, hence eight curves.
  EXPECT_EQ(V2PostInit(e, 0, 0), HT_OK);
  ASSERT_NE(e->inkCurves, nullptr);
  EXPECT_EQ(e->inkCurves->curveCount, 8);
  EXPECT_EQ(V2Destroy(e), HT_OK);
}

TEST(V2Load, AllocationFaultsReleaseEverything) {
  LiveBlockGuard guard;
  testing::SweepFaults(
      [] {
        V2Setup s;
        // Adds the offsets resource to the list, so the sweep also reaches the allocations of that
        // load step.
        s.tables->vinfoIndex = 697;
        EngineV2* e = nullptr;
        int32_t status = Build(s, &e, Screen16());
        if (status == HT_OK) status = testing::PostInitNamingFault(e);
        // A fault during creation leaves no engine, while one during loading or V2PostInit leaves
        // a partly built one that must still be released.
        if (e != nullptr) V2Destroy(e);
        return status;
      },
      [] {});
}

TEST(V2PostInit, ARefusedCurveSetIsAParameterFault) {
  for (HtFaultOp kind : {HtFaultOp::kAlloc, HtFaultOp::kLock}) {
    LiveBlockGuard guard;
    V2Setup s;
    EngineV2* e = nullptr;
    ASSERT_EQ(Build(s, &e, Screen16()), HT_OK);
    HtFaultReset();
    // Armed after the build has succeeded, so the fault strikes inside V2PostInit and not in an
    // earlier load step.
    HtFaultArm(kind, 1);
    EXPECT_EQ(V2PostInit(e, 0, 0), HT_ERR_PARAM);
    // Proves that the refusal came from the injected fault, since HT_ERR_PARAM alone does not tell
    // the cause.
    EXPECT_TRUE(HtFaultFired(kind));
    HtFaultReset();
    // A refused curve set must leave no pointer behind, and the engine must remain fit for
    // V2Destroy.
    EXPECT_EQ(e->inkCurves, nullptr);
    EXPECT_EQ(V2Destroy(e), HT_OK);
  }
}

}  // namespace
}  // namespace dotgen
