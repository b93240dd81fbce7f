// Engine V2 on the delivered extended module through the public API: every threshold
// row and every one-bit error-diffusion row halftones RGB and 16-bit input at its bits
// per dot and channel count, and the host's tone bytes reshape its dot tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "idtable/id_table.h"
#include "support/extended_fixtures.h"
#include "support/extended_set_inputs.h"
#include "support/host_params.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::HostParams;
using testing::LiveBlockGuard;

constexpr int32_t kWidth = 64;

struct Rows {
  std::unique_ptr<IdRowStore> store = std::make_unique<IdRowStore>();
  int32_t count = 0;
  Rows() {
    int32_t status = 0;
    count = IdTableParse(test::ModuleTable(test::ExtendedModuleImage(), 0), store.get(), &status);
    // The module's classic rows (document type BASE) follow its EXTEND rows.
    while (count > 0 && store->rows[count - 1].docTypeIndex != 7) --count;
  }
};

// Dots per plane over 16 lines of kWidth pixels, every line the same input row; the
// call status of the first refused call, else 0.
struct Counts {
  int32_t status = 0;
  std::vector<int> dots;
};

Counts RunLines(HtContext* context, const std::vector<uint8_t>& row, int32_t bits, int32_t planes) {
  const int32_t stride = kWidth * bits / 8;
  Counts c;
  c.dots.assign(planes, 0);
  for (int32_t y = 0; y < 16; y += 2) {
    std::vector<uint8_t> out[2] = {std::vector<uint8_t>(planes * stride),
                                   std::vector<uint8_t>(planes * stride)};
    const uint8_t* in[2] = {row.data(), row.data()};
    uint8_t* outRows[2] = {out[0].data(), out[1].data()};
    c.status = Halftone(context, in, outRows, stride, 0, kWidth, 0, 2, y, 0, 0);
    if (c.status != HT_OK) return c;
    for (const auto& line : out)
      for (int32_t p = 0; p < planes; ++p)
        for (int32_t x = 0; x < kWidth; ++x) {
          const uint8_t byte = line[p * stride + x * bits / 8];
          c.dots[p] += ((byte >> (8 - bits - (x * bits) % 8)) & ((1 << bits) - 1)) != 0;
        }
  }
  return c;
}

// The parameters of an EXTEND row at the given input kind and layout.
void SetRow(HostParams& p, const IdTableRow& row, int32_t kind, int32_t layout) {
  p.engine.halftoneKind = row.halftoneIndex;
  p.engine.inputKind = kind;
  p.engine.inkSetRow = layout;
  p.engine.hRes = row.hRes;
  p.engine.vRes = row.vRes;
  p.engine.outBits = row.outBit;
  p.engine.maxWidth = kWidth;
  p.tableSetA.mediaNumber = row.mediaNumber;
  p.tableSetA.subType = row.subType;
  p.tableSetA.docType = 7;
  p.tableSetA.toneAdjust = &testing::kNeutralToneAdjust;
}

TEST(V2RealModule, EveryServedRowHalftones) {
  Rows rows;
  ASSERT_EQ(rows.count, 14);
  int32_t screenRows = 0;
  for (int32_t i = 0; i < rows.count; ++i) {
    const IdTableRow& row = rows.store->rows[i];
    const int32_t layout = row.subType == 0 ? 9 : 16;
    const int32_t planes = layout == 9 ? 8 : 10;
    for (int32_t kind : {4, layout == 9 ? 9 : 10}) {
      SCOPED_TRACE("row " + std::to_string(i) + " input kind " + std::to_string(kind));
      LiveBlockGuard guard;
      HostParams p(test::ExtendedModuleImage());
      SetRow(p, row, kind, layout);
      HtContext* context = nullptr;
      ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
      auto input = [&](int level) {
        std::vector<uint8_t> r;
        for (int32_t x = 0; x < kWidth; ++x) {
          if (kind == 4) {
            r.insert(r.end(), {0, static_cast<uint8_t>(level), static_cast<uint8_t>(level),
                               static_cast<uint8_t>(level)});
          } else {
            for (int32_t c = 0; c < planes; ++c)
              r.insert(r.end(), {0, static_cast<uint8_t>(level)});
          }
        }
        return r;
      };
      const Counts none = RunLines(context, input(kind == 4 ? 255 : 0), row.outBit, planes);
      // A light tone: some pixels print, not all (16-bit: 4096 of 65535).
      const Counts mid = RunLines(context, input(kind == 4 ? 128 : 16), row.outBit, planes);
      screenRows += row.halftoneIndex == 3;
      ASSERT_EQ(none.status, HT_OK);
      ASSERT_EQ(mid.status, HT_OK);
      for (int32_t p = 0; p < planes; ++p) EXPECT_EQ(none.dots[p], 0) << "plane " << p;
      int total = 0;
      for (int32_t p = 0; p < planes; ++p) total += mid.dots[p];
      EXPECT_GT(total, 0);
      EXPECT_LT(total, planes * kWidth * 16);
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
  EXPECT_EQ(screenRows, 16);
}

// Key-514 blob of n tone bytes, all `value`.
std::vector<uint8_t> ToneBlob(int32_t n, uint8_t value) {
  std::vector<uint8_t> blob = {0, static_cast<uint8_t>(n + 1), 0};
  blob.resize(3 + static_cast<size_t>(n), value);
  return blob;
}

TEST(V2RealModule, ToneBytesReshapeTheDotTables) {
  // The module's responses are lines through (128, 128): tone 128 changes nothing and
  // tone 255 adds ink, so a light 16-bit level prints more dots on every inked plane.
  Rows rows;
  int32_t screenRows = 0;
  for (int32_t i = 0; i < rows.count; ++i) {
    const IdTableRow& row = rows.store->rows[i];
    if (row.halftoneIndex != 3) continue;
    ++screenRows;
    const int32_t layout = row.subType == 0 ? 9 : 16;
    const int32_t planes = layout == 9 ? 8 : 10;
    Counts counts[3];
    for (int32_t t = 0; t < 3; ++t) {
      SCOPED_TRACE("row " + std::to_string(i) + " tones " + std::to_string(t));
      LiveBlockGuard guard;
      HostParams p(test::ExtendedModuleImage());
      SetRow(p, row, layout == 9 ? 9 : 10, layout);
      const std::vector<uint8_t> blob = ToneBlob(60, t == 1 ? 128 : 255);
      testing::Directory d;
      d.Add(HT_KEY_TONE_BYTES, blob.data());
      if (t != 0) p.tableSetA.directory = d.get();
      HtContext* context = nullptr;
      ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
      std::vector<uint8_t> level;  // 48 x 256 on every channel
      for (int32_t x = 0; x < kWidth * planes; ++x) level.insert(level.end(), {0, 48});
      counts[t] = RunLines(context, level, row.outBit, planes);
      ASSERT_EQ(counts[t].status, HT_OK);
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
    int32_t inked = 0;
    for (int32_t p = 0; p < planes; ++p) {
      SCOPED_TRACE("row " + std::to_string(i) + " plane " + std::to_string(p));
      EXPECT_EQ(counts[1].dots[p], counts[0].dots[p]);
      // Planes without ink at this gray (inks 14 and 15) stay empty.
      if (counts[0].dots[p] > 0) {
        EXPECT_GT(counts[2].dots[p], counts[0].dots[p]);
        ++inked;
      }
    }
    EXPECT_GE(inked, 8) << "row " << i;
  }
  EXPECT_EQ(screenRows, 8);
}

}  // namespace
}  // namespace dotgen
