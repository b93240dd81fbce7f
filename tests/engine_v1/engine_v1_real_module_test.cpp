// Engine V1 over the delivered data module: the 32-point colour look-up table against
// the table set's own colour table, and allocation faults over a whole context creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/context.h"
#include "datamodule/module_file.h"
#include "engine_v1/engine_v1_internal.h"
#include "idtable/id_table.h"
#include "support/delivered_module.h"
#include "support/host_params.h"
#include "support/live_blocks.h"
#include "tableset_classic/classic_table_set.h"

namespace dotgen {
namespace {

constexpr int kInks = 8;
constexpr uint8_t kNew[32] = {0,   4,   9,   15,  21,  28,  36,  44,  53,  61,  70,
                              78,  87,  95,  104, 112, 121, 129, 138, 146, 155, 164,
                              173, 182, 191, 200, 209, 218, 227, 236, 245, 255};

// Row 0 of the module's ID table, eight inks (row 15) from four colorants.
struct RealContext {
  std::unique_ptr<testing::HostParams> p;
  HtContext* context = nullptr;

  explicit RealContext(bool twoTableSets = false) {
    int32_t count = 0;
    const IdRowStore& rows = testing::DeliveredRows(&count);
    EXPECT_GT(count, 0);
    p = std::make_unique<testing::HostParams>(test::ModuleImage());
    testing::SelectDeliveredRow(rows.rows[0], p.get());
    if (twoTableSets) {
      p->tableSetB = p->tableSetA;
      p->init.dualTableSets = 1;
    }
  }
  int32_t Create() { return VuveInit(&context, 1, &p->init); }
  ~RealContext() {
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }

