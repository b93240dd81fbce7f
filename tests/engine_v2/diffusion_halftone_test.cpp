// One-bit error diffusion inside Halftone calls: through the public API on the delivered
// extended module's one-bit error-diffusion rows (pages repeat after a page end, one row
// equals the first row of a pair of equal rows, the output left of a column ignores the
// input from it on), and on the engine built from the test module, whose levels are set
// exactly (flat rows at the start of a page, the generator draws of the diffusing
// channels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "engine_v2/diffusion_rows.h"
#include "engine_v2/ed_table.h"
#include "engine_v2/engine_v2_fixture.h"
#include "idtable/id_table.h"
#include "kernels/dots1.h"
#include "kernels/noise.h"
#include "support/extended_set_inputs.h"
#include "support/host_params.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::HostParams;
using testing::LiveBlockGuard;
using testing::V2Planes;
using testing::V2Setup;
using testing::V2TestModule;

constexpr int32_t kPlanes = 8;
constexpr int32_t kDiffusing[] = {4, 5, 6};  // output channels that diffuse with method 1

// A context on the delivered extended module's one-bit error-diffusion row of an aspect
// code (0: 720 x 720, 1: 1440 x 720), eight inks, RGB input.
struct EdContext {
  std::unique_ptr<HostParams> params;
  HtContext* context = nullptr;
  int32_t width;

  EdContext(int32_t aspectCode, int32_t maxWidth) : width(maxWidth) {
    auto store = std::make_unique<IdRowStore>();
    int32_t status = 0;
    const int32_t count =
        IdTableParse(test::ModuleTable(test::ExtendedModuleImage(), 0), store.get(), &status);
    const int32_t hRes = aspectCode == 0 ? 720 : 1440;
    for (int32_t i = 0; i < count; ++i) {
      const IdTableRow& row = store->rows[i];
      if (row.docTypeIndex != 7 || row.halftoneIndex != 1 || row.outBit != 1 ||
          row.subType != 0 || row.hRes != hRes || row.vRes != 720)
        continue;
      params = std::make_unique<HostParams>(test::ExtendedModuleImage());
      HostParams& p = *params;
      p.engine.halftoneKind = 1;
      p.engine.inputKind = 4;
      p.engine.inkSetRow = 9;
      p.engine.hRes = row.hRes;
      p.engine.vRes = row.vRes;
      p.engine.outBits = 1;
      p.engine.maxWidth = maxWidth;
      p.tableSetA.mediaNumber = row.mediaNumber;
      p.tableSetA.subType = row.subType;
      p.tableSetA.docType = 7;
      p.tableSetA.toneAdjust = &testing::kNeutralToneAdjust;
      EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
      return;
    }
    ADD_FAILURE() << "no one-bit error-diffusion row at aspect code " << aspectCode;
  }
  ~EdContext() {
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }

  // One call over [startX, startX + count) of lines `line` (and line + 1 with two rows);
  // returns both output rows, all planes, plane after plane.
  std::vector<uint8_t> Call(const std::vector<uint8_t>& row0, const std::vector<uint8_t>* row1,
                            int32_t startX, int32_t count, int32_t line,
                            int32_t* status = nullptr) {
    const int32_t stride = (width + 7) / 8 + 4;
    V2Planes out(kPlanes, stride, 0x5A);
    const uint8_t* in[2] = {row0.data() + 4 * startX,
                            row1 != nullptr ? row1->data() + 4 * startX : nullptr};
    const int32_t s = Halftone(context, in, out.Pointers(), stride, 0, count, startX,
                               row1 != nullptr ? 2 : 1, line, 0, 0);
    if (status != nullptr) *status = s;
    EXPECT_EQ(s, HT_OK);
    std::vector<uint8_t> bytes = out.rows[0];
    if (row1 != nullptr) bytes.insert(bytes.end(), out.rows[1].begin(), out.rows[1].end());
    return bytes;
  }
};

// An RGB row of width pixels with light to mid tones, where the diffused inks print.
std::vector<uint8_t> PictureRow(std::mt19937& rng, int32_t width) {
  std::vector<uint8_t> row;
  const int32_t base = 120 + static_cast<int32_t>(rng() % 120);
  for (int32_t x = 0; x < width; ++x) {
    auto v = [&](int32_t spread) {
      const int32_t t = base + static_cast<int32_t>(rng() % spread) - spread / 2 + x / 8;
      return static_cast<uint8_t>(std::clamp(t, 0, 255));
    };
    row.insert(row.end(), {0, v(40), v(60), v(30)});
  }
  return row;
}

