// Three-input LUT rebuilt in the colour-block stage: the host's adjustments
// (DerivedTables, GreyBlockAdjust) and the document-type-2 colour table (ColourTable2),
// on small table sets made through the table set's own create and destroy.
#include "tableset_classic/derived_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/live_blocks.h"

namespace dotgen {
namespace {

using Grid = std::vector<uint8_t>;
using PlaneFn = std::function<uint8_t(int32_t p, int32_t c0, int32_t c1, int32_t c2)>;

// Stands in memory where a KeyedDirectory is expected: a count followed by its key and value
// pairs. Set stores only the address of a value, so that value has to outlive the calls that read
// it, and it does no bounds check, so at most four keys fit.
struct Directory {
  intptr_t count = 0;
  HtKeyedEntry entry[4] = {};
  void Set(intptr_t key, const void* value) { entry[count++] = HtKeyedEntry{key, value}; }
  // The cast works only while count and entry keep the order and types of the real directory, so
  // no member may be added in front of or between them.
  const KeyedDirectory* get() const { return reinterpret_cast<const KeyedDirectory*>(this); }
};

struct GreySpec {
  std::vector<uint8_t> levels;
  int32_t planes = 2;
  int32_t value = 150;  // the grey block's signed value: its gamma reference
  // Plane 0 rises by 16 a level and the other plane falls from 4080, so level 255 gives 4080 and
  // 0. Both are straight lines in the level, which lets the GreyBlock test state interpolated
  // results exactly.
  std::function<uint16_t(int32_t level, int32_t q)> at = [](int32_t level, int32_t q) {
    return static_cast<uint16_t>(q == 0 ? level * 16 : 4080 - level * 16);
  };
};

// Gives inputs and planes different weights, so a swapped axis or plane changes the bytes, and the
// exclusive-or keeps the function from being linear. For example p = 0 at colour (40, 0, 17) sums
// to 280 + 0 + 493 + 57 = 830, which is 62 after the mask.
uint8_t Hash(int32_t p, int32_t c0, int32_t c1, int32_t c2) {
  return static_cast<uint8_t>((c0 * 7 + c1 * 13 + c2 * 29 + p * 61 + (c0 ^ c2)) & 0xFF);
}

// A classic table set after the colour-block reader: a three-input LUT, its grey
// table and, when asked for, a grey block. Everything lives in platform blocks and is
// released by ClassicDestroy.
class Fixture {
 public:
  TableSetParams params{};
  EngineParams engine{};
  Directory directory;
  // Owned by the fixture once ClassicCreate has succeeded, and null before that and after Destroy.
  ClassicTableSet* set = nullptr;

  Fixture() = default;
  // A copy would release the same set twice, and its params.directory would still point into the
  // first fixture.
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
  // Runs after an explicit Destroy or a failed create as well, so ClassicDestroy has to answer
  // HT_OK for a null set here.
  ~Fixture() { EXPECT_EQ(Destroy(), HT_OK); }

  // Clearing the pointer lets a test release the set early to look at the status, without the
  // destructor releasing it again.
  int32_t Destroy() {
    const int32_t status = ClassicDestroy(set);
    set = nullptr;
    return status;
  }

