// Source profile: reading ICC profiles, the grey curve of the grid, and applying a
// profile's colour table to a three-input LUT.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/context.h"
#include "dotgen/dotgen.h"
#include "support/classic_module.h"
#include "support/icc_profile_builder.h"
#include "support/live_blocks.h"
#include "tableset_classic/source_profile.h"

namespace dotgen {
namespace {

using testing::Grdi;
using testing::IccBytes;
using testing::IccProfile;
using testing::Iptg;
using testing::Mft1;
using testing::Mft2;

// A table set with its block, as the load stages see it; the profile's table is
// released with the fixture.
struct ProfileFixture {
  std::unique_ptr<ClassicTableSet> set = std::make_unique<ClassicTableSet>();
  std::unique_ptr<ClassicTables> tables = std::make_unique<ClassicTables>();
  std::vector<uint8_t> lut, copy;

  ProfileFixture() {
    set->block = tables.get();
    // Presets the keep value, so a test can tell a profile without an iptg tag, which leaves the
    // 1, from one that stores 0.
    set->profile.iptgValues[2] = 1;
  }
  // Runs after refused and grid-only reads too, so freeing must succeed when no colour table was
  // kept.
  ~ProfileFixture() { EXPECT_EQ(HtFreeLocked(set->profile.profileClutHandle), HT_OK); }
  ProfileArea& Area() { return set->profile; }
  int32_t Read(const IccBytes& bytes) { return SourceProfileRead(*set, bytes); }

