// The tone path over the delivered data module: stamps of row 15, curves that nominal
// tone bytes leave unchanged, the chain's early ends, refusals and allocation faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "api/context.h"
#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "idtable/id_table.h"
#include "support/delivered_module.h"
#include "support/host_params.h"
#include "support/live_blocks.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/ink_curves.h"

namespace dotgen {
namespace {

using testing::DeliveredRows;
using testing::HostParams;

constexpr int32_t kWidth = 64;
constexpr int32_t kLines = 8;
constexpr int32_t kSeparatedInks = 8;

// Host tone bytes: {0, n + 1, 0, n bytes}.
std::vector<uint8_t> ToneBytes(std::vector<uint8_t> bytes) {
  std::vector<uint8_t> b(3 + bytes.size(), 0);
  b[1] = static_cast<uint8_t>(bytes.size() + 1);
  for (size_t i = 0; i < bytes.size(); ++i) b[3 + i] = bytes[i];
  return b;
}

// A context for one delivered row with separated input (eight inks) and ink-set row
// 15, optionally with tone bytes under key 514.
struct ToneContext {
  std::unique_ptr<HostParams> p;
  HtContext* context = nullptr;
  std::vector<uint8_t> tones;
  struct {
    intptr_t count = 0;
    HtKeyedEntry entry[2] = {};
  } directory;

