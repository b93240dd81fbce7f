// The classic rows of the extended data module (dottab_ext.res): sub-type 1 with the
// grid-only source profile, sub-type 2 with the ink path's tables (colour block 11
// again as 1011, grade tables at inkId + 1000), sub-type 3 with the three-input
// block 31 and the RGB profile. Their inventory, the ink-path tables' design rules,
// and contexts made from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/context.h"
#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "idtable/id_table.h"
#include "platform/resources.h"
#include "support/context_faults.h"
#include "support/host_params.h"
#include "support/ink_path_tables.h"
#include "support/live_blocks.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/follow_up.h"
#include "tableset_classic/profile_area.h"

namespace dotgen::test {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& Ext() { return ExtendedModuleImage(); }

constexpr int32_t kExtendRows = 14;
constexpr int32_t kPlainPaper = 100;

struct ClassicRow {
  int32_t subType, hRes;
  int32_t cmm, srcProf, smb, ink;
};
const ClassicRow kClassicRows[] = {
    {1, 720, 11, 40, 211, 911},    {1, 1440, 11, 40, 212, 912}, {2, 720, 1011, -1, 211, 911},
    {2, 1440, 1011, -1, 212, 912}, {3, 720, 31, 44, 211, 911},  {3, 1440, 31, -1, 212, 912},
};

TEST(ExtendedModuleClassicRows, FollowTheExtendRowsInTheIdTable) {
  auto store = std::make_unique<IdRowStore>();
  int32_t status = 0;
  const Bytes text = ModuleTable(Ext(), 0);
  ASSERT_EQ(IdTableParse(text, store.get(), &status),
            kExtendRows + static_cast<int32_t>(std::size(kClassicRows)))
      << status;
  for (size_t i = 0; i < std::size(kClassicRows); ++i) {
    const ClassicRow& want = kClassicRows[i];
    const IdTableRow& row = store->rows[kExtendRows + i];
    SCOPED_TRACE(i);
    EXPECT_EQ(row.docTypeIndex, 4);
    EXPECT_EQ(row.halftoneIndex, 3);
    EXPECT_EQ(row.subType, want.subType);
    EXPECT_EQ(row.mediaNumber, kPlainPaper);
    EXPECT_EQ(row.hRes, want.hRes);
    EXPECT_EQ(row.vRes, 720);
    EXPECT_EQ(row.outBit, 2);
    EXPECT_EQ(row.cmmId, want.cmm);
    EXPECT_EQ(row.srcProfId, want.srcProf);
    EXPECT_EQ(row.cSmbId, want.smb);
    EXPECT_EQ(row.inkId, want.ink);
    EXPECT_EQ(row.htId, 200);
    EXPECT_EQ(row.clutId, -1);
    EXPECT_EQ(row.ecnvId, -1);
    EXPECT_EQ(row.csmatId, -1);
  }
}

TEST(ExtendedModuleClassicRows, EveryTableTheyNameIsThereInItsForm) {
  struct Table {
    int32_t index;
    Stored form;
  } tables[] = {
      {11, Stored::kPackedClut}, {1011, Stored::kPackedClut}, {31, Stored::kPacked},
      {40, Stored::kPlain},      {44, Stored::kPlain},        {211, Stored::kPacked},
      {212, Stored::kPacked},    {911, Stored::kPacked},      {912, Stored::kPacked},
      {200, Stored::kPlain},     {980, Stored::kPlain},       {990, Stored::kPlain},
      {1911, Stored::kPacked},   {1912, Stored::kPacked},
  };
  for (const Table& t : tables) {
    EXPECT_EQ(StoredFormOf(Ext(), t.index), t.form) << t.index;
    EXPECT_FALSE(ModuleTable(Ext(), t.index).empty()) << t.index;
  }
  // Block 11, its copy 1011, the dot tables, ink responses and htId list are the
  // documented module's own bytes.
  for (int32_t index : {11, 211, 212, 911, 912, 200}) {
    EXPECT_EQ(ModuleTable(Ext(), index), ModuleTable(index)) << index;
  }
  EXPECT_EQ(ModuleTable(Ext(), 1011), ModuleTable(11));
  // Nothing for the grade tables of other rows, nor a second ID table.
  for (int32_t index : {1931, 1900, 1000 + 211}) {
    EXPECT_EQ(StoredFormOf(Ext(), index), Stored::kAbsent) << index;
  }
}

TEST(ExtendedModuleClassicRows, InkPathTablesAsTheHostExpectsThem) {
  // 980: one entry, id 1, serving planes 0 to 6 in order.
  EXPECT_EQ(ModuleTable(Ext(), 980), (Bytes{1, 0, 1, 2, 3, 4, 5, 6, 254, 255}));
  // 990, the short form: form byte 1, seven references 50.
  EXPECT_EQ(ModuleTable(Ext(), 990), (Bytes{1, 50, 50, 50, 50, 50, 50, 50}));
  // The delivered module keeps no ink-path tables.
  for (int32_t index : {980, 990, 1911}) EXPECT_EQ(StoredFormOf(index), Stored::kAbsent) << index;
}

TEST(ExtendedModuleClassicRows, GradeRowsRiseKeepTheEndsAndOrderByWeight) {
  for (int32_t index : {1911, 1912}) {
    SCOPED_TRACE(index);
    const Bytes d = ModuleTable(Ext(), index);
    ASSERT_EQ(d.size(), 21u * 256);
    auto at = [&d](int r, int v) { return static_cast<int>(d[static_cast<size_t>(r) * 256 + v]); };
    for (int v = 0; v < 256; ++v) ASSERT_EQ(at(10, v), v) << "row 10 is the identity";
    for (int r = 0; r < 21; ++r) {
      EXPECT_EQ(at(r, 0), 0) << r;
      EXPECT_EQ(at(r, 255), 255) << r;
      for (int v = 1; v < 256; ++v) ASSERT_GE(at(r, v), at(r, v - 1)) << "row " << r << " at " << v;
    }
    // A higher row (a heavier measured ink) never gives more ink at any level, and
    // the outer rows differ from the identity in the midtones.
    for (int r = 1; r < 21; ++r) {
      for (int v = 0; v < 256; ++v) ASSERT_LE(at(r, v), at(r - 1, v)) << "row " << r << " at " << v;
    }
    EXPECT_LT(at(20, 128), 128);
    EXPECT_GT(at(0, 128), 128);
  }
}

// Host settings that select a classic row of the extended module.
void SelectClassic(int32_t subType, int32_t hRes, testing::HostParams* p) {
  p->init.tableSetB = nullptr;
  p->engine.halftoneKind = 3;
  p->engine.inputKind = 4;
  p->engine.inkSetRow = 15;
  p->engine.hRes = hRes;
  p->engine.vRes = 720;
  p->engine.outBits = 2;
  p->engine.maxWidth = 64;
  p->tableSetA.mediaNumber = kPlainPaper;
  p->tableSetA.subType = subType;
  p->tableSetA.docType = 4;
}

struct Directory {
  intptr_t count = 0;
  HtKeyedEntry entry[3] = {};
  void Add(intptr_t key, const void* value) { entry[count++] = HtKeyedEntry{key, value}; }
};

constexpr int32_t kWidth = 64;
constexpr int32_t kLines = 8;
constexpr int32_t kNodes = 17 * 17 * 17 * 17;
constexpr int32_t kPlanes = 8;

// A context over a classic row of the extended module (or another image).
struct ClassicContext {
  std::unique_ptr<testing::HostParams> p;
  Directory directory;
  HtContext* context = nullptr;
  int32_t status = -999;