  // Returns the first failing status and leaves what was already allocated hanging on the set,
  // where Destroy releases it. The fault sweeps depend on both. Fields that ClassicCreate is to
  // see go into params before this call; changes for the later steps are made on the set
  // afterwards.
  int32_t Build(const std::vector<Grid>& grids, int32_t planes, const PlaneFn& f,
                const GreySpec* grey = nullptr) {
    // The set gets the address of the fixture's own directory, so a key added after Build is still
    // found, as the "level 99" case needs.
    params.directory = directory.get();
    engine.halftoneKind = 3;
    engine.inputKind = 4;
    engine.inkSetRow = 1;
    int32_t next = 0;
    void* impl = nullptr;
    int32_t status = ClassicCreate(params, engine, &next, &impl, 0);
    if (status != HT_OK) return status;
    set = static_cast<ClassicTableSet*>(impl);
    IdSelection& s = set->selection;
    // With -1 in all four IDs and version 500 the set is accepted by DerivedTables;
    // RefusalsLeaveTheLut changes these one at a time and gets HT_ERR_MODE.
    s.clutId = s.ecnvId = s.csmatId = s.srcProfId = -1;
    s.version = 500;
    set->cmmMark = '5';
    set->channelMap = ChannelMap{4, {1, 2, 3}};
    // FF in byte 0 marks the grey map as unused for marks other than "3", so ColourTable2 does no
    // grey blending unless a test clears this byte.
    set->greyMap[0] = 0xFF;
    set->gammaValue = 150;

    ClassicTables& t = *set->block;
    t.planeCount = planes;
    t.colorLut = 1;
    for (int32_t j = 0; j < 3; ++j) {
      t.gridSize[j] = static_cast<int32_t>(grids[j].size());
      std::memcpy(t.gridPos[j], grids[j].data(), grids[j].size());
    }
    // One position on the fourth input is what makes this a three-input LUT; a 2 here is refused
    // by both functions under test.
    t.gridSize[3] = 1;
    // LutBytes reads the grid sizes and the plane count from the block, so these must be filled in
    // before this allocation.
    t.lut = static_cast<uint8_t*>(HtAllocLocked(&t.lutHandle, &status, LutBytes(), true));
    if (t.lut == nullptr) return status;
    // Nodes are written with input 2 running fastest and the planes of a node side by side, the
    // same order that Node computes.
    uint8_t* at = t.lut;
    for (int32_t i0 = 0; i0 < t.gridSize[0]; ++i0)
      for (int32_t i1 = 0; i1 < t.gridSize[1]; ++i1)
        for (int32_t i2 = 0; i2 < t.gridSize[2]; ++i2)
          for (int32_t p = 0; p < planes; ++p)
            *at++ = f(p, grids[0][i0], grids[1][i1], grids[2][i2]);

    // One row for each grid position of input 0, with a byte for each plane.
    const size_t greyBytes = static_cast<size_t>(t.gridSize[0]) * planes;
    set->greyTable =
        static_cast<uint8_t*>(HtAllocLocked(&set->greyTableHandle, &status, greyBytes, true));
    if (set->greyTable == nullptr) return status;
    // Consecutive bytes from C0 let a test tell which grey row reached a node: with three planes,
    // row i0 and plane p hold C0 + 3 * i0 + p.
    for (size_t i = 0; i < greyBytes; ++i) set->greyTable[i] = static_cast<uint8_t>(0xC0 + i);

    // ClassicCreate has already provided a grey block. When the test wants none, it is freed and
    // both the handle and the pointer are cleared, so that ClassicDestroy does not free it again.
    if (grey == nullptr) {
      HtFreeLocked(t.greyBlockHandle);
      t.greyBlockHandle = 0;
      t.greyBlock = nullptr;
      return HT_OK;
    }
    GreyBlock& g = *t.greyBlock;
    g.levelCount = static_cast<int32_t>(grey->levels.size());
    g.planes = grey->planes;
    g.value = grey->value;
    g.valueForm = 0;
    std::memcpy(g.levels, grey->levels.data(), grey->levels.size());
    const size_t count = grey->levels.size() * static_cast<size_t>(grey->planes);
    // The values are 16 bits wide, hence two bytes for each level and plane.
    g.values = static_cast<uint16_t*>(HtAllocLocked(&g.valuesHandle, &status, count * 2, true));
    if (g.values == nullptr) return status;
    for (int32_t i = 0; i < g.levelCount; ++i)
      for (int32_t q = 0; q < g.planes; ++q)
        g.values[i * g.planes + q] = grey->at(grey->levels[i], q);
    return HT_OK;
  }