  // A three-input LUT of 3 points (0, 128, 255) per input and `planes` planes, balance
  // 381 / 127, with a copy buffer for the profile step.
  void ThreeInputLut(int32_t planes) {
    ClassicTables& t = *tables;
    t.planeCount = planes;
    for (int a = 0; a < 3; ++a) {
      t.gridSize[a] = 3;
      const uint8_t grid[3] = {0, 128, 255};
      std::memcpy(t.gridPos[a], grid, 3);
    }
    t.gridSize[3] = 1;
    t.encd0 = 1;
    t.balance0 = 381;
    t.balance255 = 127;
    lut.resize(27 * static_cast<size_t>(planes));
    // 97 is odd, so the first 256 entries are all different. With four planes the LUT has 108
    // bytes, and a value taken from the wrong node or plane cannot match by chance.
    for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>((i * 97 + 13) % 256);
    copy.assign(lut.size(), 0);
    t.lut = lut.data();
    // The copy buffer belongs to the fixture and is as large as the LUT. Neither vector may be
    // resized once these pointers are set.
    set->profile.clutCopy = copy.data();
  }
};

IccBytes WithTags(std::vector<std::pair<std::string, IccBytes>> tags, const std::string& pcs = "RGB ",
                  uint32_t intent = 0) {
  // Signatures are four characters, so the trailing space in "RGB " counts. The intent has to
  // agree with the table tag: A2B0 goes with 0 and A2B1 with 1 in these tests.
  IccProfile p;
  p.pcs = pcs;
  p.intent = intent;
  p.tags = std::move(tags);
  return p.Build();
}

const testing::IccNode kRamp = [](int i0, int i1, int i2) {
  // Each channel follows one input, and the offsets 1, 2 and 3 keep the channels apart even at
  // index 0, so a mixed-up axis or channel shows in the value.
  return std::array<uint16_t, 3>{static_cast<uint16_t>(1000 * i0 + 1), static_cast<uint16_t>(2000 * i1 + 2),
                                 static_cast<uint16_t>(3000 * i2 + 3)};
};

TEST(SourceProfileRead, ColourTablesAndGrids) {
  // Locals are destroyed in reverse order, so the guard outlives the fixtures in the inner blocks
  // and their tables are freed before it goes.
  testing::LiveBlockGuard guard;
  {
    ProfileFixture f;
    ASSERT_EQ(f.Read(WithTags({{"A2B0", Mft2(3, kRamp)}, {"iptg", Iptg(7, 1, 0)}})), HT_OK);
    EXPECT_EQ(f.Area().profileKind, kProfileRgb);
    EXPECT_EQ(f.Area().profileOutputs, 3);
    EXPECT_EQ(f.Area().profileGrid[2], 3);
    // Without a grdi tag the points are spread evenly over 0..65535; the middle one, 32767.5, is
    // rounded up.
    const int32_t positions[3] = {0, 32768, 65535};
    for (int a = 0; a < 3; ++a)
      for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Area().profilePositions[a][i], positions[i]);
    // Node (1, 2, 0): channels 1001, 4002, 3.
    const uint16_t* node = f.Area().profileClut + ((1 * 3 + 2) * 3 + 0) * 3;
    // Input 0 varies slowest: node (1, 2, 0) is number 15, so its three channels start at element
    // 45.
    EXPECT_EQ(node[0], 1001);
    EXPECT_EQ(node[1], 4002);
    EXPECT_EQ(node[2], 3);
    EXPECT_EQ(f.Area().iptgValues[0], 7);
    EXPECT_EQ(f.Area().iptgValues[1], 1);
    EXPECT_EQ(f.Area().iptgValues[2], 0);
  }
  {
    // Eight-bit tables: each byte b becomes b * 257; two points give 0 and 65535.
    ProfileFixture f;
    ASSERT_EQ(f.Read(WithTags({{"A2B1", Mft1(2, kRamp)}}, "RGB ", 1)), HT_OK);
    // Node 7 of the 2-point table is (1, 1, 1), whose channel 2 is 3003. Its high byte is 11,
    // which widens to 11 * 257 = 2827.
    EXPECT_EQ(f.Area().profileClut[7 * 3 + 2], (3003 >> 8) * 257);
    EXPECT_EQ(f.Area().profilePositions[0][1], 65535);
    EXPECT_EQ(f.Area().iptgValues[2], 1) << "no iptg: the grey block is kept";
  }
  {
    ProfileFixture f;
    // Reading accepts a Lab table and only records its kind; it is SourceProfileStep that refuses
    // to apply it.
    ASSERT_EQ(f.Read(WithTags({{"A2B0", Mft2(2, kRamp)}}, "Lab ")), HT_OK);
    EXPECT_EQ(f.Area().profileKind, kProfileLab);
  }
  {
    // A grid alone, eight-bit values scaled by 257; a later grdi replaces an earlier.
    ProfileFixture f;
    ASSERT_EQ(f.Read(WithTags({{"grdi", Grdi(0, 65535, {0, 9, 65535})},
                               {"grdi", Grdi(1, 255, {0, 40, 200, 255})}})),
              HT_OK);
    EXPECT_EQ(f.Area().profileKind, kProfileGridOnly);
    EXPECT_EQ(f.Area().profileClut, nullptr);
    EXPECT_EQ(f.Area().grdiForm, 1);
    EXPECT_EQ(f.Area().profileGrid[1], 4);
    // One grdi list serves all three inputs, so input 2 holds 200 * 257 = 51400 as well.
    EXPECT_EQ(f.Area().profilePositions[2][2], 200 * 257);
  }
  {
    // The grid of a colour table gives its positions.
    ProfileFixture f;
    ASSERT_EQ(f.Read(WithTags({{"A2B0", Mft2(3, kRamp)}, {"grdi", Grdi(1, 255, {0, 100, 255})}})),
              HT_OK);
    EXPECT_EQ(f.Area().profileKind, kProfileRgb);
    // 25700 replaces the even spacing's 32768. The list must have as many points as the table,
    // three here.
    EXPECT_EQ(f.Area().profilePositions[0][1], 100 * 257);
  }
}

TEST(SourceProfileRead, Refusals) {
  testing::LiveBlockGuard guard;
  // Each edited case starts from a fresh copy of this profile with one field changed, so a refusal
  // has one cause. The header takes 128 bytes, the tag count 4 and the single tag entry 12, which
  // puts the table's data at 144; the entry's offset and size are at 136 and 140.
  const IccBytes good = WithTags({{"A2B0", Mft2(3, kRamp)}});
  struct Case {
    const char* what;
    IccBytes bytes;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* what, auto change) {
    IccBytes b = good;
    change(b);
    cases.push_back({what, b});
  };
  // 132 bytes is the least that holds the header and the tag count.
  edit("size below 132", [](IccBytes& b) { testing::SetBE32(&b, 0, 131); });
  edit("data space CMYK", [](IccBytes& b) { std::memcpy(&b[16], "CMYK", 4); });
  edit("connection space XYZ", [](IccBytes& b) { std::memcpy(&b[20], "XYZ ", 4); });
  edit("no acsp", [](IccBytes& b) { b[36] = 'x'; });
  edit("no tags", [](IccBytes& b) { testing::SetBE32(&b, 128, 0); });
  edit("intent 10", [](IccBytes& b) { testing::SetBE32(&b, 64, 10); });
  edit("tag past the profile", [](IccBytes& b) { testing::SetBE32(&b, 136, 100000); });
  {
    // A tag this reader passes over must still lie inside the profile.
    IccBytes b = WithTags({{"A2B0", Mft2(3, kRamp)}, {"desc", IccBytes(8, 0)}});
    // With two tags, the second entry starts at 144 and its data offset is at 148.
    testing::SetBE32(&b, 148, static_cast<uint32_t>(b.size()) + 1);
    cases.push_back({"unused tag past the profile", b});
  }
  // A thousand entries of 12 bytes would need 12000 bytes after the count, far more than this
  // profile has.
  edit("tag table past the profile", [](IccBytes& b) { testing::SetBE32(&b, 128, 1000); });
  edit("table cut by the declared size", [](IccBytes& b) { testing::SetBE32(&b, 0, 300); });
  // The 27 nodes alone take 27 * 3 * 2 = 162 bytes, so a tag of 100 bytes cannot hold them even
  // though the profile itself goes on.
  edit("table cut by its tag size", [](IccBytes& b) { testing::SetBE32(&b, 140, 100); });
  edit("type mAB", [](IccBytes& b) { std::memcpy(&b[144], "mAB ", 4); });
  edit("four inputs", [](IccBytes& b) { b[144 + 8] = 4; });
  edit("one grid point", [](IccBytes& b) { b[144 + 10] = 1; });
  // The header asks for intent 0, and a table for intent 1 does not take its place.
  cases.push_back({"no table of the intent and no grid", WithTags({{"A2B1", Mft2(3, kRamp)}})});
  cases.push_back({"grdi form 2", WithTags({{"grdi", Grdi(2, 255, {0, 255})}})});
  cases.push_back({"grdi scale 100", WithTags({{"grdi", Grdi(0, 100, {0, 255})}})});
  // One point more than the 64 places per input that the grid curve test walks through.
  cases.push_back({"grdi of 65 points", WithTags({{"grdi", Grdi(0, 255, std::vector<uint16_t>(65, 1))}})});
  cases.push_back(
      {"grdi count not the table's", WithTags({{"A2B0", Mft2(3, kRamp)}, {"grdi", Grdi(0, 255, {0, 255})}})});
  cases.push_back({"iptg of another type", WithTags({{"A2B0", Mft2(3, kRamp)}, {"iptg", Grdi(0, 255, {0, 255})}})});
  for (const Case& c : cases) {
    ProfileFixture f;
    EXPECT_EQ(f.Read(c.bytes), HT_ERR_MODE) << c.what;
  }
}

TEST(SourceProfileRead, AllocationFaultLeavesNothing) {
  testing::LiveBlockGuard guard;
  const IccBytes profile = WithTags({{"A2B0", Mft2(3, kRamp)}});
  for (HtFaultOp op : {HtFaultOp::kAlloc, HtFaultOp::kLock}) {
    ProfileFixture f;
    // Armed once the fixture exists, so the first allocation or lock to fail is the reader's own.
    HtFaultArm(op, 1);
    EXPECT_EQ(f.Read(profile), op == HtFaultOp::kAlloc ? HT_ERR_ALLOC : HT_ERR_LOCK);
    // Disarmed before the fixture's destructor calls the memory functions again.
    HtFaultReset();
    // In the lock case the block had already been allocated, so the reader has to give it back as
    // well as leave the pointer null.
    EXPECT_EQ(f.Area().profileClut, nullptr);
  }
}

// Positions of a uniform 17-point grid: 16 i, the last 255.
void UniformGrid(ProfileArea& area, int g = 17) {
  // Positions are on the 0..255 scale here, not the reader's 0..65535. Only input 0 gets a list,
  // because the curve is built from that one alone. For g = 17, i = 16 would give 256, hence the
  // fixed 255.
  for (int i = 0; i < g; ++i) area.profilePositions[0][i] = i == g - 1 ? 255 : i * 256 / (g - 1);
  for (int& n : area.profileGrid) n = g;
}

TEST(GridCurveBuild, UniformGridAndRefusals) {
  ProfileFixture f;
  UniformGrid(f.Area());
  ASSERT_EQ(GridCurveBuild(*f.set, 32), HT_OK);
  const int32_t expected[32] = {0,   10,  20,  31,  40,  50,  58,  66,  74,  81,  88,
                                96,  103, 110, 117, 125, 132, 140, 149, 158, 168, 177,
                                187, 197, 206, 215, 224, 232, 240, 247, 251, 255};
  for (int k = 0; k < 32; ++k) {
    // The build replaces the 17 input positions with the 32 curve points, for every input, and
    // stores the same curve in the tables. A second build on the same set would therefore start
    // from the result of the first.
    EXPECT_EQ(f.Area().profilePositions[0][k], expected[k]) << k;
    EXPECT_EQ(f.Area().profilePositions[2][k], expected[k]) << k;
    EXPECT_EQ(f.tables->profileCurve[k], expected[k]) << k;
  }
  // Places past the requested count must be zero, including any that held grid positions before.
  for (int k = 32; k < 64; ++k) {
    EXPECT_EQ(f.tables->profileCurve[k], 0) << k;
    EXPECT_EQ(f.Area().profilePositions[1][k], 0) << k;
  }
  struct Case {
    std::vector<int32_t> grid;
    int32_t n, status;
  };
  // Too many output points is a parameter error, while a grid that cannot give a proper curve, or
  // a count of zero, is a mode error.
  const Case cases[] = {
      {{0, 220, 255}, 32, HT_ERR_MODE},  // 85 and 210 fall on one point
      {{0, 255}, 32, HT_ERR_MODE},
      {{0, 128, 255}, 65, HT_ERR_PARAM},
      {{0, 128, 256}, 32, HT_ERR_MODE},  // a last position past 255
      {{0, 128, 255}, 0, HT_ERR_MODE},
  };
  for (const Case& c : cases) {
    ProfileFixture g;
    for (size_t i = 0; i < c.grid.size(); ++i) g.Area().profilePositions[0][i] = c.grid[i];
    for (int& n : g.Area().profileGrid) n = static_cast<int32_t>(c.grid.size());
    EXPECT_EQ(GridCurveBuild(*g.set, c.n), c.status) << c.grid.size() << " points, N " << c.n;
  }
}

// A grid is read as stored; the step that applies the profile refuses only what it
// cannot go on with: fewer than two points, or a cell of zero width when the
// colour-table form interpolates in it.
TEST(SourceProfileStep, GridsAreJudgedWhereTheyAreUsed) {
  testing::LiveBlockGuard guard;
  struct Case {
    const char* what;
    IccBytes profile;
    int32_t step;
  };
  // Two equal positions make a cell of width 0, which matters only when the colour table is
  // interpolated. A falling list such as 0, 200, 90 has no such cell and goes through.
  const Case cases[] = {
      {"no points", WithTags({{"grdi", Grdi(0, 255, {})}}), HT_ERR_MODE},
      {"one point", WithTags({{"grdi", Grdi(0, 255, {0})}}), HT_ERR_MODE},
      {"grid alone, not rising", WithTags({{"grdi", Grdi(0, 255, {0, 90, 90, 255})}}), HT_OK},
      {"grid alone, not from 0", WithTags({{"grdi", Grdi(0, 255, {5, 90, 255})}}), HT_OK},
      {"grid alone, bytes above 255", WithTags({{"grdi", Grdi(0, 255, {0, 90, 300, 255})}}),
       HT_OK},
      {"colour table, not rising",
       WithTags({{"A2B0", Mft2(3, kRamp)}, {"grdi", Grdi(0, 255, {0, 90, 90})}}), HT_ERR_MODE},
      {"colour table, falling",
       WithTags({{"A2B0", Mft2(3, kRamp)}, {"grdi", Grdi(0, 255, {0, 200, 90})}}), HT_OK},
  };
  for (const Case& c : cases) {
    ProfileFixture f;
    f.ThreeInputLut(4);
    // Every grid, even an empty one, must pass the read, so that the status checked next can come
    // only from the step.
    ASSERT_EQ(f.Read(c.profile), HT_OK) << c.what;
    EXPECT_EQ(SourceProfileStep(*f.set), c.step) << c.what;
  }
}

TEST(SourceProfileStep, ColourTableForm) {
  testing::LiveBlockGuard guard;
  // Profiles over the LUT's own positions (0, 128, 255), as "grdi" says.
  const std::vector<uint16_t> positions = {0, 128, 255};
  auto at = [](int i) { return static_cast<uint16_t>(i == 0 ? 0 : i == 1 ? 128 * 257 : 65535); };
  // Each node holds its own position as a colour, so applying this table should give back every
  // LUT node unchanged.
  const testing::IccNode identity = [&](int i0, int i1, int i2) {
    return std::array<uint16_t, 3>{at(i0), at(i1), at(i2)};
  };
  const testing::IccNode swap = [&](int i0, int i1, int i2) {
    return std::array<uint16_t, 3>{at(i2), at(i1), at(i0)};
  };
  struct Case {
    const char* what;
    const testing::IccNode* node;
    bool swapped;
  };
  const Case cases[] = {{"identity", &identity, false}, {"channels 0 and 2 swapped", &swap, true}};
  for (const Case& c : cases) {
    ProfileFixture f;
    f.ThreeInputLut(4);
    const std::vector<uint8_t> before = f.lut;
    ASSERT_EQ(f.Read(WithTags({{"A2B0", Mft2(3, *c.node)}, {"grdi", Grdi(0, 255, positions)}})), HT_OK);
    ASSERT_EQ(SourceProfileStep(*f.set), HT_OK) << c.what;
    for (int i0 = 0; i0 < 3; ++i0)
      for (int i1 = 0; i1 < 3; ++i1)
        for (int i2 = 0; i2 < 3; ++i2)
          for (int p = 0; p < 4; ++p) {
            // With channels 0 and 2 swapped, node (0, 1, 2), number 5, takes the bytes that were
            // at (2, 1, 0), number 21. The match is exact because every looked-up colour falls on
            // a LUT grid point.
            const int from = c.swapped ? (i2 * 3 + i1) * 3 + i0 : (i0 * 3 + i1) * 3 + i2;
            ASSERT_EQ(f.lut[((i0 * 3 + i1) * 3 + i2) * 4 + p], before[from * 4 + p])
                << c.what << " node " << i0 << i1 << i2 << " plane " << p;
          }
    EXPECT_EQ(f.tables->profileCurveCount, 32);
    EXPECT_EQ(f.tables->profileCurveFlag, 1);
  }
}

// The node positions are input 0's; each input's own positions serve the LUT's cells.
TEST(SourceProfileStep, InputsWithTheirOwnPositions) {
  testing::LiveBlockGuard guard;
  auto at = [](int i) { return static_cast<uint16_t>(i == 0 ? 0 : i == 1 ? 128 * 257 : 65535); };
  const testing::IccNode identity = [&](int i0, int i1, int i2) {
    return std::array<uint16_t, 3>{at(i0), at(i1), at(i2)};
  };
  ProfileFixture f;
  f.ThreeInputLut(4);
  // Moves input 1's middle point away from input 0's. This has to follow ThreeInputLut, which
  // writes all three lists.
  f.tables->gridPos[1][1] = 100;
  const std::vector<uint8_t> before = f.lut;
  ASSERT_EQ(f.Read(WithTags({{"A2B0", Mft2(3, identity)}, {"grdi", Grdi(0, 255, {0, 128, 255})}})),
            HT_OK);
  ASSERT_EQ(SourceProfileStep(*f.set), HT_OK);
  bool middleChanged = false;
  for (int i0 = 0; i0 < 3; ++i0)
    for (int i1 = 0; i1 < 3; ++i1)
      for (int i2 = 0; i2 < 3; ++i2)
        for (int p = 0; p < 4; ++p) {
          const size_t n = static_cast<size_t>(((i0 * 3 + i1) * 3 + i2) * 4 + p);
          // Input 1 at 0 and 255 falls on its own grid points; at 128 (input 0's middle
          // position) it lies inside the cell from 100 to 255 of its own list.
          if (i1 != 1) {
            EXPECT_EQ(f.lut[n], before[n]) << "node " << i0 << i1 << i2 << " plane " << p;
          } else {
            // Position 128 lies 28 / 155 of the way from 100 to 255, so the result mixes two
            // nodes. Rounding may leave a single byte unchanged, so one difference anywhere is
            // enough.
            middleChanged = middleChanged || f.lut[n] != before[n];
          }
        }
  EXPECT_TRUE(middleChanged);
}

TEST(SourceProfileStep, GridOnlyKeepsTheLut) {
  testing::LiveBlockGuard guard;
  ProfileFixture f;
  f.ThreeInputLut(4);
  const std::vector<uint8_t> before = f.lut;
  std::vector<uint16_t> grid(17);
  for (int i = 0; i < 17; ++i) grid[i] = static_cast<uint16_t>(i == 16 ? 255 : 16 * i);
  ASSERT_EQ(f.Read(WithTags({{"grdi", Grdi(0, 255, grid)}})), HT_OK);
  ASSERT_EQ(SourceProfileStep(*f.set), HT_OK);
  // Without a colour table there is nothing to re-evaluate the LUT with; the step only builds the
  // curve.
  EXPECT_EQ(f.lut, before);
  EXPECT_EQ(f.tables->profileCurveCount, 32);
  // The same value as point 3 in the GridCurveBuild test: the positions, read as 0..65535, are
  // brought back to 0..255 before the curve is built.
  EXPECT_EQ(f.tables->profileCurve[3], 31);
  EXPECT_EQ(f.tables->profileCurve[31], 255);
}

TEST(SourceProfileStep, Refusals) {
  testing::LiveBlockGuard guard;
  const IccBytes rgb = WithTags({{"A2B0", Mft2(3, kRamp)}});
  struct Case {
    const char* what;
    IccBytes profile;
    void (*change)(ProfileFixture&);
    int32_t status;
  };
  const Case cases[] = {
      {"a Lab table", WithTags({{"A2B0", Mft2(3, kRamp)}}, "Lab "), [](ProfileFixture&) {},
       HT_ERR_MODE},
      {"a four-input LUT", rgb, [](ProfileFixture& f) { f.tables->gridSize[3] = 3; }, HT_ERR_MODE},
      {"unequal grid sizes", rgb, [](ProfileFixture& f) { f.tables->gridSize[2] = 2; },
       HT_ERR_MODE},
      {"another encd form", rgb, [](ProfileFixture& f) { f.tables->encd0 = 2; }, HT_ERR_MODE},
      {"balance B of 0", rgb, [](ProfileFixture& f) { f.tables->balance255 = 0; }, HT_ERR_MODE},
      {"balance B below 0", rgb, [](ProfileFixture& f) { f.tables->balance255 = -1; },
       HT_ERR_MODE},
      // B above A is no refusal: the tone curve's unsigned arithmetic serves it.
      {"balance B above A", rgb, [](ProfileFixture& f) { f.tables->balance255 = 400; }, HT_OK},
      {"grdi form 1 with another grid size",
       WithTags({{"A2B0", Mft2(2, kRamp)}, {"grdi", Grdi(1, 255, {0, 255})}}),
       [](ProfileFixture&) {}, HT_ERR_MODE},
  };
  for (const Case& c : cases) {
    ProfileFixture f;
    f.ThreeInputLut(4);
    ASSERT_EQ(f.Read(c.profile), HT_OK) << c.what;
    // Comes after the LUT setup, which would write over the changed fields, and after the read,
    // which must succeed first. Form 1 asks for as many grid points as the LUT has, so its 2
    // points against 3 are refused; form 0 has no such rule.
    c.change(f);
    EXPECT_EQ(SourceProfileStep(*f.set), c.status) << c.what;
  }
}

}  // namespace
}  // namespace dotgen