  ClassicContext(const Bytes& image, int32_t subType, int32_t hRes, const Bytes* measurements,
                 const Bytes* toneBytes = nullptr) {
    p = std::make_unique<testing::HostParams>(image);
    SelectClassic(subType, hRes, p.get());
    if (measurements != nullptr) directory.Add(HT_KEY_INK_MEASUREMENTS, measurements->data());
    if (toneBytes != nullptr) directory.Add(kKeyToneBytes, toneBytes->data());
    p->tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    status = VuveInit(&context, 1, &p->init);
  }
  ~ClassicContext() {
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
  const ClassicTableSet& Set() const {
    return *static_cast<const ClassicTableSet*>(context->tableSetA->impl);
  }
  Bytes Lut() const {
    const ClassicTables& t = *Set().block;
    return Bytes(t.lut, t.lut + size_t{kNodes} * kPlanes);
  }

  // Halftones a flat patch of four colorants; one row of output planes per line.
  Bytes Patch(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    const int32_t planes = HalftoneOutColorNum(p->engine.inkSetRow);
    const int32_t stride = (kWidth * 2 + 7) / 8;
    Bytes in(size_t{kWidth} * 4);
    for (size_t x = 0; x < kWidth; ++x) {
      in[4 * x] = c;
      in[4 * x + 1] = m;
      in[4 * x + 2] = y;
      in[4 * x + 3] = k;
    }
    Bytes out(size_t(stride) * planes * kLines, 0);
    for (int32_t line = 0; line < kLines; line += 2) {
      const uint8_t* src[2] = {in.data(), in.data()};
      uint8_t* dst[2] = {&out[size_t(line) * stride * planes],
                         &out[size_t(line + 1) * stride * planes]};
      EXPECT_EQ(Halftone(context, src, dst, stride, 0, kWidth, 0, 2, line, 0, 0), HT_OK) << line;
    }
    return out;
  }
  // Sum of the two-bit dot codes of the output plane of ink `code` (0 none .. 3 large).
  int32_t DotWeight(const Bytes& planes, uint8_t code) const {
    uint8_t order[32] = {};
    const int32_t n = HalftoneOutColorOrder(order, sizeof order, 1, &p->init);
    const int32_t stride = (kWidth * 2 + 7) / 8;
    int32_t plane = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (order[i] == code) plane = i;
    }
    EXPECT_GE(plane, 0) << int{code};
    if (plane < 0) return -1;
    int32_t sum = 0;
    for (int32_t line = 0; line < kLines; ++line) {
      for (int32_t b = 0; b < stride; ++b) {
        const uint8_t v = planes[(size_t(line) * n + plane) * stride + b];
        for (int s = 0; s < 8; s += 2) sum += v >> s & 3;
      }
    }
    return sum;
  }
};

// One measurement record for the module's printer (id 1): ink 0 as given, the other
// six graded inks at their reference 50.
Bytes Measured(uint8_t ink0) { return {'C', 'W', ':', 1, ink0, 50, 50, 50, 50, 50, 50, 254, 255}; }

TEST(ExtendedModuleClassicRows, GridOnlyProfileRowsCreateAndHalftone) {
  testing::LiveBlockGuard guard;
  for (int32_t hRes : {720, 1440}) {
    SCOPED_TRACE(hRes);
    ClassicContext c(Ext(), 1, hRes, nullptr);
    ASSERT_EQ(c.status, HT_OK);
    const ProfileArea& area = c.Set().profile;
    EXPECT_EQ(area.profileKind, kProfileGridOnly);
    EXPECT_EQ(area.iptgValues[2], 1);
    const ClassicTables& t = *c.Set().block;
    EXPECT_EQ(t.profileCurveCount, 32);
    EXPECT_EQ(t.profileCurveFlag, 1);
    EXPECT_EQ(t.profileCurve[29], 247);
    EXPECT_EQ(t.profileCurve[30], 251);
    EXPECT_EQ(t.profileCurve[31], 255);
    for (int i = 1; i < 32; ++i) EXPECT_GT(t.profileCurve[i], t.profileCurve[i - 1]) << i;
    // The grid-only profile leaves the table as block 11 holds it.
    const Bytes block = ModuleTable(Ext(), 11);
    const Bytes lut = c.Lut();
    ASSERT_GE(block.size(), 259u + lut.size());
    EXPECT_TRUE(std::equal(lut.begin(), lut.end(), block.begin() + 259));
    const Bytes planes = c.Patch(128, 96, 64, 192);
    for (uint8_t code : {1, 2, 3, 0}) EXPECT_GT(c.DotWeight(planes, code), 0) << int{code};
  }
}

TEST(ExtendedModuleClassicRows, MeasuredWeightsGradeTheSubType2Table) {
  testing::LiveBlockGuard guard;
  struct Case {
    const char* what;
    uint8_t ink0;
    int row;  // grade row of plane 0 (cyan); the other planes stay at row 10
  } cases[] = {
      {"reference weights: nothing applied", 50, 10},
      {"within the range of 3: nothing applied", 52, 10},
      {"a heavier cyan: row (60 - 50 + 20) / 2", 60, 15},
      {"a lighter cyan: row (40 - 50 + 20) / 2", 40, 5},
  };
  // Each row with its grade table at inkId + 1000.
  for (const auto& [hRes, gradeIndex] : {std::pair{720, 1911}, std::pair{1440, 1912}}) {
    SCOPED_TRACE(hRes);
    const Bytes grades = ModuleTable(Ext(), gradeIndex);
    ASSERT_EQ(grades.size(), 21u * 256);
    ClassicContext plain(Ext(), 2, hRes, nullptr);
    ASSERT_EQ(plain.status, HT_OK);
    const Bytes ungraded = plain.Lut();
    const Bytes plainDots = plain.Patch(128, 128, 0, 0);
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      const Bytes measured = Measured(k.ink0);
      ClassicContext graded(Ext(), 2, hRes, &measured);
      ASSERT_EQ(graded.status, HT_OK);
      Bytes expected = ungraded;
      for (size_t n = 0; n < size_t{kNodes}; ++n) {
        expected[n * kPlanes] = grades[static_cast<size_t>(k.row) * 256 + ungraded[n * kPlanes]];
      }
      ASSERT_EQ(graded.Lut(), expected);
      const Bytes dots = graded.Patch(128, 128, 0, 0);
      const int32_t cyan = graded.DotWeight(dots, 1), before = plain.DotWeight(plainDots, 1);
      if (k.row == 10) {
        EXPECT_EQ(dots, plainDots);
      } else if (k.row > 10) {
        EXPECT_LT(cyan, before);
      } else {
        EXPECT_GT(cyan, before);
      }
      // Magenta is measured at its reference: its plane keeps its dots.
      EXPECT_EQ(graded.DotWeight(dots, 2), plain.DotWeight(plainDots, 2));
    }
  }
}