  // Leaves out the fourth grid size, so the result stays the allocated size even after a test has
  // set gridSize[3] to 2, and Lut can still take its snapshot.
  size_t LutBytes() const {
    const ClassicTables& t = *set->block;
    return static_cast<size_t>(t.gridSize[0]) * t.gridSize[1] * t.gridSize[2] * t.planeCount;
  }
  // Returns a copy because a successful DerivedTables replaces and frees the block that lut points
  // to.
  std::vector<uint8_t> Lut() const {
    return std::vector<uint8_t>(set->block->lut, set->block->lut + LutBytes());
  }
  // On a 5 x 3 x 4 grid with two planes, node (1, 2, 3) starts at byte ((1 * 3 + 2) * 4 + 3) * 2 =
  // 46. The pointer goes stale when the LUT is rebuilt, so it is asked for again on each use.
  const uint8_t* Node(int32_t i0, int32_t i1, int32_t i2) const {
    const ClassicTables& t = *set->block;
    return t.lut +
           ((static_cast<size_t>(i0) * t.gridSize[1] + i1) * t.gridSize[2] + i2) * t.planeCount;
  }
  // Must not be called once the grey block has been dropped, since it follows the block pointer
  // unchecked.
  std::vector<uint16_t> GreyValues() const {
    const GreyBlock& g = *set->block->greyBlock;
    return std::vector<uint16_t>(g.values, g.values + g.levelCount * g.planes);
  }
};

// Kept at namespace scope because the directory stores its address and the case's lambda has no
// captures.
const int32_t kLevel99 = 99;
// The three grids have 5, 3 and 4 positions at uneven distances, so code that mixes up the axes or
// assumes equal steps gives other bytes.
const Grid kUneven0 = {0, 40, 128, 200, 255};
const Grid kUneven1 = {0, 90, 255};
const Grid kUneven2 = {0, 17, 34, 255};

// The object's table 0 for the given parameters (tested on its own).
std::vector<int32_t> Table0(const TableSetParams& params, int32_t reference) {
  // The tables belong to the adjust object, so the 256 entries are copied out before it is
  // released.
  AdjustObject* object = nullptr;
  EXPECT_EQ(AdjustCreate(params, 0, 3, &object, reference), HT_OK);
  std::vector<int32_t> table(object->tables[0], object->tables[0] + 256);
  EXPECT_EQ(AdjustRelease(object), HT_OK);
  return table;
}

TEST(DerivedTables, ZeroAdjustmentsKeepTheLut) {
  // Identity tables put every node at its own grid position; unequal grids included.
  struct Case {
    const char* name;
    int32_t gammaValue;
    int32_t level;  // key 1; 0 for absent
  } cases[] = {
      {"level absent, reference 150", 150, 0},
      {"level 240, reference 240", 240, 240},
      {"no gama (reference 0), level 300: no gamma step", 0, 300},
      {"negative reference, level 300: no gamma step", -7, 300},
  };
  for (const Case& c : cases) {
    // Declared before the fixture and so destroyed after it, which means the guard sees the blocks
    // only once ClassicDestroy has run.
    testing::LiveBlockGuard guard;
    Fixture fx;
    int32_t level = c.level;
    if (level != 0) fx.directory.Set(HT_KEY_GAMMA_LEVEL, &level);
    ASSERT_EQ(fx.Build({kUneven0, kUneven1, kUneven2}, 3, Hash), HT_OK);
    // Replaces the 150 that Build stored. The gamma step stays out when the level equals this
    // reference or when the reference is zero or negative, as the four cases show.
    fx.set->gammaValue = static_cast<int16_t>(c.gammaValue);
    const std::vector<uint8_t> before = fx.Lut();
    const HtHandle oldHandle = fx.set->block->lutHandle;
    ASSERT_EQ(DerivedTables(*fx.set), HT_OK) << c.name;
    EXPECT_EQ(fx.Lut(), before) << c.name;
    EXPECT_NE(fx.set->block->lutHandle, oldHandle) << c.name << ": the LUT was rebuilt";
    EXPECT_EQ(fx.set->channelMap.inputAt[0], 1) << "channel map restored";
  }
}

TEST(DerivedTables, PlaneOfInputZeroFollowsTableZeroExceptFirstAndLastNode) {
  const Grid g0 = {0, 64, 128, 192, 255}, g12 = {0, 128, 255};
  struct Case {
    const char* name;
    int32_t brightness;
    int32_t offset0;
  } cases[] = {{"brightness 50", 50, 0}, {"offset +20", 0, 20}, {"offset -20", 0, -20}};
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Fixture fx;
    fx.params.brightness = c.brightness;
    fx.params.offset0 = c.offset0;
    // Plane 0 simply holds the input 0 position. Interpolating it at an adjusted colour therefore
    // gives back the adjusted position, even between grid points, and table 0 can serve as the
    // expected result. Plane 1 is hashed filler.
    ASSERT_EQ(fx.Build({g0, g12, g12}, 2,
                       [](int32_t p, int32_t c0, int32_t c1, int32_t c2) {
                         return p == 0 ? static_cast<uint8_t>(c0) : Hash(p, c0, c1, c2);
                       }),
              HT_OK);
    // The 150 has to match the gammaValue that Build put into the set, or the two tables would be
    // made for different references.
    const std::vector<int32_t> table0 = Table0(fx.set->params, 150);
    ASSERT_EQ(DerivedTables(*fx.set), HT_OK) << c.name;
    for (int32_t i0 = 0; i0 < 5; ++i0) {
      for (int32_t i1 = 0; i1 < 3; ++i1) {
        for (int32_t i2 = 0; i2 < 3; ++i2) {
          // Only the very first and very last node keep their stored value. Others on the same
          // faces, such as (0, 0, 1), are adjusted.
          const bool end = (i0 == 0 && i1 == 0 && i2 == 0) || (i0 == 4 && i1 == 2 && i2 == 2);
          const int32_t expected = end ? g0[i0] : table0[g0[i0]];
          EXPECT_EQ(fx.Node(i0, i1, i2)[0], expected)
              << c.name << " node " << i0 << "," << i1 << "," << i2;
        }
      }
    }
    if (c.brightness == 50) {
      // Ties the result to a fixed number, because the loop above compares only with the same
      // table code: brightness 50 takes position 128 to 218.
      EXPECT_EQ(fx.Node(2, 1, 0)[0], 218);
    }
    if (c.offset0 == 20) {
      // Node (0, 0, 1) is at position 0 on input 0 and is not the first node, so the offset shows
      // as 0 + 20.
      EXPECT_EQ(fx.Node(0, 0, 1)[0], 20);
    }
    if (c.offset0 == -20) {
      // Likewise 255 - 20 at a node beside the last one.
      EXPECT_EQ(fx.Node(4, 2, 1)[0], 235);
    }
  }
}

TEST(DerivedTables, ChcnAddsToSaturationForDocumentTypeTwoOnly) {
  // Document type 2, modifier 0: saturation 30 + chcn 30 is capped at 50. Other
  // document types ignore chcn. Plane j holds input j, so saturation shows.
  auto build = [](Fixture& fx, int32_t docType, int32_t saturation) {
    fx.params.docType = docType;
    fx.params.saturation = saturation;
    const Grid g = {0, 51, 102, 153, 204, 255};
    EXPECT_EQ(fx.Build({g, g, g}, 3,
                       [](int32_t p, int32_t c0, int32_t c1, int32_t c2) {
                         const int32_t c[3] = {c0, c1, c2};
                         return static_cast<uint8_t>(c[p]);
                       }),
              HT_OK);
    fx.set->chcn = 30;
    EXPECT_EQ(DerivedTables(*fx.set), HT_OK);
    return fx.Lut();
  };
  testing::LiveBlockGuard guard;
  Fixture typeTwo, plain50, plain30, typeTwoModified;
  const std::vector<uint8_t> two = build(typeTwo, 2, 30);
  // 30 + 30 = 60 is capped at 50, so the result must be byte for byte that of a plain saturation
  // of 50.
  EXPECT_EQ(two, build(plain50, 0, 50));
  EXPECT_NE(two, build(plain30, 0, 30));
  // Set before build, which writes only the document type and the saturation. Modifier 2 turns the
  // chcn addition off, so the LUT equals the one plain30 already holds.
  typeTwoModified.params.docTypeModifier = 2;
  EXPECT_EQ(build(typeTwoModified, 2, 30), plain30.Lut());
}

TEST(DerivedTables, RefusalsLeaveTheLut) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    int32_t expected;
  } cases[] = {
      {"clutId", [](Fixture& f) { f.set->selection.clutId = 3; }, HT_ERR_MODE},
      {"ecnvId", [](Fixture& f) { f.set->selection.ecnvId = 0; }, HT_ERR_MODE},
      {"csmatId", [](Fixture& f) { f.set->selection.csmatId = 12; }, HT_ERR_MODE},
      {"ID table version 499", [](Fixture& f) { f.set->selection.version = 499; }, HT_ERR_MODE},
      {"four-input LUT", [](Fixture& f) { f.set->block->gridSize[3] = 2; }, HT_ERR_MODE},
      {"brightness 51", [](Fixture& f) { f.set->params.brightness = 51; }, HT_ERR_ADJUST},
      {"saturation 45 + chcn 10 passes the cap",
       [](Fixture& f) {
         // 45 + 10 = 55 is cut to 50 rather than refused. This case therefore answers HT_OK and
         // skips the unchanged-LUT checks below.
         f.set->params.docType = 2;
         f.set->params.saturation = 45;
         f.set->chcn = 10;
       },
       HT_OK},
      {"offset -51", [](Fixture& f) { f.set->params.offset2 = -51; }, HT_ERR_ADJUST},
      {"level 99", [](Fixture& f) { f.directory.Set(HT_KEY_GAMMA_LEVEL, &kLevel99); },
       HT_ERR_ADJUST_LEVEL},
  };
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Fixture fx;
    ASSERT_EQ(fx.Build({kUneven0, kUneven1, kUneven2}, 2, Hash), HT_OK);
    // Applied after Build, so these changes go into the set's own copy of the parameters and not
    // into fx.params.
    c.change(fx);
    const std::vector<uint8_t> before = fx.Lut();
    const uint8_t* lut = fx.set->block->lut;
    EXPECT_EQ(DerivedTables(*fx.set), c.expected) << c.name;
    if (c.expected != HT_OK) {
      // Comparing the address as well as the bytes shows that a refusal comes before the old LUT
      // is replaced.
      EXPECT_EQ(fx.set->block->lut, lut) << c.name;
      EXPECT_EQ(fx.Lut(), before) << c.name;
    }
  }
}