// Pixels of the diffusing planes that have a dot in a call's output.
int32_t DiffusedDots(const std::vector<uint8_t>& bytes, int32_t stride, int32_t width) {
  int32_t dots = 0;
  for (size_t row = 0; row < bytes.size() / (kPlanes * stride); ++row)
    for (int32_t c : kDiffusing)
      for (int32_t x = 0; x < width; ++x)
        dots += bytes[row * kPlanes * stride + c * stride + x / 8] >> (7 - x % 8) & 1;
  return dots;
}

TEST(DiffusionHalftone, APageAfterPageEndEqualsTheFirst) {
  constexpr int32_t kWidth = 200, kLines = 24;
  for (const int32_t aspect : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "aspect code " << aspect);
    LiveBlockGuard guard;
    EdContext ed(aspect, kWidth);
    ASSERT_NE(ed.context, nullptr);
    auto page = [&](uint32_t seed) {
      std::mt19937 rng(seed);
      std::vector<uint8_t> all;
      for (int32_t y = 0; y < kLines; y += 2) {
        const std::vector<uint8_t> a = PictureRow(rng, kWidth), b = PictureRow(rng, kWidth);
        const std::vector<uint8_t> out = ed.Call(a, &b, 0, kWidth, y);
        all.insert(all.end(), out.begin(), out.end());
      }
      return all;
    };
    const std::vector<uint8_t> first = page(7);
    EXPECT_GT(DiffusedDots(first, (kWidth + 7) / 8 + 4, kWidth), 0);
    EXPECT_EQ(HalftonePageEnd(ed.context), HT_OK);
    const std::vector<uint8_t> other = page(8);
    EXPECT_NE(other, first);
    EXPECT_EQ(HalftonePageEnd(ed.context), HT_OK);
    EXPECT_EQ(page(7), first);
    // Without a page end the carries and the generator go on, and the page differs.
    EXPECT_NE(page(7), first);
  }
}

TEST(DiffusionHalftone, OneRowEqualsTheFirstRowOfAPairOfEqualRows) {
  constexpr int32_t kWidth = 160;
  const int32_t stride = (kWidth + 7) / 8 + 4;
  for (const int32_t aspect : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "aspect code " << aspect);
    LiveBlockGuard guard;
    EdContext single(aspect, kWidth), pair(aspect, kWidth);
    ASSERT_NE(single.context, nullptr);
    ASSERT_NE(pair.context, nullptr);
    std::mt19937 rng(41);
    // Call after call, so that what the calls leave for the next one is compared too.
    for (int32_t y = 0; y < 12; ++y) {
      const std::vector<uint8_t> a = PictureRow(rng, kWidth);
      const std::vector<uint8_t> one = single.Call(a, nullptr, 0, kWidth, y);
      const std::vector<uint8_t> two = pair.Call(a, &a, 0, kWidth, y);
      ASSERT_EQ(one, std::vector<uint8_t>(two.begin(), two.begin() + kPlanes * stride))
          << "line " << y;
    }
  }
}

TEST(DiffusionHalftone, OutputLeftOfAColumnIgnoresTheInputFromIt) {
  constexpr int32_t kWidth = 240;
  const int32_t stride = (kWidth + 7) / 8 + 4;
  std::mt19937 rng(1802);
  for (const int32_t aspect : {0, 1}) {
    LiveBlockGuard guard;
    EdContext a(aspect, kWidth), b(aspect, kWidth);
    ASSERT_NE(a.context, nullptr);
    ASSERT_NE(b.context, nullptr);
    for (int32_t trial = 0; trial < 12; ++trial) {
      SCOPED_TRACE(::testing::Message() << "aspect code " << aspect << " trial " << trial);
      ASSERT_EQ(HalftonePageEnd(a.context), HT_OK);
      ASSERT_EQ(HalftonePageEnd(b.context), HT_OK);
      // The same history in both, then a call whose input differs from column cut on.
      const std::vector<uint8_t> h0 = PictureRow(rng, kWidth), h1 = PictureRow(rng, kWidth);
      EXPECT_EQ(a.Call(h0, &h1, 0, kWidth, 0), b.Call(h0, &h1, 0, kWidth, 0));
      const int32_t startX = 2 * static_cast<int32_t>(rng() % 20);
      const int32_t count = 2 + static_cast<int32_t>(rng() % (kWidth - startX - 1));
      const int32_t cut = startX + (2 * static_cast<int32_t>(rng() % (count / 2 + 1)));
      const std::vector<uint8_t> r0 = PictureRow(rng, kWidth), r1 = PictureRow(rng, kWidth);
      std::vector<uint8_t> s0 = r0, s1 = r1;
      for (size_t k = 4 * static_cast<size_t>(cut); k < s0.size(); ++k) {
        s0[k] = static_cast<uint8_t>(rng());
        s1[k] = static_cast<uint8_t>(rng());
      }
      const std::vector<uint8_t> oa = a.Call(r0, &r1, startX, count, 2);
      const std::vector<uint8_t> ob = b.Call(s0, &s1, startX, count, 2);
      for (int32_t row = 0; row < 2; ++row)
        for (int32_t c = 0; c < kPlanes; ++c)
          for (int32_t x = 0; x < cut - startX; ++x) {
            const size_t at = (static_cast<size_t>(row) * kPlanes + c) * stride + x / 8;
            ASSERT_EQ(oa[at] >> (7 - x % 8) & 1, ob[at] >> (7 - x % 8) & 1)
                << "row " << row << " plane " << c << " pixel " << startX + x << " cut " << cut;
          }
    }
  }
}