TEST(ExtendedModuleClassicRows, SubType2TonePathReadsTheInkResponseAtInkId) {
  testing::LiveBlockGuard guard;
  // Tone bytes (key 514) take the tone path: 991, then the ink response at inkId 911
  // (not at 1911, the grade table).
  Bytes tones(3 + 60, 200);
  tones[0] = 0;
  tones[1] = 61;
  tones[2] = 0;
  ClassicContext toned(Ext(), 2, 720, nullptr, &tones);
  ASSERT_EQ(toned.status, HT_OK);
  EXPECT_EQ(toned.Set().block->curvesAdjusted, 1);
  EXPECT_EQ(toned.Set().block->rankTable, nullptr);
}

TEST(ExtendedModuleClassicRows, GradedContextFaultSweepLeaksNothing) {
  testing::LiveBlockGuard guard;
  const Bytes measured = Measured(60);
  testing::HostParams p(Ext());
  SelectClassic(2, 720, &p);
  Directory directory;
  directory.Add(HT_KEY_INK_MEASUREMENTS, measured.data());
  p.tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
  testing::SweepInitFaults(p.init);
}

// The table set of a sub-type 3 row alone: the engine would refuse its three-input
// table.
struct RgbTableSet {
  std::unique_ptr<testing::HostParams> p;
  TableSet* set = nullptr;
  const TableSetView* view = nullptr;
  int32_t status = -999;