TEST(DerivedTables, MissingLutIsRefused) {
  testing::LiveBlockGuard guard;
  Fixture fx;
  ASSERT_EQ(fx.Build({kUneven0, kUneven1, kUneven2}, 2, Hash), HT_OK);
  ClassicTables& t = *fx.set->block;
  EXPECT_EQ(HtFreeLocked(t.lutHandle), HT_OK);
  // Handle and pointer are cleared together, or ClassicDestroy would free the block a second time.
  t.lutHandle = 0;
  t.lut = nullptr;
  EXPECT_EQ(DerivedTables(*fx.set), HT_ERR_MODE);
}

TEST(DerivedTables, GreyBlock) {
  static const uint8_t kToneTables[768] = {};
  static const int32_t kLevel300 = 300;
  const std::vector<uint8_t> levels = {0, 64, 128, 192, 255};
  // kDropped means that the block is freed and its handle cleared, kUnchanged that the values stay
  // as they were, and kMoved that they are resampled along the adjustment curve.
  enum class Outcome { kDropped, kUnchanged, kMoved };
  struct Case {
    const char* name;
    std::function<void(Fixture&)> setUp;
    int32_t greyValue;  // the grey block's signed value: its gamma reference
    Outcome outcome;
  } cases[] = {
      {"host tone tables drop it",
       [](Fixture& f) { f.directory.Set(HT_KEY_TONE_TABLES, kToneTables); }, 150,
       Outcome::kDropped},
      {"a channel offset drops it", [](Fixture& f) { f.params.offset1 = 5; }, 150,
       Outcome::kDropped},
      {"document type 4 drops it", [](Fixture& f) { f.params.docType = 4; }, 150,
       Outcome::kDropped},
      {"zero adjustments keep the values", [](Fixture&) {}, 150, Outcome::kUnchanged},
      {"brightness 50 moves the levels", [](Fixture& f) { f.params.brightness = 50; }, 150,
       Outcome::kMoved},
      // The LUT's reference is "gama" (150): level 300 is a gamma step there, but not
      // for a grey block whose own value is 300.
      {"level 300 against the grey block's value 300",
       [](Fixture& f) { f.directory.Set(HT_KEY_GAMMA_LEVEL, &kLevel300); }, 300,
       Outcome::kUnchanged},
  };
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Fixture fx;
    // Runs before Build because some cases write fx.params, which the set takes over when it is
    // created.
    c.setUp(fx);
    GreySpec grey;
    grey.levels = levels;
    grey.value = c.greyValue;
    const Grid g = {0, 128, 255};
    ASSERT_EQ(fx.Build({g, g, g}, 2, Hash, &grey), HT_OK) << c.name;
    const std::vector<uint16_t> before = fx.GreyValues();
    const std::vector<uint8_t> lutBefore = fx.Lut();
    ASSERT_EQ(DerivedTables(*fx.set), HT_OK) << c.name;
    const ClassicTables& t = *fx.set->block;
    if (c.outcome == Outcome::kDropped) {
      EXPECT_EQ(t.greyBlock, nullptr) << c.name;
      EXPECT_EQ(t.greyBlockHandle, 0u) << c.name;
      // GreyValues would follow a null pointer from here on.
      continue;
    }
    ASSERT_NE(t.greyBlock, nullptr) << c.name;
    const std::vector<uint16_t> after = fx.GreyValues();
    if (c.outcome == Outcome::kUnchanged) {
      EXPECT_EQ(after, before) << c.name;
    } else {
      // Values are linear in the level, so the new row i is 16 * curve[level i]; the
      // first and last level keep theirs.
      const std::vector<int32_t> curve = Table0(fx.set->params, 150);
      for (size_t i = 0; i < levels.size(); ++i) {
        // For level 128 and brightness 50 the curve gives 218, so row 2 must hold 16 * 218 = 3488
        // and 4080 - 3488 = 592.
        const int32_t x = (i == 0 || i + 1 == levels.size()) ? levels[i] : curve[levels[i]];
        EXPECT_EQ(after[2 * i], 16 * x) << c.name << " level " << int(levels[i]);
        EXPECT_EQ(after[2 * i + 1], 4080 - 16 * x) << c.name << " level " << int(levels[i]);
      }
      EXPECT_EQ(after[4], 16 * 218);
    }
    // The same level 300 does change the LUT, whose reference is 150. This shows that the two
    // steps use separate references in one call.
    if (c.greyValue == 300) {
      EXPECT_NE(fx.Lut(), lutBefore) << c.name;
    }
  }
}

