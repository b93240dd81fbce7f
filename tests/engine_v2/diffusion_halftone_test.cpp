// Error diffusion inside Halftone calls: through the public API on the delivered
// extended module's one- and two-bit error-diffusion rows (pages repeat after a page end, one row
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
#include "kernels/dot_codes.h"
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

// A context on the delivered extended module's error-diffusion row of an aspect code
// (0: 720 x 720, 1: 1440 x 720) and bits per dot, eight inks, RGB input.
struct EdContext {
  std::unique_ptr<HostParams> params;
  HtContext* context = nullptr;
  int32_t width;
  int32_t bits;

  EdContext(int32_t aspectCode, int32_t maxWidth, int32_t bitsPerDot = 1)
      : width(maxWidth), bits(bitsPerDot) {
    auto store = std::make_unique<IdRowStore>();
    int32_t status = 0;
    const int32_t count =
        IdTableParse(test::ModuleTable(test::ExtendedModuleImage(), 0), store.get(), &status);
    const int32_t hRes = aspectCode == 0 ? 720 : 1440;
    for (int32_t i = 0; i < count; ++i) {
      const IdTableRow& row = store->rows[i];
      if (row.docTypeIndex != 7 || row.halftoneIndex != 1 || row.outBit != bits ||
          row.subType != 0 || row.hRes != hRes || row.vRes != 720)
        continue;
      params = std::make_unique<HostParams>(test::ExtendedModuleImage());
      HostParams& p = *params;
      p.engine.halftoneKind = 1;
      p.engine.inputKind = 4;
      p.engine.inkSetRow = 9;
      p.engine.hRes = row.hRes;
      p.engine.vRes = row.vRes;
      p.engine.outBits = bits;
      p.engine.maxWidth = maxWidth;
      p.tableSetA.mediaNumber = row.mediaNumber;
      p.tableSetA.subType = row.subType;
      p.tableSetA.docType = 7;
      p.tableSetA.toneAdjust = &testing::kNeutralToneAdjust;
      EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
      return;
    }
    ADD_FAILURE() << "no " << bits << "-bit error-diffusion row at aspect code " << aspectCode;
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
    const int32_t stride = Stride();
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

  int32_t Stride() const { return (width * bits + 7) / 8 + 4; }

  // The value of pixel x of plane c on output row `row` of a call's bytes.
  int32_t Pixel(const std::vector<uint8_t>& bytes, int32_t row, int32_t c, int32_t x) const {
    const size_t at = (static_cast<size_t>(row) * kPlanes + c) * Stride() + x * bits / 8;
    return bytes[at] >> (8 - bits - (x * bits) % 8) & ((1 << bits) - 1);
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
int32_t DiffusedDots(const EdContext& ed, const std::vector<uint8_t>& bytes) {
  int32_t dots = 0;
  const int32_t rows = static_cast<int32_t>(bytes.size() / (kPlanes * ed.Stride()));
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t c : kDiffusing)
      for (int32_t x = 0; x < ed.width; ++x) dots += ed.Pixel(bytes, row, c, x) != 0;
  return dots;
}

struct AspectAndBits {
  int32_t aspect, bits;
};
constexpr AspectAndBits kEdRows[] = {{0, 1}, {1, 1}, {0, 2}, {1, 2}};

TEST(DiffusionHalftone, APageAfterPageEndEqualsTheFirst) {
  constexpr int32_t kWidth = 200, kLines = 24;
  for (const auto [aspect, bits] : kEdRows) {
    SCOPED_TRACE(::testing::Message() << "aspect code " << aspect << " bits " << bits);
    LiveBlockGuard guard;
    EdContext ed(aspect, kWidth, bits);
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
    EXPECT_GT(DiffusedDots(ed, first), 0);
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
  for (const auto [aspect, bits] : kEdRows) {
    SCOPED_TRACE(::testing::Message() << "aspect code " << aspect << " bits " << bits);
    LiveBlockGuard guard;
    EdContext single(aspect, kWidth, bits), pair(aspect, kWidth, bits);
    const int32_t stride = single.Stride();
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
  std::mt19937 rng(1802);
  for (const auto [aspect, bits] : kEdRows) {
    LiveBlockGuard guard;
    EdContext a(aspect, kWidth, bits), b(aspect, kWidth, bits);
    ASSERT_NE(a.context, nullptr);
    ASSERT_NE(b.context, nullptr);
    for (int32_t trial = 0; trial < 12; ++trial) {
      SCOPED_TRACE(::testing::Message()
                   << "aspect code " << aspect << " bits " << bits << " trial " << trial);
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
            ASSERT_EQ(a.Pixel(oa, row, c, x), a.Pixel(ob, row, c, x))
                << "row " << row << " plane " << c << " pixel " << startX + x << " cut " << cut;
          }
    }
  }
}

TEST(DiffusionHalftone, AnOddStartPhaseKeepsTheCallersLeadingPixels) {
  constexpr int32_t kWidth = 96, kCount = 61, kPhase = 3;
  const int32_t stride = (kWidth + 7) / 8 + 4;
  const std::vector<uint8_t> white(4 * kWidth, 255);
  for (const int32_t aspect : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "aspect code " << aspect);
    LiveBlockGuard guard;
    EdContext ed(aspect, kWidth);
    ASSERT_NE(ed.context, nullptr);
    // The caller's buffer holds dots everywhere; white paper places none, so the span's
    // pixels are cleared and the three before it and the bytes after it stay.
    V2Planes out(kPlanes, stride, 0xFF);
    const uint8_t* in[2] = {white.data(), white.data()};
    ASSERT_EQ(Halftone(ed.context, in, out.Pointers(), stride, kPhase, kCount, 0, 2, 0, 0, 0),
              HT_OK);
    const int32_t end = kPhase + kCount;
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < kPlanes; ++c)
        for (int32_t x = 0; x < 8 * stride; ++x)
          ASSERT_EQ(out.Code(r, c, x, 1), x < kPhase || x >= (end + 7) / 8 * 8 ? 1 : 0)
              << "row " << r << " plane " << c << " pixel " << x;
  }
}

// The engine on the test module with one bit per dot and method 1; ink table row r (the
// gray r) gives every channel the level levelOf(r) exactly.
struct LevelEngine {
  V2Setup setup;
  EngineV2* e = nullptr;
  int32_t width;