namespace dotgen {
namespace {

// A whole context whose ID-table row names profile 40, on the four-input test module.
struct ProfileContext {
  testing::ClassicModule module;
  std::vector<uint8_t> image;
  std::unique_ptr<testing::HostParams> p;
  HtContext* context = nullptr;

  // A null profile still leaves the row naming number 40, which gives the case of an absent
  // resource.
  explicit ProfileContext(const IccBytes* profile) {
    testing::IdRowSpec row = testing::Row();
    row.srcProf = 40;
    testing::IdTableBuilder table = testing::Table({});
    table.layout.srcProf = true;
    module.idTable = testing::Bytes(table.Add(row).Text());
    if (profile != nullptr) module.extra.push_back({40, *profile});
    // A grey block of two levels (0 and 255) over the eight planes.
    std::vector<uint8_t> egry(10 + 8 + 2 + 2 * 8 * 2, 0);
    egry[1] = 8;     // planes
    egry[3] = 2;     // levels
    egry[4] = 150;   // signed value
    egry[6] = 8;     // shift
    egry[19] = 255;  // levels 0, 255
    for (size_t i = 20; i < egry.size(); i += 2) egry[i] = static_cast<uint8_t>(i);
    module.colour = testing::ColourBlock().Add("egry", egry).Build();
    // The image is a snapshot of the module, and the host parameters are made from the image. A
    // later change to the module needs both rebuilt and the row selected again before Create.
    image = module.Build();
    p = std::make_unique<testing::HostParams>(image);
    testing::SelectRow(p.get());
  }
  int32_t Create() { return VuveInit(&context, 1, &p->init); }
  ~ProfileContext() {
    // A refused Create leaves no context to end, so the refusal tests need no cleanup of their
    // own.
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
  // Valid only after Create has succeeded, and only until the context is ended.
  const ClassicTables& Tables() const {
    return *static_cast<const ClassicTableSet*>(context->tableSetA->impl)->block;
  }
};

std::vector<uint16_t> Grid17() {
  std::vector<uint16_t> grid(17);
  for (int i = 0; i < 17; ++i) grid[i] = static_cast<uint16_t>(i == 16 ? 255 : 16 * i);
  return grid;
}

TEST(SourceProfileChain, GridOnlyProfileServesAWholeContext) {
  testing::LiveBlockGuard guard;
  const IccBytes keep = WithTags({{"grdi", Grdi(0, 255, Grid17())}});
  const IccBytes drop = WithTags({{"grdi", Grdi(0, 255, Grid17())}, {"iptg", Iptg(0, 0, 0)}});
  ProfileContext plain(nullptr), kept(&keep), dropped(&drop);
  {
    // The constructor's row names profile 40 even when none is given. This swaps in a row without
    // one, so that the context can be created and used as the reference.
    testing::IdRowSpec row = testing::Row();
    plain.module.idTable = testing::Bytes(testing::Table({row}).Text());
    plain.image = plain.module.Build();
    plain.p = std::make_unique<testing::HostParams>(plain.image);
    testing::SelectRow(plain.p.get());
  }
  ASSERT_EQ(plain.Create(), HT_OK);
  ASSERT_EQ(kept.Create(), HT_OK);
  ASSERT_EQ(dropped.Create(), HT_OK);
  const ClassicTables& t = kept.Tables();
  EXPECT_EQ(t.profileCurveCount, 32);
  EXPECT_EQ(t.profileCurveFlag, 1);
  EXPECT_EQ(t.profileCurve[31], 255);
  EXPECT_NE(t.greyBlock, nullptr);
  EXPECT_EQ(dropped.Tables().greyBlock, nullptr) << "keep value 0 drops the grey block";
  // The test module's LUT has 3 points on each of four inputs and 8 planes, 648 bytes in all.
  const size_t lutBytes = size_t{3 * 3 * 3 * 3} * 8;
  EXPECT_EQ(std::memcmp(t.lut, plain.Tables().lut, lutBytes), 0) << "the grid alone keeps the LUT";
}

TEST(SourceProfileChain, Refusals) {
  testing::LiveBlockGuard guard;
  {
    ProfileContext c(nullptr);
    EXPECT_EQ(c.Create(), HT_ERR_RESOURCE) << "the profile the row names is absent";
  }
  {
    const IccBytes lab = WithTags({{"A2B0", Mft2(3, kRamp)}}, "Lab ");
    // The profile itself can be read; the refusal comes when the step applies it, and it must
    // reach the caller of VuveInit unchanged.
    ProfileContext c(&lab);
    EXPECT_EQ(c.Create(), HT_ERR_MODE) << "a colour table cannot re-evaluate a four-input LUT";
  }
  {
    IccBytes broken = WithTags({{"grdi", Grdi(0, 255, Grid17())}});
    broken[36] = 'x';
    ProfileContext c(&broken);
    EXPECT_EQ(c.Create(), HT_ERR_MODE);
  }
}

TEST(SourceProfileChain, AllocationFaultSweep) {
  testing::LiveBlockGuard guard;
  // The keep value of 0 takes the run through dropping the grey block, so the sweep covers that
  // path too.
  const IccBytes profile = WithTags({{"grdi", Grdi(0, 255, Grid17())}, {"iptg", Iptg(0, 0, 0)}});
  ProfileContext c(&profile);
  // A context of its own, so the one in `c` stays null and its destructor does not end the same
  // context twice.
  HtContext* context = nullptr;
  testing::SweepFaults(
      [&] {
        const int32_t status = VuveInit(&context, 1, &c.p->init);
        // The engine's ink curves report their own failed allocation as 512.
        if (status == HT_ERR_PARAM) {
          // 512 does not say which operation failed, so the fault that fired decides which status
          // the sweep is given.
          return HtFaultFired(HtFaultOp::kAlloc) ? HT_ERR_ALLOC : HT_ERR_LOCK;
        }
        return status;
      },
      [&] { EXPECT_EQ(VuveEnd(context), HT_OK); });
}

}  // namespace
}  // namespace dotgen

#ifdef DOTGEN_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace dotgen {
namespace {

// Little CMS opens the test profiles, and its evaluation of their colour table agrees
// with the table set's at the nodes (and, for 16-bit tables, between them).
TEST(SourceProfileLittleCms, ProfilesOpenAndEvaluateAlike) {
#ifndef DOTGEN_HAVE_LCMS2
  GTEST_SKIP() << "built without Little CMS";
#else
  testing::LiveBlockGuard guard;
  const testing::IccNode curved = [](int i0, int i1, int i2) {
    // Each channel bends with one input and leans on a second, so exchanged axes would show.
    // Indices reach 3, giving at most 36000 + 2700 = 38700, which the cap never cuts.
    auto bend = [](int i, int k) { return static_cast<uint16_t>(std::min(65535, i * i * 4000 + k * 900)); };
    return std::array<uint16_t, 3>{bend(i0, i1), bend(i1, i2), bend(i2, i0)};
  };
  for (bool sixteen : {true, false}) {
    ProfileFixture f;
    const IccBytes bytes = WithTags({{"A2B0", sixteen ? Mft2(4, curved) : Mft1(4, curved)}});
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(profile, nullptr) << "Little CMS refuses the test profile";
    // The pipeline belongs to the profile handle, so it is not freed here and may be used only
    // until the profile is closed.
    auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(profile, cmsSigAToB0Tag));
    ASSERT_NE(pipeline, nullptr);
    ASSERT_EQ(f.Read(bytes), HT_OK);
    // Four grid points lie 65535 / 3 = 21845 apart. 30000, 12345 and 50000 fall inside cells and
    // exercise the interpolation.
    for (uint32_t a : {0u, 21845u, 30000u, 43690u, 65535u}) {
      for (uint32_t b : {0u, 12345u, 21845u, 65535u}) {
        for (uint32_t c : {0u, 43690u, 50000u}) {
          // Eight-bit tables pass through Little CMS's 8-bit curves between the nodes,
          // so only the nodes themselves compare for them.
          const bool onNodes = a % 21845 == 0 && b % 21845 == 0 && c % 21845 == 0;
          if (!sixteen && !onNodes) continue;
          const uint32_t x[3] = {a, b, c};
          uint32_t ours[3];
          SourceProfileEval(f.Area(), x, ours);
          const cmsUInt16Number in[3] = {static_cast<cmsUInt16Number>(a), static_cast<cmsUInt16Number>(b),
                                         static_cast<cmsUInt16Number>(c)};
          cmsUInt16Number theirs[3];
          cmsPipelineEval16(in, theirs, pipeline);
          for (int ch = 0; ch < 3; ++ch) {
            // The two evaluators round differently between nodes; 32 steps out of 65535 is about
            // 0.05 percent.
            EXPECT_NEAR(static_cast<int>(ours[ch]), theirs[ch], 32)
                << (sixteen ? "mft2" : "mft1") << " at " << a << "," << b << "," << c << " channel " << ch;
          }
        }
      }
    }
    cmsCloseProfile(profile);
  }
#endif
}

}  // namespace
}  // namespace dotgen