TEST(DerivedTables, GreyLevelsTheAdjustmentCannotFollow) {
  struct Case {
    const char* name;
    std::vector<uint8_t> levels;
    int32_t brightness;
  } cases[] = {
      {"levels not rising", {0, 128, 128, 255}, 0},
      {"levels falling", {0, 200, 100, 255}, 0},
      {"one level", {255}, 0},
      {"adjusted level above the last", {0, 150, 200}, 50},
  };
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Fixture fx;
    fx.params.brightness = c.brightness;
    GreySpec grey;
    // The levels must rise strictly, there must be more than one, and an adjusted level may not
    // pass the last. In the last case level 150 is raised beyond the end level 200.
    grey.levels = c.levels;
    const Grid g = {0, 255};
    ASSERT_EQ(fx.Build({g, g, g}, 2, Hash, &grey), HT_OK);
    const std::vector<uint16_t> before = fx.GreyValues();
    const std::vector<uint8_t> lutBefore = fx.Lut();
    // The grey step refuses the levels with HT_ERR_MODE; the caller reports every
    // failure of that step other than the host-table answer as HT_ERR_LOCK.
    {
      // The step is first called directly to see its own status. It must leave the set untouched,
      // because DerivedTables then runs on the same set and the final comparison is with the
      // values from before both calls.
      const TableSetParams params = fx.set->params;
      AdjustObject* object = nullptr;
      ASSERT_EQ(AdjustCreate(params, 0, 3, &object, fx.set->gammaValue), HT_OK);
      // Work space supplied by the caller, kGreyPixelBytes long.
      uint8_t pixels[kGreyPixelBytes];
      EXPECT_EQ(GreyBlockAdjust(*fx.set, params, 0, object, pixels), HT_ERR_MODE) << c.name;
      EXPECT_EQ(AdjustRelease(object), HT_OK);
    }
    EXPECT_EQ(DerivedTables(*fx.set), HT_ERR_LOCK) << c.name;
    EXPECT_EQ(fx.GreyValues(), before) << c.name;
    EXPECT_EQ(fx.Lut(), lutBefore) << c.name;
  }
}