  LevelEngine(int32_t aspectCode, int32_t maxWidth, int32_t (*levelOf)(int32_t),
              const std::vector<uint8_t>& dots = V2TestModule::Dots(1), bool wide = false)
      : width(maxWidth) {
    setup.params.halftoneKind = 1;
    setup.params.inputKind = wide ? 9 : 1;
    setup.params.outBits = 1;
    setup.params.hRes = aspectCode == 0 ? 720 : 1440;
    setup.params.maxWidth = maxWidth;
    // A level L is 16 L in the ink table: the dot table's large amounts are 8 per entry.
    for (int32_t r = 0; r < 256; ++r)
      for (int32_t c = 0; c < 8; ++c)
        setup.tables->inkTable[r * 8 + c] = static_cast<uint16_t>(16 * levelOf(r));
    EXPECT_EQ(testing::BuildV2(setup, &e, dots,
                               testing::V2Screen(16, 16, V2TestModule::Matrix(), true)),
              HT_OK);
  }
  ~LevelEngine() { V2Destroy(e); }

  // Halftones one row pair of grays g0 (row 0) and g1 (row 1) at line y; with 16-bit
  // input every channel of a pixel gets 257 times its gray.
  V2Planes Call(const std::vector<uint8_t>& g0, const std::vector<uint8_t>& g1, int32_t y) {
    std::vector<uint8_t> rgb[2];
    const bool wide = setup.params.inputKind == 9;
    for (int32_t r = 0; r < 2; ++r)
      for (const uint8_t g : r == 0 ? g0 : g1) {
        if (wide) {
          for (int32_t c = 0; c < kPlanes; ++c) rgb[r].insert(rgb[r].end(), {g, g});
        } else {
          rgb[r].insert(rgb[r].end(), {0, g, g, g});
        }
      }
    const int32_t stride = (width + 7) / 8;
    V2Planes out(kPlanes, stride);
    const uint8_t* in[2] = {rgb[0].data(), rgb[1].data()};
    EXPECT_EQ(V2Halftone(e, in, out.Pointers(), stride, 0, width, 0, 2, y, 0, 0), HT_OK);
    return out;
  }
};

int32_t LevelOfGray(int32_t r) { return 16 * r; }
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

// A dot table whose inks 4 and 5 have two dot sizes (small 6 and medium 8 per entry) and
// the others one: with method 1 output channels 4 and 5 diffuse in two sizes and every
// other channel screens.
std::vector<uint8_t> TwoSizeDots() {
  testing::V5DotTable t = testing::V5DotTable::ForInks(testing::kLayout10Inks, 1);
  t.edgeMode = 5;
  for (testing::V5DotInk& ink : t.inks) {
    if (ink.code == 4 || ink.code == 5) {
      ink.q = 2;
      ink.value = [](int s, int i) { return static_cast<uint32_t>((s == 0 ? 6 : 8) * i); };
    } else {
      ink.value = [](int, int i) { return static_cast<uint32_t>(std::min(16 * i, 4080)); };
    }
  }
  const auto bytes = t.Build();
  return {bytes.span().begin(), bytes.span().end()};
}

// Output channel c of engine e run alone by its row routine on grays g0 and g1 at line y,
// from a clear error row, with the given generator draw: the bytes of its two rows.
std::vector<uint8_t> RoutineAlone(const EngineV2& e, int32_t c, int32_t width,
                                  const std::vector<uint8_t>& g0, const std::vector<uint8_t>& g1,
                                  int32_t y, uint32_t seed) {
  uint32_t pixelMask[33];
  BuildPixelMask(pixelMask);
  HSegment line[5], segments[5];
  const int32_t margins[2][4] = {};
  BuildSegments(width, margins, line);
  const FrameView view{e.screen, line, width, 0, width};
  EXPECT_EQ(ClipSegments(view, 0, segments), HT_OK);
  int32_t screenIndex[kKernelSlots];
  ScreenStartIndices(e.screen, 0, y, screenIndex);
  std::vector<uint32_t> words;
  std::vector<int32_t> pairs;
  for (int32_t x = 0; x < width; x += 2) {
    words.push_back(uint32_t{g0[x]} << 24 | uint32_t{g0[x + 1]} << 16 | uint32_t{g1[x]} << 8 |
                    g1[x + 1]);
    for (const auto* g : {&g0, &g1})
      pairs.push_back(static_cast<int32_t>(257u * (*g)[x] << 16 | 257u * (*g)[x + 1]));
  }
  std::vector<int32_t> error(static_cast<size_t>(width) + 64, 0);
  const int32_t stride = (width + 7) / 8;
  std::vector<uint8_t> bytes(2 * static_cast<size_t>(stride), 0);
  uint8_t* out[2] = {bytes.data(), bytes.data() + stride};
  const uint32_t group[2] = {0, 0};
  const V2Row row{&view, segments, group, 0, screenIndex[c], e.screenMatrix, nullptr, out,
                  nullptr};
  const V2DiffusionRow diff{error.data() + 32, e.edTable, seed};
  // Output channels 4 to 6 read slots 4 to 6.
  const V2OneBitLevels levels{e.oneBitLut[c], words.data(), e.wideLevels[c], pairs.data()};
  const bool twoSize = e.routineIndex[c] == 2;
  const auto gray = e.aspectCode == 0 ? (twoSize ? V2Diffusion1ATwoSize : V2Diffusion1A)
                                      : (twoSize ? V2Diffusion1BTwoSize : V2Diffusion1B);
  const auto wide = e.aspectCode == 0 ? (twoSize ? V2DiffusionW1ATwoSize : V2DiffusionW1A)
                                      : (twoSize ? V2DiffusionW1BTwoSize : V2DiffusionW1B);
  const auto routine = e.inputKind == 9 ? wide : gray;
  routine(row, diff, levels, pixelMask);
  return bytes;
}

TEST(DiffusionHalftone, EachDiffusingChannelDrawsOnceInChannelOrder) {
  constexpr int32_t kWidth = 256;
  std::mt19937 rng(1803);
  std::vector<uint8_t> g0(kWidth), g1(kWidth);
  for (auto* g : {&g0, &g1})
    for (uint8_t& v : *g) v = static_cast<uint8_t>(rng() % 256);
  struct Case {
    int32_t aspect;
    bool twoSize, wide;
    std::vector<int32_t> diffusing;  // the output channels that diffuse, in order
  };
  const Case cases[] = {
      {0, false, false, {4, 5, 6}}, {1, false, false, {4, 5, 6}}, {0, true, false, {4, 5}},
      {1, true, false, {4, 5}},     {0, false, true, {4, 5, 6}},  {1, false, true, {4, 5, 6}},
      {0, true, true, {4, 5}},      {1, true, true, {4, 5}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "aspect code " << k.aspect << (k.twoSize ? " two sizes" : "")
                                      << (k.wide ? " 16-bit" : ""));
    LiveBlockGuard guard;
    LevelEngine g(k.aspect, kWidth, LevelOfGray,
                  k.twoSize ? TwoSizeDots() : V2TestModule::Dots(1), k.wide);
    ASSERT_NE(g.e, nullptr);
    for (int32_t c = 0; c < kPlanes; ++c) {
      const bool diffuses = std::count(k.diffusing.begin(), k.diffusing.end(), c) != 0;
      ASSERT_EQ(g.e->routineIndex[c], diffuses ? (k.twoSize ? 2 : 0) : 1) << "channel " << c;
    }
    // The first call of a page: the diffusing channels draw the first values in turn; the
    // threshold channels draw none.
    uint32_t draws[4];
    RngReset(draws);
    const V2Planes out = g.Call(g0, g1, 0);
    const int32_t stride = (kWidth + 7) / 8;
    for (const int32_t c : k.diffusing) {
      const uint32_t draw = RngNext(draws);
      if (c == 4) {
        EXPECT_EQ(draw, 0x234A0147u);
      } else if (c == 5) {
        EXPECT_EQ(draw, 0x8799B659u);
      }
      const std::vector<uint8_t> alone = RoutineAlone(*g.e, c, kWidth, g0, g1, 0, draw);
      EXPECT_GT(std::count_if(alone.begin(), alone.end(), [](uint8_t b) { return b != 0; }), 8);
      for (int32_t r = 0; r < 2; ++r)
        EXPECT_EQ(std::vector<uint8_t>(out.rows[r].begin() + c * stride,
                                       out.rows[r].begin() + (c + 1) * stride),
                  std::vector<uint8_t>(alone.begin() + r * stride, alone.begin() + (r + 1) * stride))
            << "channel " << c << " row " << r;
    }
    // The second call goes on with the next draw.
    uint32_t state[4];
    std::memcpy(state, g.e->rng, sizeof(state));
    const uint32_t next = RngNext(draws);
    g.Call(g0, g1, 2);
    EXPECT_EQ(RngNext(state), next);
    for (size_t n = 1; n < k.diffusing.size(); ++n) RngNext(state);
    EXPECT_EQ(std::memcmp(state, g.e->rng, sizeof(state)), 0);
  }
}

}  // namespace
}  // namespace dotgen
