// Two-bit error diffusion through Engine V2's Halftone call, for every aspect code that
// diffuses and for gray and 16-bit input: pages repeat after page end, a one-row call is
// row 0 of a two-row call, and a call's output never looks ahead along the row.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_fixture.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::LiveBlockGuard;
using testing::V2Planes;
using testing::V2Setup;
using testing::V2TestModule;

constexpr int32_t kWidth = 200;
constexpr int32_t kStride = kWidth / 4;
constexpr int32_t kPlanes = 8;

struct Form {
  const char* name;
  int32_t hRes, vRes;
  int32_t inputKind;  // 1: 4-byte RGB pixels, 9: eight 16-bit values per pixel
};
const Form kForms[] = {
    {"2-A gray", 720, 720, 1},      {"2-B gray", 1440, 720, 1},
    {"2-C gray", 2880, 720, 1},     {"W2-A", 720, 720, 9},
    {"W2-B", 1440, 720, 9},         {"W2-C", 2880, 720, 9},
};

// An engine with halftone method 1 (output channels 4, 5 and 6 diffuse) at two bits.
struct DiffusingEngine {
  V2Setup setup;
  EngineV2* e = nullptr;

  explicit DiffusingEngine(const Form& f) {
    setup.params.halftoneKind = 1;
    setup.params.outBits = 2;
    setup.params.hRes = f.hRes;
    setup.params.vRes = f.vRes;
    setup.params.inputKind = f.inputKind;
    setup.params.maxWidth = kWidth;
    V2TestModule::Inks(setup, 8, [](int r, int c) { return (r + 24 * c) % 256; });
    EXPECT_EQ(testing::BuildV2(setup, &e, V2TestModule::Dots(2),
                               testing::V2Screen(16, 16, V2TestModule::Matrix(), true)),
              HT_OK);
  }
  ~DiffusingEngine() { V2Destroy(e); }

  // One call of `rows` rows over [0, count) at line y.
  V2Planes Call(const std::vector<uint8_t>& row0, const std::vector<uint8_t>& row1, int32_t count,
                int32_t rows, int32_t y) {
    V2Planes out(kPlanes, kStride);
    const uint8_t* in[2] = {row0.data(), row1.data()};
    EXPECT_EQ(V2Halftone(e, in, out.Pointers(), kStride, 0, count, 0, rows, y, 0, 0), HT_OK);
    return out;
  }
};

// A random input row of the form's pixel layout.
std::vector<uint8_t> RandomRow(const Form& f, std::mt19937& rng) {
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * (f.inputKind == 9 ? 16 : 4));
  for (auto& b : row) b = static_cast<uint8_t>(rng());
  return row;
}

size_t PixelBytes(const Form& f) { return f.inputKind == 9 ? 16 : 4; }

int32_t DiffusedDots(const V2Planes& p, int32_t rows) {
  int32_t n = 0;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t plane = 4; plane <= 6; ++plane)
      for (int32_t x = 0; x < kWidth; ++x) n += p.Code(r, plane, x, 2) != 0;
  return n;
}

TEST(TwoBitDiffusionApi, PageAfterPageEndEqualsTheFirst) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    LiveBlockGuard guard;
    DiffusingEngine g(f);
    std::mt19937 rng(77);
    std::vector<std::vector<uint8_t>> input;
    for (int32_t k = 0; k < 8; ++k) input.push_back(RandomRow(f, rng));
    auto page = [&] {
      std::vector<uint8_t> all;
      for (int32_t y = 0; y < 4; ++y) {
        const V2Planes p = g.Call(input[2 * y], input[2 * y + 1], kWidth, 2, 2 * y);
        for (const auto& r : p.rows) all.insert(all.end(), r.begin(), r.end());
      }
      return all;
    };
    const std::vector<uint8_t> first = page();
    // Without page end the error rows and the generator carry on into the next page.
    const std::vector<uint8_t> carried = page();
    EXPECT_NE(carried, first);
    ASSERT_EQ(V2PageEnd(g.e), HT_OK);
    EXPECT_EQ(page(), first);
  }
}

TEST(TwoBitDiffusionApi, OneRowIsRowZeroOfTheRowDoubled) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    LiveBlockGuard guard;
    DiffusingEngine single(f), doubled(f);
    std::mt19937 rng(78);
    int32_t dots = 0;
    for (int32_t y = 0; y < 3; ++y) {
      const std::vector<uint8_t> a = RandomRow(f, rng);
      const V2Planes one = single.Call(a, a, kWidth, 1, y);
      const V2Planes two = doubled.Call(a, a, kWidth, 2, y);
      EXPECT_EQ(one.rows[0], two.rows[0]) << "line " << y;
      dots += DiffusedDots(two, 1);
    }
    EXPECT_GT(dots, 0);
  }
}

// Both engines see the same lines first, so that they carry the same error rows into the
// call whose input differs from column `cut` on.
TEST(TwoBitDiffusionApi, OutputLeftOfAColumnIgnoresTheInputFromIt) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    std::mt19937 rng(79);
    for (int32_t trial = 0; trial < 4; ++trial) {
      LiveBlockGuard guard;
      DiffusingEngine a(f), b(f);
      int32_t y = 0;
      for (; y < 2; ++y) {
        const std::vector<uint8_t> r0 = RandomRow(f, rng), r1 = RandomRow(f, rng);
        ASSERT_EQ(a.Call(r0, r1, kWidth, 2, y).rows[0], b.Call(r0, r1, kWidth, 2, y).rows[0]);
      }
      const int32_t cut = 2 * static_cast<int32_t>(rng() % (kWidth / 2));
      std::vector<uint8_t> a0 = RandomRow(f, rng), a1 = RandomRow(f, rng);
      std::vector<uint8_t> b0 = a0, b1 = a1;
      for (size_t k = cut * PixelBytes(f); k < b0.size(); ++k) {
        b0[k] = static_cast<uint8_t>(rng());
        b1[k] = static_cast<uint8_t>(rng());
      }
      const V2Planes pa = a.Call(a0, a1, kWidth, 2, y);
      const V2Planes pb = b.Call(b0, b1, kWidth, 2, y);
      EXPECT_GT(DiffusedDots(pa, 2), 0);
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t plane = 0; plane < kPlanes; ++plane)
          for (int32_t x = 0; x < cut; ++x)
            ASSERT_EQ(pa.Code(r, plane, x, 2), pb.Code(r, plane, x, 2))
                << "trial " << trial << " cut " << cut << " row " << r << " plane " << plane
                << " x " << x;
    }
  }
}

}  // namespace
}  // namespace dotgen