  int32_t Create(int32_t idRow, const std::vector<uint8_t>& module, int32_t inkSetRow,
                 const std::vector<uint8_t>* toneBytes) {
    int32_t count = 0;
    p = std::make_unique<HostParams>(module);
    testing::SelectDeliveredRow(DeliveredRows(&count).rows[idRow], p.get());
    p->init.tableSetB = nullptr;
    p->engine.inputKind = 9;
    p->engine.inkSetRow = inkSetRow;
    if (toneBytes != nullptr) {
      tones = *toneBytes;
      directory.entry[directory.count++] = HtKeyedEntry{514, tones.data()};
      p->tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    }
    return VuveInit(&context, 1, &p->init);
  }
  ~ToneContext() {
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
  const ClassicTableSet& Set() const {
    return *static_cast<const ClassicTableSet*>(context->tableSetA->impl);
  }
  const ClassicTables& Tables() const { return *Set().block; }
  const InkRecord* Record(int32_t code) const { return DotRecordFind(&Tables().dots, code); }

  // Halftones a ramp of separated inks (every ink its own slope) and returns the planes.
  std::vector<uint8_t> Planes() {
    const int32_t bits = p->engine.outBits;
    const int32_t planes = HalftoneOutColorNum(p->engine.inkSetRow);
    const int32_t stride = (kWidth * bits + 7) / 8;
    std::vector<uint8_t> in(size_t{kWidth} * kLines * kSeparatedInks);
    for (size_t i = 0; i < in.size(); ++i) {
      const size_t x = i / kSeparatedInks % kWidth, ink = i % kSeparatedInks;
      in[i] = static_cast<uint8_t>((x * 4 + ink * 29 + i / (kWidth * kSeparatedInks) * 3) & 255);
    }
    std::vector<uint8_t> out(size_t(stride) * planes * kLines, 0);
    for (int32_t y = 0; y < kLines; y += 2) {
      const uint8_t* src[2] = {&in[size_t(y) * kWidth * kSeparatedInks],
                               &in[size_t(y + 1) * kWidth * kSeparatedInks]};
      uint8_t* dst[2] = {&out[size_t(y) * stride * planes], &out[size_t(y + 1) * stride * planes]};
      EXPECT_EQ(Halftone(context, src, dst, stride, 0, kWidth, 0, 2, y, 0, 0), HT_OK) << y;
    }
    EXPECT_GT(out.size() - static_cast<size_t>(std::count(out.begin(), out.end(), 0)),
              out.size() / 4)
        << "the ramp prints dots in most bytes";
    return out;
  }
};

TEST(TonePathDelivered, RowFifteenStampsItemsAndTheResponseLine) {
  testing::LiveBlockGuard guard;
  const std::vector<uint8_t> tones = ToneBytes(std::vector<uint8_t>(60, 200));
  ToneContext c;
  ASSERT_EQ(c.Create(0, test::ModuleImage(), 15, &tones), HT_OK);
  EXPECT_EQ(c.Set().followUp, nullptr) << "the chain ran to its end";
  const int32_t items[3][4] = {{0, 6, 26, 46}, {1, 0, 20, 40}, {2, 1, 21, 41}};
  for (const auto& ink : items) {
    const InkRecord* r = c.Record(ink[0]);
    ASSERT_NE(r, nullptr) << ink[0];
    EXPECT_EQ(r->toneStamps[kStampInkCode], ink[0]);
    EXPECT_EQ(r->toneStamps[kStampSet], 1);
    EXPECT_EQ(r->toneStamps[kStampGroupSize], 1);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(r->toneStamps[kStampItems + 2 * a], ink[1 + a]);
    EXPECT_EQ(r->toneStamps[kStampForm], 1);
  }
  // Ink 911's first line: nominal at 128, 230 at 255 (small dots of plain paper).
  const int32_t line[4] = {128, 128, 255, 230};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.Record(0)->toneStamps[kStampResponse + i], line[i]);
  // Ink 16 is in the response but not in row 15: never stamped, never given a line.
  if (const InkRecord* r16 = c.Record(16)) {
    EXPECT_EQ(r16->toneStamps[kStampInkCode], kStampUnset);
    EXPECT_EQ(r16->toneStamps[kStampSet], 0);
  }
  EXPECT_EQ(c.Tables().curvesAdjusted, 1);
  // Tone bytes above nominal give more weight: the curves rise faster than level * 256.
  EXPECT_GT(c.Record(1)->curve[128], 128 * 256);
}

TEST(TonePathDelivered, NominalToneBytesLeaveCurvesAndPlanesUnchanged) {
  testing::LiveBlockGuard guard;
  const std::vector<uint8_t> nominal = ToneBytes(std::vector<uint8_t>(60, 128));
  ToneContext plain, toned;
  ASSERT_EQ(plain.Create(0, test::ModuleImage(), 15, nullptr), HT_OK);
  ASSERT_EQ(toned.Create(0, test::ModuleImage(), 15, &nominal), HT_OK);
  EXPECT_EQ(toned.Tables().curvesAdjusted, 1);
  const DotTables& dots = toned.Tables().dots;
  int32_t unstamped = 0;
  for (int32_t r = 0; r < dots.recordCount; ++r) {
    const InkRecord& record = dots.records[r];
    if (record.toneStamps[kStampSet] == 0) {
      // An unstamped record weighs its dots by half: the curve reaches, for each level,
      // half the dot amount of the table.
      ++unstamped;
      const InkRecord& source = plain.Tables().dots.records[r];
      const DotBlock& block = plain.Tables().dots.blocks[source.blockIndex];
      const int64_t a[6] = {65536, 65536, 65536}, b[6] = {32768, 32768, 32768};
      int32_t half[256];
      CurveSolve(a, b, source, block, half);
      for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(record.curve[v], half[v]) << "ink " << record.inkCode << " level " << v;
        ASSERT_LE(record.curve[v], v * 256);
      }
      EXPECT_LT(record.curve[255], 255 * 256);
      continue;
    }
    for (int v = 0; v < 256; ++v) ASSERT_EQ(record.curve[v], v * 256) << "ink " << record.inkCode;
  }
  EXPECT_EQ(unstamped, 1) << "ink 16 of the dot table is not in row 15";
  EXPECT_EQ(plain.Planes(), toned.Planes());
}

TEST(TonePathDelivered, ZeroToneBytesEndTheChainAtTheDotTable) {
  testing::LiveBlockGuard guard;
  const std::vector<uint8_t> noTones = testing::ModuleVariant(991, nullptr);
  const std::vector<uint8_t> zeros = ToneBytes(std::vector<uint8_t>(60, 0));
  ToneContext c;
  ASSERT_EQ(c.Create(0, noTones, 15, &zeros), HT_OK) << "the tone map is never asked for";
  EXPECT_EQ(c.Tables().curvesAdjusted, 0);
  EXPECT_EQ(c.Record(0)->toneStamps[kStampSet], 0);
}

TEST(TonePathDelivered, RowNineStopsAtTheToneMap) {
  testing::LiveBlockGuard guard;
  // ID row 12: PhotoGlossy at 1440x720, ink response 921, which need not exist.
  const std::vector<uint8_t> noResponse = testing::ModuleVariant(921, nullptr);
  const std::vector<uint8_t> full = ToneBytes(std::vector<uint8_t>(60, 255));
  ToneContext plain, toned;
  ASSERT_EQ(plain.Create(12, test::ModuleImage(), 9, nullptr), HT_OK);
  ASSERT_EQ(toned.Create(12, noResponse, 9, &full), HT_OK);
  EXPECT_EQ(toned.Tables().curvesAdjusted, 0);
  const DotTables& dots = toned.Tables().dots;
  for (int32_t r = 0; r < dots.recordCount; ++r) {
    EXPECT_EQ(dots.records[r].toneStamps[kStampSet], 0) << r;
    EXPECT_EQ(std::memcmp(dots.records[r].curve, plain.Tables().dots.records[r].curve,
                          sizeof dots.records[r].curve),
              0)
        << r;
  }
  EXPECT_EQ(plain.Planes(), toned.Planes());
}

TEST(TonePathDelivered, Refusals) {
  testing::LiveBlockGuard guard;
  const std::vector<uint8_t> nominal = ToneBytes(std::vector<uint8_t>(60, 128));
  {
    const std::vector<uint8_t> one = {0, 1, 0};  // count byte 1: no tone bytes
    ToneContext c;
    EXPECT_EQ(c.Create(0, test::ModuleImage(), 15, &one), HT_ERR_PARAM);
    EXPECT_EQ(c.context, nullptr);
  }
  {
    // One tone byte, while the map's items index up to 46.
    const std::vector<uint8_t> single = ToneBytes({128});
    ToneContext c;
    EXPECT_EQ(c.Create(0, test::ModuleImage(), 15, &single), HT_ERR_MODE);
  }
  {
    std::vector<uint8_t> map = test::ModuleTable(991);
    map[0] = 'h';
    const std::vector<uint8_t> module = testing::ModuleVariant(991, &map);
    ToneContext c;
    EXPECT_EQ(c.Create(0, module, 15, &nominal), HT_ERR_MODE) << "bad magic";
  }
  {
    std::vector<uint8_t> response = test::ModuleTable(911);
    response[18] = 20;
    const std::vector<uint8_t> module = testing::ModuleVariant(911, &response);
    ToneContext c;
    EXPECT_EQ(c.Create(0, module, 15, &nominal), HT_ERR_MODE) << "20 response inks";
  }
}

TEST(TonePathDelivered, AllocationFaultSweep) {
  testing::LiveBlockGuard guard;
  const std::vector<uint8_t> tones = ToneBytes(std::vector<uint8_t>(60, 150));
  ToneContext c;
  c.Create(0, test::ModuleImage(), 15, &tones);
  ASSERT_NE(c.context, nullptr);
  ASSERT_EQ(VuveEnd(c.context), HT_OK);
  c.context = nullptr;
  HtInitParams& init = c.p->init;
  HtContext* context = nullptr;
  testing::SweepFaults(
      [&] {
        const int32_t status = VuveInit(&context, 1, &init);
        // Creating the follow-up reports its own failed start as 512.
        if (status == HT_ERR_PARAM) {
          return HtFaultFired(HtFaultOp::kAlloc) ? HT_ERR_ALLOC : HT_ERR_LOCK;
        }
        return status;
      },
      [&] { EXPECT_EQ(VuveEnd(context), HT_OK); });
}

}  // namespace
}  // namespace dotgen
