// The E3 S-LUT of Engine V1 over the delivered data module: chunk sequence and sizes,
// sections from tone stamps and host curves, byte order of the table chunk, the
// matrix attribute, refusals and allocation faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "api/context.h"
#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "engine_v1/engine_v1.h"
#include "engine_v1/engine_v1_internal.h"
#include "support/delivered_module.h"
#include "support/host_params.h"
#include "support/live_blocks.h"
#include "support/slut_block.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/dot_table.h"

namespace dotgen {
namespace {

using testing::DeliveredRows;
using testing::HostParams;

// ID-table rows of the delivered module.
constexpr int32_t kPlain720 = 0;      // PlainPaper, 720x720, 2 bits
constexpr int32_t kPlain720One = 8;   // PlainPaper, 720x720, 1 bit
constexpr int32_t kGlossy720 = 10;    // PhotoGlossy, 720x720, 2 bits
constexpr int32_t kGlossy1440 = 12;   // PhotoGlossy, 1440x720, 2 bits

using Chunk = testing::SlutChunk;
constexpr auto Chunks = testing::SlutChunks;
constexpr auto U16 = testing::SlutU16;
constexpr auto U32 = testing::SlutU32;

// A request over the delivered module (or a variant of it), ink-set row 9, input kind 4.
struct Request {
  std::unique_ptr<HostParams> p;
  HtContext* context = nullptr;
  const uint8_t* block = nullptr;
  uint32_t size = 0;
  struct {
    intptr_t count = 0;
    HtKeyedEntry entry[2] = {};
  } directory;