TEST(DerivedTables, HostToneTablesDropEvenAGreyBlockItCouldNotFollow) {
  // The key-256 answer comes before the grey levels are looked at.
  static const uint8_t kToneTables[768] = {};
  testing::LiveBlockGuard guard;
  Fixture fx;
  fx.directory.Set(HT_KEY_TONE_TABLES, kToneTables);
  GreySpec grey;
  // The same falling levels that give an error when there are no host tone tables.
  grey.levels = {0, 200, 100, 255};
  const Grid g = {0, 255};
  ASSERT_EQ(fx.Build({g, g, g}, 2, Hash, &grey), HT_OK);
  EXPECT_EQ(DerivedTables(*fx.set), HT_OK);
  EXPECT_EQ(fx.set->block->greyBlock, nullptr);
  // All-zero host tables map every adjusted node to input 0: the LUT's first node.
  for (int32_t i = 1; i < 7; ++i) {
    EXPECT_EQ(fx.Node(i >> 2, (i >> 1) & 1, i & 1)[1], Hash(1, 0, 0, 0)) << i;
  }
}

TEST(DerivedTables, AllocationFaultsLeakNothing) {
  // The grey step reports its own failures as 258.
  testing::SweepFaults(
      [] {
        Fixture fx;
        fx.params.brightness = 50;
        fx.params.saturation = -20;
        GreySpec grey;
        grey.levels = {0, 64, 128, 192, 255};
        const Grid g = {0, 100, 255};
        // Under the sweep this may fail at any of the allocations in Build, and DerivedTables is
        // then not entered.
        int32_t status = fx.Build({g, g, g}, 3, Hash, &grey);
        if (status == HT_OK) status = DerivedTables(*fx.set);
        // Released by hand so that the status of the release is reported too; an earlier error
        // takes precedence over it.
        const int32_t destroyed = fx.Destroy();
        return status != HT_OK ? status : destroyed;
      },
      [] {}, 10000, HT_ERR_LOCK);
}

TEST(DerivedTables, RefusedUnlockOfTheOldLutIsReported) {
  // The new LUT is in place and the old one freed all the same.
  testing::LiveBlockGuard guard;
  Fixture fx;
  fx.params.brightness = 30;
  ASSERT_EQ(fx.Build({kUneven0, kUneven1, kUneven2}, 2, Hash), HT_OK);
  const HtHandle old = fx.set->block->lutHandle;
  HtFaultArm(HtFaultOp::kUnlock, 2);  // the first is AdjustCreate's work block
  EXPECT_EQ(DerivedTables(*fx.set), HT_ERR_UNLOCK);
  // Disarmed before the fixture is destroyed, so that a fault still pending cannot reach the
  // unlocks of ClassicDestroy.
  HtFaultReset();
  EXPECT_NE(fx.set->block->lutHandle, old);
  EXPECT_NE(fx.set->block->lut, nullptr);
}

// ---- ColourTable2 ----

const Grid kThirds = {0, 85, 170, 255};

// Plane p returns input p, so the bytes of a node are the colour at which it was evaluated. It
// indexes three inputs and so allows no more than three planes.
PlaneFn Inputs() {
  return [](int32_t p, int32_t c0, int32_t c1, int32_t c2) {
    const int32_t c[3] = {c0, c1, c2};
    return static_cast<uint8_t>(c[p]);
  };
}

// ColourTable2 works for document type 2 with modifier 0 and passes these other settings through
// with HT_OK. The non-zero dncn and hucn words make sure that a pass made by mistake would alter
// the hashed LUT.
TEST(ColourTable2, OtherSettingsLeaveTheLut) {
  struct Case {
    int32_t docType, modifier;
  } cases[] = {{2, 1}, {2, 2}, {2, 3}, {0, 0}, {4, 0}};
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Fixture fx;
    fx.params.docType = c.docType;
    fx.params.docTypeModifier = c.modifier;
    ASSERT_EQ(fx.Build({kThirds, kThirds, kThirds}, 3, Hash), HT_OK);
    fx.set->dncn[0] = 50;
    fx.set->hucn[1] = 20;
    const std::vector<uint8_t> before = fx.Lut();
    const uint8_t* lut = fx.set->block->lut;
    EXPECT_EQ(ColourTable2(*fx.set), HT_OK) << c.docType << "/" << c.modifier;
    EXPECT_EQ(fx.set->block->lut, lut) << c.docType << "/" << c.modifier;
    EXPECT_EQ(fx.Lut(), before) << c.docType << "/" << c.modifier;
  }
}