  const ClassicTables& Source() const {
    return *static_cast<const ClassicTableSet*>(context->tableSetA->impl)->block;
  }
  EngineV1& Engine() const { return *static_cast<EngineV1*>(context->engine->impl); }
  // Ink e of node (g0..g3) of plane `plane`, read from the two big-endian-ordered words.
  int Node(const int g[4], int e, int plane = 0) const {
    const auto* words = reinterpret_cast<const uint32_t*>(Engine().work->lut[plane]);
    const size_t node = ((size_t{uint32_t(g[0])} * 32 + g[1]) * 32 + g[2]) * 32 + g[3];
    return static_cast<int>(words[2 * node + e / 4] >> (24 - 8 * (e % 4)) & 255);
  }
};

// Node (i0..i3) of the source table, n points per axis.
const uint8_t* SourceNode(const ClassicTables& t, const int i[4]) {
  const size_t n = static_cast<size_t>(t.gridSize[0]);
  return t.lut + (((i[0] * n + i[1]) * n + i[2]) * n + i[3]) * kInks;
}

// The source interval that holds position u (255 belongs to the last one).
int CellOf(const ClassicTables& t, int u) {
  const int n = t.gridSize[0];
  int i = 0;
  while (i < n - 2 && u >= t.gridPos[0][i + 1]) ++i;
  return i;
}

// The premises of the comparisons below: an eight-ink four-input table with the same
// positions on every axis, unscaled axes (no node is extrapolated).
void CheckSourceForm(const ClassicTables& t) {
  ASSERT_EQ(t.planeCount, kInks);
  ASSERT_NE(t.lut, nullptr);
  const int n = t.gridSize[0];
  ASSERT_GE(n, 2);
  ASSERT_LE(n, 64);
  for (int a = 0; a < 4; ++a) {
    ASSERT_EQ(t.gridSize[a], n) << a;
    ASSERT_EQ(t.axisScale[a], 1.0f) << a;
    for (int i = 0; i < n; ++i) ASSERT_EQ(t.gridPos[a][i], t.gridPos[0][i]) << a;
  }
  ASSERT_EQ(t.gridPos[0][0], 0);
  ASSERT_EQ(t.gridPos[0][n - 1], 255);
}

// Grey-axis nodes (0, k, k, k) come from the grey rows when the table set has them.
bool GreyNode(const ClassicTables& t, const int g[4]) {
  return t.greyBlock != nullptr && g[0] == 0 && g[1] == g[2] && g[2] == g[3];
}

TEST(EngineV1RealModule, CornerNodesReproduceTheSourceCorners) {
  testing::LiveBlockGuard guard;
  RealContext c;
  ASSERT_EQ(c.Create(), HT_OK);
  ASSERT_EQ(c.context->engine->kind, 1);
  const ClassicTables& t = c.Source();
  CheckSourceForm(t);
  const int last = t.gridSize[0] - 1;
  int compared = 0;
  for (int k = 0; k < 16; ++k) {
    int g[4], i[4];
    for (int a = 0; a < 4; ++a) {
      const bool upper = (k >> (3 - a)) & 1;
      g[a] = upper ? 31 : 0;
      i[a] = upper ? last : 0;
    }
    if (GreyNode(t, g)) continue;
    const uint8_t* source = SourceNode(t, i);
    for (int e = 0; e < kInks; ++e) {
      int want = source[e];
      if (want == 1 && (e == 0 || e == 2 || e == 5)) want = 0;  // the 1-0 fix
      EXPECT_EQ(c.Node(g, e), want) << "corner " << k << " ink " << e;
      ++compared;
    }
  }
  EXPECT_GE(compared, 14 * kInks);
  // The engine's copy of the table set now describes its own grid.
  const ClassicTables& own = c.Engine().planeTables[0];
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(own.gridSize[a], 32);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(own.gridPos[a][k], kNew[k]) << a << " " << k;
  }
}

TEST(EngineV1RealModule, EveryNodeLiesWithinItsSourceCell) {
  testing::LiveBlockGuard guard;
  RealContext c;
  ASSERT_EQ(c.Create(), HT_OK);
  const ClassicTables& t = c.Source();
  CheckSourceForm(t);
  const int n = t.gridSize[0];
  const int cells = n - 1;

  // Per source cell and ink: the least and greatest of its 16 corners.
  struct Range {
    uint8_t lo, hi;
  };
  std::vector<Range> range(static_cast<size_t>(cells) * cells * cells * cells * kInks);
  auto rangeAt = [&](const int i[4]) {
    return &range[((((size_t{uint32_t(i[0])} * cells + i[1]) * cells + i[2]) * cells + i[3])) *
                  kInks];
  };
  int i[4];
  for (i[0] = 0; i[0] < cells; ++i[0])
    for (i[1] = 0; i[1] < cells; ++i[1])
      for (i[2] = 0; i[2] < cells; ++i[2])
        for (i[3] = 0; i[3] < cells; ++i[3]) {
          Range* r = rangeAt(i);
          for (int e = 0; e < kInks; ++e) r[e] = {255, 0};
          for (int k = 0; k < 16; ++k) {
            int corner[4];
            for (int a = 0; a < 4; ++a) corner[a] = i[a] + ((k >> a) & 1);
            const uint8_t* node = SourceNode(t, corner);
            for (int e = 0; e < kInks; ++e) {
              r[e].lo = std::min(r[e].lo, node[e]);
              r[e].hi = std::max(r[e].hi, node[e]);
            }
          }
        }

  int cellOf[32];
  for (int k = 0; k < 32; ++k) cellOf[k] = CellOf(t, kNew[k]);
  // Distance outside the range, worst over all nodes; one step of the inverse rounding
  // (or the 1-0 fix under a range that starts at 1) is allowed.
  int worst = 0, outside = 0, checked = 0;
  std::string firstBad;
  int g[4];
  for (g[0] = 0; g[0] < 32; ++g[0])
    for (g[1] = 0; g[1] < 32; ++g[1])
      for (g[2] = 0; g[2] < 32; ++g[2])
        for (g[3] = 0; g[3] < 32; ++g[3]) {
          if (GreyNode(t, g)) continue;
          for (int a = 0; a < 4; ++a) i[a] = cellOf[g[a]];
          const Range* r = rangeAt(i);
          for (int e = 0; e < kInks; ++e) {
            const int v = c.Node(g, e);
            const int off = v < r[e].lo ? r[e].lo - v : v > r[e].hi ? v - r[e].hi : 0;
            if (off > 1 && firstBad.empty())
              firstBad = "node " + std::to_string(g[0]) + "," + std::to_string(g[1]) + "," +
                         std::to_string(g[2]) + "," + std::to_string(g[3]) + " ink " +
                         std::to_string(e) + " = " + std::to_string(v) + ", cell range " +
                         std::to_string(r[e].lo) + ".." + std::to_string(r[e].hi);
            worst = std::max(worst, off);
            outside += off > 0;
            ++checked;
          }
        }
  EXPECT_LE(worst, 1) << firstBad << "; " << outside << " of " << checked
                      << " node inks outside their cell";
  EXPECT_GE(checked, (32 * 32 * 32 * 32 - 32) * kInks);
}

// Every allocation and lock of a whole creation refused in turn: the refusal comes back
// and nothing is left behind. With two table sets the engine builds both LUT planes.
TEST(EngineV1RealModule, CreationFaultSweep) {
  testing::LiveBlockGuard guard;
  for (bool two : {false, true}) {
    SCOPED_TRACE(two ? "two table sets" : "one table set");
    RealContext c(two);
    std::vector<int32_t> statuses;
    testing::SweepFaults(
        [&] {
          c.context = reinterpret_cast<HtContext*>(0x1);
          const int32_t status = c.Create();
          if (status != HT_OK) {
            EXPECT_EQ(c.context, nullptr);
            c.context = nullptr;
          }
          statuses.push_back(status);
          return status;
        },
        [&] {
          if (two) {
            const EngineV1& e = c.Engine();
            ASSERT_NE(e.work->lut[0], e.work->lut[1]);
            EXPECT_EQ(std::memcmp(e.work->lut[0], e.work->lut[1], size_t{1} << 23), 0);
          }
          EXPECT_EQ(VuveEnd(c.context), HT_OK);
          c.context = nullptr;
        },
        // Engine V1's post-init reports any failure of its curve set as 512.
        10000, HT_ERR_PARAM);
    // 512 stands for a refused allocation in two documented places only: the ink path's
    // start (once per table set) and post-init's curve set (its two blocks, last).
    const int32_t tableSets = two ? 2 : 1;
    size_t begin = 0;
    for (int kind = 0; kind < 2; ++kind) {
      size_t end = begin;
      while (end < statuses.size() && statuses[end] != HT_OK) ++end;
      ASSERT_LT(end, statuses.size());
      ASSERT_GE(end - begin, 2u);
      EXPECT_EQ(std::count(statuses.begin() + begin, statuses.begin() + end, HT_ERR_PARAM),
                tableSets + 2)
          << "fault kind " << kind;
      EXPECT_EQ(statuses[end - 1], HT_ERR_PARAM) << "fault kind " << kind;
      EXPECT_EQ(statuses[end - 2], HT_ERR_PARAM) << "fault kind " << kind;
      begin = end + 1;
    }
  }
}

}  // namespace
}  // namespace dotgen