  void Settings(int32_t idRow, const std::vector<uint8_t>& module, int32_t inkSetRow = 9,
                int32_t inputKind = 4) {
    int32_t count = 0;
    p = std::make_unique<HostParams>(module);
    testing::SelectDeliveredRow(DeliveredRows(&count).rows[idRow], p.get());
    p->init.tableSetB = nullptr;
    p->engine.inkSetRow = inkSetRow;
    p->engine.inputKind = inputKind;
  }
  void Key(intptr_t key, const void* value) {
    directory.entry[directory.count++] = HtKeyedEntry{key, value};
    p->tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
  }
  int32_t Get() {
    const void* table = nullptr;
    const int32_t status = VuveGetE3Slut(&context, &table, &size, 1, &p->init);
    block = static_cast<const uint8_t*>(table);
    return status;
  }
  ~Request() {
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
  std::vector<Chunk> All() const { return Chunks(block, size); }
  EngineV1& Engine() const { return *static_cast<EngineV1*>(context->engine->impl); }
};

// Expected lengths of the ink chunks in block order when they are all alike.
void ExpectSequence(const std::vector<Chunk>& c, uint32_t inkLength, uint32_t matrixLength) {
  ASSERT_EQ(c.size(), 20u);
  const uint32_t inkTags[8] = {0x10004, 0x10001, 0x10002, 0x10003,
                               0x10005, 0x10006, 0x10007, 0x10008};
  const uint32_t offsetTags[8] = {0x30006, 0x30003, 0x30004, 0x30005,
                                  0x30007, 0x30008, 0x30009, 0x3000A};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(c[i].tag, inkTags[i]) << i;
    if (inkLength != 0) {
      EXPECT_EQ(c[i].length, inkLength) << i;
    }
    EXPECT_EQ(c[10 + i].tag, offsetTags[i]) << i;
    EXPECT_EQ(c[10 + i].length, 8u) << i;
  }
  EXPECT_EQ(c[8].tag, 0x20001u);
  EXPECT_EQ(c[8].length, 40u);
  EXPECT_EQ(c[9].tag, 0x30001u);
  EXPECT_EQ(c[9].length, matrixLength);
  EXPECT_EQ(c[18].tag, 3u);
  EXPECT_EQ(c[18].length, 8388624u);
  EXPECT_EQ(c[19].tag, 0u);
  EXPECT_EQ(c[19].length, 0u);
}

TEST(E3Slut, GlossyAt720TwoBits) {
  testing::LiveBlockGuard guard;
  Request r;
  r.Settings(kGlossy720, test::ModuleImage());
  ASSERT_EQ(r.Get(), HT_OK);
  ASSERT_NE(r.block, nullptr);
  EXPECT_EQ(r.size, 8925768u);
  const std::vector<Chunk> c = r.All();
  ExpectSequence(c, 1572, 524304);
  size_t end = 0;
  for (const Chunk& k : c) end = k.data + k.length;
  EXPECT_EQ(end, r.size) << "the end chunk closes the block";

  // Ink chunk head: three sizes, 4080, 256, dot values after the size values.
  const uint8_t* ink = r.block + c[0].data;
  EXPECT_EQ(U32(ink), 2u);
  EXPECT_EQ(ink[4], 3);
  EXPECT_EQ(ink[5], 2);
  EXPECT_EQ(U16(ink + 8), 4080u);
  EXPECT_EQ(U16(ink + 10), 256u);
  EXPECT_EQ(U32(ink + 12), 34u);
  EXPECT_EQ(U32(ink + 16), 0u) << "no tone stamp: no sections";
  EXPECT_EQ(U32(ink + 24), 0u);
  const DotBlock* black = DotBlockFind(&r.Engine().planeTables[0].dots, 0);
  ASSERT_NE(black, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(U16(ink + 28 + 2 * k), black->sizeValues[k] * 10u);
  EXPECT_EQ(U16(ink + 34 + 2 * (3 * 200 + 1)), static_cast<uint32_t>(black->values[200][1]));

  // Grid: the engine's 32 positions.
  const uint8_t* grid = r.block + c[8].data;
  EXPECT_EQ(U32(grid), 1u);
  EXPECT_EQ(U16(grid + 4), 32u);
  EXPECT_EQ(std::memcmp(grid + 6, r.Engine().planeTables[0].gridPos[0], 32), 0);
  // Matrix: 512 x 512, the matrix as the engine holds it.
  const uint8_t* matrix = r.block + c[9].data;
  const V1Work& w = *r.Engine().work;
  EXPECT_EQ(U16(matrix + 4), 512u);
  EXPECT_EQ(U16(matrix + 6), 512u);
  EXPECT_EQ(matrix[8], 1);
  EXPECT_EQ(matrix[9], w.screen[4] != 0 ? 1 : 0);
  for (size_t i : {size_t{0}, size_t{1}, size_t{777}, size_t{512 * 512 - 1}}) {
    EXPECT_EQ(static_cast<int16_t>(U16(matrix + 16 + 2 * i)), w.screenMatrix[i]) << i;
  }
  // Offsets: slot p's pair.
  for (int i = 0; i < 8; ++i) {
    const int p = static_cast<int>(c[10 + i].tag - 0x30003);
    const uint8_t* o = r.block + c[10 + i].data;
    EXPECT_EQ(U16(o + 4), static_cast<uint32_t>(w.screen[kScreenOffsets + 2 * p] & 0xFFFF));
    EXPECT_EQ(U16(o + 6), static_cast<uint32_t>(w.screen[kScreenOffsets + 2 * p + 1] & 0xFFFF));
  }
  // Table head: eight channels, row 9, 32 points.
  const uint8_t* table = r.block + c[18].data;
  EXPECT_EQ(U32(table), 1u);
  EXPECT_EQ(table[4], 8);
  EXPECT_EQ(table[5], 9);
  EXPECT_EQ(U16(table + 6), 32u);
}

TEST(E3Slut, SameEngineAsVuveInitPlusTheBlock) {
  testing::LiveBlockGuard guard;
  Request r;
  r.Settings(kGlossy720, test::ModuleImage());
  ASSERT_EQ(r.Get(), HT_OK);
  HostParams q(test::ModuleImage());
  int32_t count = 0;
  testing::SelectDeliveredRow(DeliveredRows(&count).rows[kGlossy720], &q);
  q.init.tableSetB = nullptr;
  q.engine.inkSetRow = 9;
  HtContext* plain = nullptr;
  ASSERT_EQ(VuveInit(&plain, 1, &q.init), HT_OK);
  EXPECT_EQ(VuveWorkSize(r.context), VuveWorkSize(plain) + 8925768u);

  // Both contexts halftone four-colorant lines alike.
  constexpr int32_t kW = 64;
  std::vector<uint8_t> in(kW * 2 * 4);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37 + i / 7);
  const int32_t stride = kW * 2 / 8, planes = 8;
  std::vector<uint8_t> a(size_t(stride) * planes * 2), b(a.size());
  for (auto [context, out] : {std::pair{r.context, &a}, std::pair{plain, &b}}) {
    const uint8_t* src[2] = {in.data(), in.data() + kW * 4};
    uint8_t* dst[2] = {out->data(), out->data() + stride * planes};
    ASSERT_EQ(Halftone(context, src, dst, stride, 0, kW, 0, 2, 0, 0, 0), HT_OK);
  }
  EXPECT_EQ(a, b);
  EXPECT_NE(std::count(a.begin(), a.end(), 0), static_cast<long>(a.size()));
  EXPECT_EQ(VuveEnd(plain), HT_OK);
}

TEST(E3Slut, OtherSettings) {
  testing::LiveBlockGuard guard;
  {
    Request r;
    r.Settings(kGlossy1440, test::ModuleImage());
    ASSERT_EQ(r.Get(), HT_OK);
    EXPECT_EQ(r.size, 9450056u);
    ExpectSequence(r.All(), 1572, 1048592);
  }
  {
    // One bit: one size, the large drop's value, dot values 16v.
    Request r;
    r.Settings(kPlain720One, test::ModuleImage());
    ASSERT_EQ(r.Get(), HT_OK);
    EXPECT_EQ(r.size, 8917544u);
    const std::vector<Chunk> c = r.All();
    ExpectSequence(c, 544, 524304);
    for (int i = 0; i < 8; ++i) {
      const uint8_t* ink = r.block + c[i].data;
      EXPECT_EQ(ink[4], 1) << i;
      EXPECT_EQ(U16(ink + 28), 150u) << i;
      for (int v = 0; v < 256; v += 51) EXPECT_EQ(U16(ink + 30 + 2 * v), 16u * v) << v;
    }
  }
}

TEST(E3Slut, HostCurvesAddTheCurveSection) {
  testing::LiveBlockGuard guard;
  std::vector<uint8_t> blob(128, 0);  // no curves: every record keeps level * 256
  const uint32_t words[][2] = {{0, 128}, {8, 400}, {16, 256}, {20, 12}, {24, 0}};
  for (const auto& [at, v] : words) std::memcpy(&blob[at], &v, 4);
  Request r;
  r.Settings(kGlossy720, test::ModuleImage());
  r.Key(560, blob.data());
  ASSERT_EQ(r.Get(), HT_OK);
  EXPECT_EQ(r.size, 8929896u);
  const std::vector<Chunk> c = r.All();
  ExpectSequence(c, 2088, 524304);
  for (int i = 0; i < 8; ++i) {
    const uint8_t* ink = r.block + c[i].data;
    EXPECT_EQ(U32(ink + 24), 1570u);
    EXPECT_EQ(U16(ink + 1570), 256u);
    EXPECT_EQ(U16(ink + 1572), 16u);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(U16(ink + 1574 + 2 * v), v * 256u) << v;
  }
}

TEST(E3Slut, ToneStampsGiveSectionsAAndB) {
  testing::LiveBlockGuard guard;
  // The tone map's first selection record (row 15, two bits) made to serve row 9.
  std::vector<uint8_t> map = test::ModuleTable(991);
  ASSERT_EQ(map.at(62), 15);
  map[62] = 9;
  const std::vector<uint8_t> module = testing::ModuleVariant(991, &map);
  Request r;
  r.Settings(kGlossy720, module);
  ASSERT_EQ(r.Get(), HT_OK);
  EXPECT_EQ(r.size, 8929048u);
  const std::vector<Chunk> c = r.All();
  ExpectSequence(c, 0, 524304);
  // Ink 0: section A {1; 6, 26, 46; pad}, section B {1; three lines}.
  ASSERT_EQ(c[0].tag, 0x10004u);
  EXPECT_EQ(c[0].length, 1604u);
  const uint8_t* ink = r.block + c[0].data;
  EXPECT_EQ(U32(ink + 16), 1570u);
  EXPECT_EQ(U32(ink + 20), 1576u);
  EXPECT_EQ(U32(ink + 24), 0u);
  const uint8_t a[6] = {1, 0, 6, 26, 46, 0};
  EXPECT_EQ(std::memcmp(ink + 1570, a, 6), 0);
  EXPECT_EQ(U16(ink + 1576), 1u);
  const uint32_t ends[3] = {255, 242, 230};
  for (int k = 0; k < 3; ++k) {
    const uint8_t* line = ink + 1578 + 8 * k;
    EXPECT_EQ(U16(line), 128u);
    EXPECT_EQ(U16(line + 2), 128u);
    EXPECT_EQ(U16(line + 4), 255u);
    EXPECT_EQ(U16(line + 6), ends[k]) << k;
  }
  // Inks 7 and 11 (positions 6 and 7) are stamped but have no response: level tables.
  for (int i : {6, 7}) {
    EXPECT_EQ(c[i].length, 3116u) << i;
    EXPECT_EQ(U16(r.block + c[i].data + 1576), 0u) << i;
  }
}

TEST(E3Slut, TableChunkKeepsTheColourTablesByteOrder) {
  testing::LiveBlockGuard guard;
  Request r;
  r.Settings(kGlossy720, test::ModuleImage());
  ASSERT_EQ(r.Get(), HT_OK);
  const std::vector<Chunk> c = r.All();
  const uint8_t* nodes = r.block + c[18].data + 16;
  const ClassicTables& source =
      *static_cast<const ClassicTableSet*>(r.context->tableSetA->impl)->block;
  ASSERT_EQ(source.planeCount, 8);
  const int n = source.gridSize[0], last = n - 1;
  int compared = 0;
  for (int k = 0; k < 16; ++k) {
    int g[4], i[4];
    for (int a = 0; a < 4; ++a) {
      const bool upper = (k >> (3 - a)) & 1;
      g[a] = upper ? 31 : 0;
      i[a] = upper ? last : 0;
    }
    if (g[0] == 0 && g[1] == g[2] && g[2] == g[3]) continue;  // grey axis: its own rows
    const uint8_t* want =
        source.lut + ((((size_t(i[0]) * n + i[1]) * n + i[2]) * n + i[3]) * 8);
    const uint8_t* got = nodes + ((((size_t(g[0]) * 32 + g[1]) * 32 + g[2]) * 32 + g[3]) * 8);
    for (int e = 0; e < 8; ++e) {
      int expected = want[e];
      if (expected == 1 && (e == 0 || e == 2 || e == 5)) expected = 0;  // the 1-0 fix
      EXPECT_EQ(got[e], expected) << "corner " << k << " ink " << e;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 14 * 8);
}

TEST(E3Slut, EdgeModeAndMatrixAttribute) {
  testing::LiveBlockGuard guard;
  // Screen byte 24 of 2: matrix bytes 8..11 = 1, 1, 2, 0.
  std::vector<uint8_t> screen = test::ModuleTable(714);
  ASSERT_GT(screen.size(), 24u);
  screen[24] = 2;
  const std::vector<uint8_t> module = testing::ModuleVariant(714, &screen);
  {
    Request r;
    r.Settings(kGlossy720, module);
    ASSERT_EQ(r.Get(), HT_OK);
    const uint8_t* matrix = r.block + r.All()[9].data;
    const uint8_t expected[4] = {1, 1, 2, 0};
    EXPECT_EQ(std::memcmp(matrix + 8, expected, 4), 0);
  }
  // An engine with edge mode 2 writes ink chunk heads and zero data.
  HostParams q(test::ModuleImage());
  int32_t count = 0;
  testing::SelectDeliveredRow(DeliveredRows(&count).rows[kGlossy720], &q);
  q.init.tableSetB = nullptr;
  q.engine.inkSetRow = 9;
  HtContext* context = nullptr;
  ASSERT_EQ(VuveInit(&context, 1, &q.init), HT_OK);
  auto* engine = static_cast<EngineV1*>(context->engine->impl);
  engine->work->edgeMode = 2;
  uint32_t size = 0;
  const auto* block = static_cast<const uint8_t*>(V1GetE3Slut(engine, &size));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 8925768u);
  const std::vector<Chunk> c = Chunks(block, size);
  ExpectSequence(c, 1572, 524304);
  for (int i = 0; i < 8; ++i) {
    const uint8_t* data = block + c[i].data;
    EXPECT_EQ(std::count(data, data + c[i].length, 0), 1572) << i;
  }
  EXPECT_EQ(VuveEnd(context), HT_OK);
}

TEST(E3Slut, Refusals) {
  testing::LiveBlockGuard guard;
  struct Case {
    const char* what;
    int32_t idRow, inkSetRow, inputKind, status;
  };
  const Case cases[] = {
      {"separated input has no colour table", kGlossy720, 9, 9, HT_ERR_PARAM},
      {"row 15 is not served", kGlossy720, 15, 4, HT_ERR_PARAM},
      {"row 9 on a dot table without inks 7 and 11", kPlain720, 9, 4, HT_ERR_MODE},
  };
  for (const Case& k : cases) {
    Request r;
    r.Settings(k.idRow, test::ModuleImage(), k.inkSetRow, k.inputKind);
    EXPECT_EQ(r.Get(), k.status) << k.what;
    EXPECT_EQ(r.context, nullptr) << k.what;
    EXPECT_EQ(r.block, nullptr) << k.what;
    EXPECT_EQ(r.size, 0u) << k.what;
  }
}

TEST(E3Slut, AllocationFaults) {
  testing::LiveBlockGuard guard;
  Request r;
  r.Settings(kGlossy720, test::ModuleImage());
  // Fail each allocation in turn: creation failures report the allocator's status,
  // the block's own allocation (the last one) 512; nothing leaks either way.
  int32_t last = -1;
  for (uint32_t n = 1; n < 1000; ++n) {
    const int64_t start = HtLiveBlocks();
    HtFaultReset();
    HtFaultArm(HtFaultOp::kAlloc, n);
    const int32_t status = r.Get();
    const bool fired = HtFaultFired(HtFaultOp::kAlloc);
    HtFaultReset();
    if (!fired) {
      EXPECT_EQ(status, HT_OK);
      break;
    }
    EXPECT_TRUE(status == HT_ERR_ALLOC || status == HT_ERR_PARAM) << n << ": " << status;
    EXPECT_EQ(r.context, nullptr) << n;
    EXPECT_EQ(r.size, 0u) << n;
    EXPECT_EQ(HtLiveBlocks(), start) << n;
    last = status;
  }
  EXPECT_EQ(last, HT_ERR_PARAM) << "the block's allocation comes last and gives 512";
}

}  // namespace
}  // namespace dotgen