// The engine on the test module with one bit per dot and method 1; ink table row r (the
// gray r) gives every channel the level levelOf(r) exactly.
struct LevelEngine {
  V2Setup setup;
  EngineV2* e = nullptr;
  int32_t width;

  LevelEngine(int32_t aspectCode, int32_t maxWidth, int32_t (*levelOf)(int32_t))
      : width(maxWidth) {
    setup.params.halftoneKind = 1;
    setup.params.outBits = 1;
    setup.params.hRes = aspectCode == 0 ? 720 : 1440;
    setup.params.maxWidth = maxWidth;
    // A level L is 16 L in the ink table: the dot table's large amounts are 8 per entry.
    for (int32_t r = 0; r < 256; ++r)
      for (int32_t c = 0; c < 8; ++c)
        setup.tables->inkTable[r * 8 + c] = static_cast<uint16_t>(16 * levelOf(r));
    EXPECT_EQ(testing::BuildV2(setup, &e, V2TestModule::Dots(1),
                               testing::V2Screen(16, 16, V2TestModule::Matrix(), true)),
              HT_OK);
  }
  ~LevelEngine() { V2Destroy(e); }

  // Halftones one row pair of grays g0 (row 0) and g1 (row 1) at line y.
  V2Planes Call(const std::vector<uint8_t>& g0, const std::vector<uint8_t>& g1, int32_t y) {
    std::vector<uint8_t> rgb[2];
    for (int32_t r = 0; r < 2; ++r)
      for (const uint8_t g : r == 0 ? g0 : g1) rgb[r].insert(rgb[r].end(), {0, g, g, g});
    const int32_t stride = (width + 7) / 8;
    V2Planes out(kPlanes, stride);
    const uint8_t* in[2] = {rgb[0].data(), rgb[1].data()};
    EXPECT_EQ(V2Halftone(e, in, out.Pointers(), stride, 0, width, 0, 2, y, 0, 0), HT_OK);
    return out;
  }
};

int32_t LevelIsGray(int32_t r) { return r; }
int32_t LevelFromGray(int32_t r) { return r == 255 ? 4080 : r == 254 ? 4000 : r; }

TEST(DiffusionHalftone, FlatRowsAtTheStartOfAPage) {
  constexpr int32_t kWidth = 720;
  for (const int32_t aspect : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "aspect code " << aspect);
    LiveBlockGuard guard;
    LevelEngine g(aspect, kWidth, LevelFromGray);
    ASSERT_NE(g.e, nullptr);
    for (const int32_t c : kDiffusing) ASSERT_EQ(g.e->routineIndex[c], 0);
    auto dots = [&](const V2Planes& out, int32_t c) {
      int32_t n = 0;
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t x = 0; x < kWidth; ++x) n += out.Code(r, c, x, 1);
      return n;
    };
    // Levels 1 to 143: no dot on the first row pair.
    for (int32_t level = 1; level <= 143; ++level) {
      ASSERT_EQ(V2PageEnd(g.e), HT_OK);
      const std::vector<uint8_t> flat(kWidth, static_cast<uint8_t>(level));
      const V2Planes out = g.Call(flat, flat, 0);
      for (const int32_t c : kDiffusing) ASSERT_EQ(dots(out, c), 0) << "level " << level;
    }
    // Full scale: a dot at every pixel, four per block; 4000 too at aspect code 0.
    for (const int32_t gray : {255, 254}) {
      if (gray == 254 && aspect != 0) continue;
      ASSERT_EQ(V2PageEnd(g.e), HT_OK);
      const std::vector<uint8_t> flat(kWidth, static_cast<uint8_t>(gray));
      const V2Planes out = g.Call(flat, flat, 0);
      for (const int32_t c : kDiffusing) EXPECT_EQ(dots(out, c), 2 * kWidth) << "gray " << gray;
    }
  }
}