TEST(ColourTable2, Refusals) {
  const Grid g5 = {0, 60, 120, 180, 255}, g4 = {0, 60, 180, 255};
  // Eighteen positions in steps of 15 end at 17 * 15 = 255, so the grid is well formed and only
  // its length can be the reason for the refusal.
  Grid g18(18);
  for (int i = 0; i < 18; ++i) g18[i] = static_cast<uint8_t>(i * 15);
  struct Case {
    const char* name;
    std::vector<Grid> grids;
    int32_t planes;
    std::function<void(Fixture&)> change;
  } cases[] = {
      {"9 planes", {g5, g5, g5}, 9, [](Fixture&) {}},
      {"18 grid points", {g18, g18, g18}, 1, [](Fixture&) {}},
      {"unequal grid sizes", {g5, g5, g4}, 2, [](Fixture&) {}},
      {"unequal grid sizes, input 0", {g4, g5, g5}, 2, [](Fixture&) {}},
      {"four-input LUT", {g5, g5, g5}, 2, [](Fixture& f) { f.set->block->gridSize[3] = 2; }},
      {"grid-only profile",
       {g5, g5, g5},
       2,
       [](Fixture& f) { f.set->profile.profileKind = kProfileGridOnly; }},
      {"unknown profile kind", {g5, g5, g5}, 2, [](Fixture& f) { f.set->profile.profileKind = 9; }},
  };
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Fixture fx;
    fx.params.docType = 2;
    ASSERT_EQ(fx.Build(c.grids, c.planes, Hash), HT_OK) << c.name;
    c.change(fx);
    const std::vector<uint8_t> before = fx.Lut();
    EXPECT_EQ(ColourTable2(*fx.set), HT_ERR_MODE) << c.name;
    EXPECT_EQ(fx.Lut(), before) << c.name;
  }
  testing::LiveBlockGuard guard;
  Fixture fx;
  fx.params.docType = 2;
  ASSERT_EQ(fx.Build({g5, g5, g5}, 2, Hash), HT_OK);
  // Handled apart from the loop, which takes a snapshot of the LUT and cannot do so when there is
  // none.
  EXPECT_EQ(HtFreeLocked(fx.set->block->lutHandle), HT_OK);
  fx.set->block->lutHandle = 0;
  fx.set->block->lut = nullptr;
  EXPECT_EQ(ColourTable2(*fx.set), HT_ERR_MODE) << "no LUT";
}

TEST(ColourTable2, NeutralCorrectionsAndGreyRows) {
  // No corrections: every node evaluates at its own colour. The grey rows go to the
  // diagonal (kinds 0 and 2) or to the Lab neutral axis (kind 1, inputs 1 and 2 at
  // 128), unless the mark is "1" or the LUT is not a colour LUT.
  const Grid g5 = {0, 64, 128, 192, 255}, g5no128 = {0, 60, 120, 180, 255};
  struct Case {
    const char* name;
    Grid grid;
    int32_t kind;
    int16_t mark;
    int32_t colorLut;
    int32_t greyAxis;  // -1 none, 0 diagonal, otherwise the index m of nodes (i, m, m)
  } cases[] = {
      {"kind 0, mark 5: diagonal", g5, kProfileNone, '5', 1, 0},
      {"kind 2, mark 5: diagonal", g5, kProfileRgb, '5', 1, 0},
      {"mark 1: no grey rows", g5, kProfileNone, '1', 1, -1},
      {"not a colour LUT: no grey rows", g5, kProfileNone, '5', 0, -1},
      {"Lab: nodes (i, 2, 2)", g5, kProfileLab, '5', 1, 2},
      {"Lab without a 128 grid position: no grey rows", g5no128, kProfileLab, '5', 1, -1},
  };
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Fixture fx;
    fx.params.docType = 2;
    ASSERT_EQ(fx.Build({c.grid, c.grid, c.grid}, 3, Hash), HT_OK) << c.name;
    fx.set->profile.profileKind = c.kind;
    fx.set->cmmMark = c.mark;
    fx.set->block->colorLut = c.colorLut;
    const std::vector<uint8_t> before = fx.Lut();
    // With neutral corrections the nodes off the grey axis must come back exactly, so a wrong grid
    // position or rounding would show up here.
    ASSERT_EQ(ColourTable2(*fx.set), HT_OK) << c.name;
    for (int32_t i0 = 0; i0 < 5; ++i0) {
      for (int32_t i1 = 0; i1 < 5; ++i1) {
        for (int32_t i2 = 0; i2 < 5; ++i2) {
          // In the Lab case the index is 2 because g5 has 128 at position 2. The g5no128 grid has
          // 120 there, so no node lies on the neutral axis.
          const bool grey = (c.greyAxis == 0 && i0 == i1 && i1 == i2) ||
                            (c.greyAxis > 0 && i1 == c.greyAxis && i2 == c.greyAxis);
          const size_t node = static_cast<size_t>((i0 * 5 + i1) * 5 + i2) * 3;
          for (int32_t p = 0; p < 3; ++p) {
            // The grey table is indexed by input 0 alone: node (4, 4, 4), plane 2, takes byte C0 +
            // 14 = CE.
            const int32_t expected = grey ? 0xC0 + i0 * 3 + p : before[node + p];
            EXPECT_EQ(fx.Node(i0, i1, i2)[p], expected)
                << c.name << " node " << i0 << "," << i1 << "," << i2 << " plane " << p;
          }
        }
      }
    }
  }
}