  explicit RgbTableSet(int32_t hRes) {
    p = std::make_unique<testing::HostParams>(Ext());
    SelectClassic(3, hRes, p.get());
    status = TableSetBuild(&set, &view, Ext().data(), &p->tableSetA, &p->engine, 0, 0);
  }
  ~RgbTableSet() {
    if (set != nullptr) {
      EXPECT_EQ(TableSetDestroy(set), HT_OK);
    }
  }
  const ClassicTableSet& Classic() const { return *static_cast<const ClassicTableSet*>(set->impl); }
  Bytes Lut() const {
    const ClassicTables& t = *Classic().block;
    return Bytes(t.lut, t.lut + size_t{17 * 17 * 17} * kPlanes);
  }
};

int64_t PlaneSum(const Bytes& lut, int plane) {
  int64_t sum = 0;
  for (size_t i = static_cast<size_t>(plane); i < lut.size(); i += kPlanes) sum += lut[i];
  return sum;
}

TEST(ExtendedModuleClassicRows, RgbRowsBuildTheirTableSetAndTheEngineRefusesThem) {
  testing::LiveBlockGuard guard;
  const Bytes block = ModuleTable(Ext(), 31);
  ASSERT_GE(block.size(), 24u);
  EXPECT_EQ(TextAt(block, 0, 2), "RK");
  EXPECT_EQ(TextAt(block, 14, 6), "355100");

  RgbTableSet bare(1440), profiled(720);
  ASSERT_EQ(bare.status, HT_OK);
  ASSERT_EQ(profiled.status, HT_OK);
  for (const RgbTableSet* s : {&bare, &profiled}) {
    const ClassicTables& t = *s->Classic().block;
    EXPECT_EQ(t.planeCount, 8);
    EXPECT_EQ(t.gridSize[0], 17);
    EXPECT_EQ(t.gridSize[2], 17);
    EXPECT_EQ(t.gridSize[3], 1);
    EXPECT_EQ(t.balance0, 381);
    EXPECT_EQ(t.balance255, 127);
    EXPECT_EQ(s->Classic().gammaValue, 150);
  }
  // Without a profile and without host adjustments the table is the block's own.
  const Bytes bareLut = bare.Lut();
  const size_t table = block.size() - bareLut.size();
  EXPECT_TRUE(
      std::equal(block.begin() + static_cast<ptrdiff_t>(table), block.end(), bareLut.begin()));
  // White carries no ink; black carries black ink.
  const size_t white = (size_t{17 * 17 * 17} - 1) * kPlanes;
  for (int p = 0; p < kPlanes; ++p) EXPECT_EQ(bareLut[white + p], 0) << p;
  EXPECT_GT(bareLut[5], 200);

  // The RGB profile lifts every channel: the re-evaluated table holds less of each ink
  // that only grows with its colour (the light inks may take over part of a dark one),
  // white stays white, and the curve is built from the grid.
  const ProfileArea& area = profiled.Classic().profile;
  EXPECT_EQ(area.profileKind, kProfileRgb);
  EXPECT_EQ(area.profileGrid[0], 9);
  const Bytes lifted = profiled.Lut();
  for (int plane : {0, 2, 4, 5}) {  // cyan, magenta, yellow, black
    EXPECT_LT(PlaneSum(lifted, plane), PlaneSum(bareLut, plane)) << plane;
  }
  for (int p = 0; p < kPlanes; ++p) EXPECT_EQ(lifted[white + p], 0) << p;
  EXPECT_EQ(profiled.Classic().block->profileCurveCount, 32);

  // A whole context over either row ends with the engine's refusal.
  for (int32_t hRes : {720, 1440}) {
    ClassicContext c(Ext(), 3, hRes, nullptr);
    EXPECT_EQ(c.status, HT_ERR_LUT_FORM) << hRes;
  }
}

}  // namespace
}  // namespace dotgen::test
