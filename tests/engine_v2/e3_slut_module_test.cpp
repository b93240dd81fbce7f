// Engine V2's E3 S-LUT through VuveGetE3Slut on the delivered extended module: every
// row with the host's curves and with its own tone map and ink response, the work size
// against VuveInit, a dot table of two sizes without edgeMode 5, and allocation faults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/context.h"
#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "engine_v2/e3_slut.h"
#include "engine_v2/engine_v2_internal.h"
#include "idtable/id_table.h"
#include "support/delivered_module.h"
#include "support/extended_fixtures.h"
#include "support/extended_set_inputs.h"
#include "support/host_params.h"
#include "support/live_blocks.h"
#include "support/slut_block.h"
#include "support/v2_dot_tables.h"

namespace dotgen {
namespace {

using testing::HostParams;
using testing::LiveBlockGuard;
using testing::SlutU16;

constexpr int32_t kInkOf[10] = {1, 2, 3, 0, 4, 5, 7, 11, 14, 15};

// The extended module's EXTEND rows.
struct ExtendRows {
  int32_t count = 0;
  const IdRowStore& store = testing::ExtendedModuleRows(&count);
  const IdTableRow& operator[](int32_t i) const { return store.rows[i]; }
};

int32_t LayoutOf(const IdTableRow& row) { return row.subType == 0 ? 9 : 16; }

// Settings that ask for `row` with the host's curves (key 560) in the directory.
struct Request {
  HostParams p;
  std::vector<uint8_t> curves;
  testing::Directory directory;
  HtContext* context = nullptr;
  const uint8_t* block = nullptr;
  uint32_t size = 0;

  Request(const IdTableRow& row, const std::vector<uint8_t>& module, bool hostCurves = true)
      : p(module) {
    testing::SelectDeliveredRow(row, &p);
    p.engine.inkSetRow = LayoutOf(row);
    p.tableSetA.docType = 7;
    p.tableSetA.toneAdjust = &testing::kNeutralToneAdjust;
    if (!hostCurves) return;
    curves = testing::CurveBlob::Complete(LayoutOf(row) == 16).Build();
    directory.Add(HT_KEY_CURVES, curves.data());
    p.tableSetA.directory = directory.get();
  }
  ~Request() {
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
  int32_t Get() {
    const void* table = nullptr;
    const int32_t status = VuveGetE3Slut(&context, &table, &size, 1, &p.init);
    block = static_cast<const uint8_t*>(table);
    return status;
  }
};

// With the host's curves (curve mode 2) the rows list no tone map or ink response: the
// channel chunks carry the curve section, the host's curve of the channel's ink
// (i * 16 + code) on the 65280 scale. Without them every row reads its tone map and
// ink response, and the chunks carry sections A and B instead.
TEST(V2E3SlutModule, EveryRow) {
  ExtendRows rows;
  ASSERT_EQ(rows.count, 14);
  for (bool hostCurves : {true, false}) {
    for (int32_t i = 0; i < rows.count; ++i) {
      SCOPED_TRACE("row " + std::to_string(i) + (hostCurves ? " with" : " without") + " curves");
      LiveBlockGuard guard;
      const int32_t n = LayoutOf(rows[i]) == 9 ? 8 : 10;
      Request r(rows[i], test::ExtendedModuleImage(), hostCurves);
      ASSERT_EQ(r.Get(), HT_OK);
      ASSERT_NE(r.block, nullptr);

      Request plain(rows[i], test::ExtendedModuleImage(), hostCurves);
      ASSERT_EQ(VuveInit(&plain.context, 1, &plain.p.init), HT_OK);
      const auto& e = *static_cast<const EngineV2*>(r.context->engine->impl);
      const uint32_t matrix = uint32_t(e.screen[kScreenWidth] * e.screen[kScreenHeight]) * 2;
      EXPECT_EQ(VuveWorkSize(r.context),
                VuveWorkSize(plain.context) + kV2SlutDescriptorBytes + matrix + r.size);

      const std::vector<testing::SlutChunk> c = testing::SlutChunks(r.block, r.size);
      ASSERT_EQ(c.size(), size_t(2 * n + 4));
      EXPECT_EQ(c.back().data, r.size);
      EXPECT_EQ(c[0].length, 16u + 512 * n);
      const int32_t g = e.inkDesc.groupSize;
      for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        const uint8_t* d = r.block + c[1 + k].data;
        const uint32_t sizes = d[4];
        const uint32_t body = 28 + 2 * sizes + 1024 * sizes;
        if (hostCurves) {
          EXPECT_EQ(testing::SlutU32(d + 16), 0u);
          EXPECT_EQ(testing::SlutU32(d + 20), 0u);
          ASSERT_EQ(testing::SlutU32(d + 24), body);
          EXPECT_EQ(c[1 + k].length, (body + 516 + 3) / 4 * 4);
          for (int v : {0, 5, 255})
            EXPECT_EQ(SlutU16(d + body + 4 + 2 * v), (16u * v + kInkOf[k]) * 16) << v;
        } else {
          const uint32_t b = body + (2 + sizes * g + 1) / 2 * 2;
          ASSERT_EQ(testing::SlutU32(d + 16), body);
          ASSERT_EQ(testing::SlutU32(d + 20), b);
          EXPECT_EQ(testing::SlutU32(d + 24), 0u);
          EXPECT_EQ(d[body], g);
          EXPECT_EQ(d[b], e.inkResponse.form);
          const uint32_t perSize = e.inkResponse.form == 0 ? 512 : 8;
          EXPECT_EQ(c[1 + k].length, (b + 2 + perSize * sizes + 3) / 4 * 4);
        }
      }
    }
  }
}

// A one-bit screen row whose dot table gives every ink two sizes with edgeMode 2:
// the context builds, the E3 S-LUT is refused.
TEST(V2E3SlutModule, TwoSizesWithoutEdgeModeFiveRefused) {
  ExtendRows rows;
  int32_t pick = -1;
  for (int32_t i = 0; i < rows.count && pick < 0; ++i)
    if (rows[i].outBit == 1 && rows[i].halftoneIndex == 3 && rows[i].subType == 0) pick = i;
  ASSERT_GE(pick, 0);
  auto table = testing::V5DotTable::ForInks(testing::kLayout8Inks, 2);
  table.edgeMode = 2;
  const auto bytes = table.Build();
  const std::vector<uint8_t> dots(bytes.span().begin(), bytes.span().end());
  const std::vector<uint8_t> module =
      testing::ModuleVariant(rows[pick].cSmbId, &dots, test::ExtendedModuleImage());

  LiveBlockGuard guard;
  Request plain(rows[pick], module);
  ASSERT_EQ(VuveInit(&plain.context, 1, &plain.p.init), HT_OK);
  Request r(rows[pick], module);
  r.size = 5;
  EXPECT_EQ(r.Get(), HT_ERR_PARAM);
  EXPECT_EQ(r.context, nullptr);
  EXPECT_EQ(r.block, nullptr);
  EXPECT_EQ(r.size, 0u);
}

TEST(V2E3SlutModule, AllocationFaults) {
  ExtendRows rows;
  LiveBlockGuard guard;
  Request r(rows[0], test::ExtendedModuleImage());
  // A refused block of the E3 S-LUT itself is reported as 512.
  testing::SweepFaults(
      [&r] {
        const int32_t status = r.Get();
        EXPECT_EQ(r.context == nullptr, status != HT_OK);
        return status;
      },
      [&r] {
        EXPECT_EQ(VuveEnd(r.context), HT_OK);
        r.context = nullptr;
      },
      10000, HT_ERR_PARAM);
}

}  // namespace
}  // namespace dotgen