TEST(ColourTable2, CorrectionsActOnTheInkSideOfEachNode) {
  // Plane j holds input j on an even grid, so each node shows the colour it was
  // evaluated at. x, y, z = 255 - inputs 0, 1, 2; mark "1" keeps the grey rows out.
  using Expect = std::function<void(int32_t c[3])>;
  struct Case {
    const char* name;
    std::function<void(ClassicTableSet&)> setUp;
    Expect adjust;  // input colour -> evaluated colour
  } cases[] = {
      {"dncn 0 = 100: a strictly smallest input 0 rises to the smaller other",
       [](ClassicTableSet& s) { s.dncn[0] = 100; },
       [](int32_t c[3]) {
         // (0, 85, 170) becomes (85, 85, 170). An input that ties for smallest is left alone.
         if (c[0] < c[1] && c[0] < c[2]) c[0] = std::min(c[1], c[2]);
       }},
      {"dncn 1 = 100: the same for input 1", [](ClassicTableSet& s) { s.dncn[1] = 100; },
       [](int32_t c[3]) {
         if (c[1] < c[0] && c[1] < c[2]) c[1] = std::min(c[0], c[2]);
       }},
      {"dncn 3 is not a corrector word", [](ClassicTableSet& s) { s.dncn[3] = 100; },
       [](int32_t*) {}},
      {"hucn 0 = 100: input 1 rises by the lead of a strictly largest input 0",
       [](ClassicTableSet& s) { s.hucn[0] = 100; },
       [](int32_t c[3]) {
         // (255, 85, 0) leads by 255 - 85 = 170, so input 1 becomes 255. The results stay on
         // multiples of 85, where the evenly spaced grid needs no rounding.
         if (c[0] > c[1] && c[0] > c[2]) c[1] += c[0] - std::max(c[1], c[2]);
       }},
      {"hucn 0 = -100: input 2 rises instead", [](ClassicTableSet& s) { s.hucn[0] = -100; },
       [](int32_t c[3]) {
         // The same colour (255, 85, 0) now gives (255, 85, 170).
         if (c[0] > c[1] && c[0] > c[2]) c[2] += c[0] - std::max(c[1], c[2]);
       }},
      {"grey map of zeros: the grey part is taken out of the ink",
       [](ClassicTableSet& s) { std::memset(s.greyMap, 0, 256); },
       [](int32_t c[3]) {
         // g is the ink common to all three, 255 minus the largest input. For (0, 85, 170) it is
         // 85, and the node becomes (85, 170, 255).
         const int32_t g = 255 - std::max({c[0], c[1], c[2]});
         for (int j = 0; j < 3; ++j) c[j] += g;
       }},
      {"mark 3 blends even when grey map byte 0 is FF",
       [](ClassicTableSet& s) {
         std::memset(s.greyMap, 0, 256);
         s.greyMap[0] = 0xFF;
         s.cmmMark = '3';
       },
       [](int32_t c[3]) {
         const int32_t g = 255 - std::max({c[0], c[1], c[2]});
         for (int j = 0; j < 3; ++j) c[j] += g;
       }},
      {"grey map unused (byte 0 FF)",
       [](ClassicTableSet& s) {
         std::memset(s.greyMap, 0, 256);
         s.greyMap[0] = 0xFF;
       },
       [](int32_t*) {}},
  };
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Fixture fx;
    fx.params.docType = 2;
    ASSERT_EQ(fx.Build({kThirds, kThirds, kThirds}, 3, Inputs()), HT_OK) << c.name;
    // Set before setUp, so that the case for mark "3" can overwrite it.
    fx.set->cmmMark = '1';
    c.setUp(*fx.set);
    const bool diagonalIsGrey = fx.set->cmmMark != '1';
    ASSERT_EQ(ColourTable2(*fx.set), HT_OK) << c.name;
    for (int32_t i0 = 0; i0 < 4; ++i0) {
      for (int32_t i1 = 0; i1 < 4; ++i1) {
        for (int32_t i2 = 0; i2 < 4; ++i2) {
          // With a mark other than "1" the diagonal is filled from the grey table and no longer
          // shows the evaluated colour.
          if (diagonalIsGrey && i0 == i1 && i1 == i2) continue;
          int32_t colour[3] = {kThirds[i0], kThirds[i1], kThirds[i2]};
          c.adjust(colour);
          for (int32_t p = 0; p < 3; ++p) {
            EXPECT_EQ(fx.Node(i0, i1, i2)[p], colour[p])
                << c.name << " node " << i0 << "," << i1 << "," << i2 << " plane " << p;
          }
        }
      }
    }
  }
}

TEST(ColourTable2, AllocationFaultsLeakNothing) {
  testing::SweepFaults(
      [] {
        Fixture fx;
        fx.params.docType = 2;
        int32_t status = fx.Build({kThirds, kThirds, kThirds}, 3, Hash);
        if (status == HT_OK) {
          // A non-zero correction makes the sweep pass through a run that really changes nodes.
          fx.set->dncn[0] = 30;
          status = ColourTable2(*fx.set);
        }
        const int32_t destroyed = fx.Destroy();
        return status != HT_OK ? status : destroyed;
      },
      [] {});
}

}  // namespace
}  // namespace dotgen