// Channel c's row routine run alone on grays through lut, from a clear error row, with
// the given generator draw: the bytes of its two rows.
std::vector<uint8_t> RoutineAlone(int32_t aspect, int32_t width, const int32_t* lut,
                                  const std::vector<uint8_t>& g0, const std::vector<uint8_t>& g1,
                                  uint32_t seed) {
  uint32_t pixelMask[33];
  BuildPixelMask(pixelMask);
  int32_t edTable[kEdTableEntries];
  EXPECT_TRUE(BuildEdTable(aspect, 1, edTable));
  HSegment line[5], segments[5];
  const int32_t margins[2][4] = {};
  BuildSegments(width, margins, line);
  const FrameView view{nullptr, line, width, 0, width};
  EXPECT_EQ(ClipSegments(view, 0, segments), HT_OK);
  std::vector<uint32_t> words;
  for (int32_t x = 0; x < width; x += 2)
    words.push_back(uint32_t{g0[x]} << 24 | uint32_t{g0[x + 1]} << 16 | uint32_t{g1[x]} << 8 |
                    g1[x + 1]);
  std::vector<int32_t> error(static_cast<size_t>(width) + 64, 0);
  const int32_t stride = (width + 7) / 8;
  std::vector<uint8_t> bytes(2 * static_cast<size_t>(stride), 0);
  uint8_t* out[2] = {bytes.data(), bytes.data() + stride};
  const uint32_t group[2] = {0, 0};
  const V2Row row{&view, segments, group, 0, 0, nullptr, nullptr, out, nullptr};
  const V2DiffusionRow diff{error.data() + 32, edTable, seed};
  const V2OneBitLevels levels{lut, words.data(), nullptr, nullptr};
  (aspect == 0 ? V2Diffusion1A : V2Diffusion1B)(row, diff, levels, pixelMask);
  return bytes;
}

TEST(DiffusionHalftone, EachDiffusingChannelDrawsOnceInChannelOrder) {
  constexpr int32_t kWidth = 256;
  std::mt19937 rng(1803);
  std::vector<uint8_t> g0(kWidth), g1(kWidth);
  for (auto* g : {&g0, &g1})
    for (uint8_t& v : *g) v = static_cast<uint8_t>(rng() % 256);
  for (const int32_t aspect : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "aspect code " << aspect);
    LiveBlockGuard guard;
    LevelEngine g(aspect, kWidth, LevelIsGray);
    ASSERT_NE(g.e, nullptr);
    // The first call of a page: channels 4, 5 and 6 draw the first three values; the
    // threshold channels draw none.
    uint32_t rng4[4];
    RngReset(rng4);
    const V2Planes out = g.Call(g0, g1, 0);
    const int32_t stride = (kWidth + 7) / 8;
    for (const int32_t c : kDiffusing) {  // output channels 4 to 6 read slots 4 to 6
      const uint32_t draw = RngNext(rng4);
      if (c == 4) {
        EXPECT_EQ(draw, 0x234A0147u);
      } else if (c == 5) {
        EXPECT_EQ(draw, 0x8799B659u);
      }
      const std::vector<uint8_t> alone =
          RoutineAlone(aspect, kWidth, g.e->oneBitLut[c], g0, g1, draw);
      for (int32_t r = 0; r < 2; ++r)
        EXPECT_EQ(std::vector<uint8_t>(out.rows[r].begin() + c * stride,
                                       out.rows[r].begin() + (c + 1) * stride),
                  std::vector<uint8_t>(alone.begin() + r * stride, alone.begin() + (r + 1) * stride))
            << "channel " << c << " row " << r;
    }
    // The second call goes on with the fourth draw.
    uint32_t state[4];
    std::memcpy(state, g.e->rng, sizeof(state));
    const uint32_t fourth = RngNext(rng4);
    g.Call(g0, g1, 2);
    EXPECT_EQ(RngNext(state), fourth);
    for (int32_t k = 0; k < 2; ++k) RngNext(state);
    EXPECT_EQ(std::memcmp(state, g.e->rng, sizeof(state)), 0);
  }
}

}  // namespace
}  // namespace dotgen
