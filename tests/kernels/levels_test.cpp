// Level pre-pass: flat-block detection, smoothing against the previous flat block, the
// two node averages and their rounding, and refused separated-ink spans.
#include "engine_v1/levels.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v1/kernel_frame.h"
#include "kernel_fixture.h"
#include "kernels/noise.h"

namespace dotgen {
namespace {

using testing::KernelFixture;
using Pixel = std::array<uint8_t, 4>;

// Colour fixture: input value v lands on grid point v / 8 whatever the noise offset; every
// ink of a node is 8 g0 + (g0 odd), so the level depends on component 0 only.
struct ColourFixture : KernelFixture {
  ColourFixture() : KernelFixture(64, 8, 8, 0, true) {
    for (int32_t v = 0; v < 256; ++v) work->gridCurve[v] = 256 * (v / 8);
    FillLut([](int32_t g0, int32_t, int32_t, int32_t, int32_t) { return 8 * g0 + (g0 & 1); });
    work->inputKind = 4;
    work->magnify = 0;
    work->rows = 2;
  }
  static int32_t NodeValue(int32_t v) { return 8 * (v / 8) + ((v / 8) & 1); }

  // Runs the pass over blocks given as {P00, P01, P10, P11}.
  void Run(const std::vector<std::array<Pixel, 4>>& blocks) {
    row0.clear();
    row1.clear();
    for (const auto& b : blocks) {
      row0.insert(row0.end(), b[0].begin(), b[0].end());
      row0.insert(row0.end(), b[1].begin(), b[1].end());
      row1.insert(row1.end(), b[2].begin(), b[2].end());
      row1.insert(row1.end(), b[3].begin(), b[3].end());
    }
    work->count = static_cast<int32_t>(blocks.size()) * 2;
    uint32_t bitMask[33];
    BuildBitMask(bitMask);
    ASSERT_EQ(ColourLevels(*work, 0, 0, 0, row0.data(), row1.data(), bitMask), HT_OK);
  }
  bool Detail(int32_t block) const { return (work->detailMask[block / 32] >> (block % 32)) & 1; }
  // Noise values of block b for the rng state the pass starts from.
  static uint32_t BlockNoise(const uint32_t rngStart[4], int32_t block) {
    uint32_t rng[4] = {rngStart[0], rngStart[1], rngStart[2], rngStart[3]};
    uint32_t s = RngNext(rng);
    while (s < 0x1000000u) s = (s + 0x0F0F0F0Fu) * 17u;
    for (int32_t i = 0; i < block; ++i) s = (s + 0x0F0F0F0Fu) * 17u;
    return s;
  }
  std::vector<uint8_t> row0, row1;
};

std::array<Pixel, 4> Same(Pixel p) { return {p, p, p, p}; }

TEST(ColourLevelsTest, FlatUpToTwentyFiveDetailFromTwentySix) {
  for (int32_t c = 0; c < 4; ++c) {
    for (int32_t which = 1; which < 4; ++which) {
      for (int32_t diff : {25, 26}) {
        ColourFixture f;
        Pixel base = {100, 100, 100, 100};
        auto block = Same(base);
        block[which][c] = static_cast<uint8_t>(100 + diff);
        f.Run({block});
        EXPECT_EQ(f.Detail(0), diff == 26) << "component " << c << " pixel " << which;
      }
    }
  }
}

TEST(ColourLevelsTest, DetailBlockKeepsFourLevelsFlatBlockOne) {
  ColourFixture f;
  f.Run({{Pixel{8, 0, 0, 0}, Pixel{40, 0, 0, 0}, Pixel{80, 0, 0, 0}, Pixel{120, 0, 0, 0}},
         Same({64, 1, 2, 3})});
  ASSERT_TRUE(f.Detail(0));
  ASSERT_FALSE(f.Detail(1));
  const uint32_t word = static_cast<uint32_t>(f.work->levels[5][0]);
  EXPECT_EQ(word >> 24, 9u);  // grid point 1 (odd): 8 + 1
  EXPECT_EQ((word >> 16) & 0xFF, 41u);
  EXPECT_EQ((word >> 8) & 0xFF, 80u);
  EXPECT_EQ(word & 0xFF, 121u);
  // Every slot of an eight-ink node gets its level; a flat block holds one level.
  for (int32_t k : {0, 1, 2, 3, 4, 5, 6, 7}) EXPECT_EQ(f.work->levels[k][1], 64) << k;
}

TEST(ColourLevelsTest, SmoothingThresholds) {
  struct Case {
    int32_t d0, d1, d2, d3;
    bool smoothed;
  } cases[] = {
      {8, 8, 20, 8, true},  {9, 0, 0, 0, false}, {0, 9, 0, 0, false},
      {0, 0, 21, 0, false}, {0, 0, 0, 9, false}, {-8, -8, -20, -8, true},
  };
  for (int32_t variant : {0, 1}) {
    for (const Case& c : cases) {
      ColourFixture f;
      f.work->lutVariant = variant;
      uint32_t rngStart[4];
      for (int32_t i = 0; i < 4; ++i) rngStart[i] = f.work->rng[i];
      const Pixel a = {104, 100, 100, 100};
      const Pixel b = {static_cast<uint8_t>(104 + c.d0), static_cast<uint8_t>(100 + c.d1),
                       static_cast<uint8_t>(100 + c.d2), static_cast<uint8_t>(100 + c.d3)};
      f.Run({Same(a), Same(b)});
      const int32_t la = ColourFixture::NodeValue(104);  // 105
      const int32_t lb = ColourFixture::NodeValue(b[0]);
      ASSERT_EQ(f.work->levels[0][0], la);
      const uint32_t s = ColourFixture::BlockNoise(rngStart, 1);
      const int32_t round = variant == 1 ? ((s >> 6) & 1) : ((s >> 1) & 1);
      const int32_t want = c.smoothed ? (la + lb + round) >> 1 : lb;
      EXPECT_EQ(f.work->levels[0][1], want) << "variant " << variant << " deltas " << c.d0 << " "
                                            << c.d1 << " " << c.d2 << " " << c.d3;
    }
  }
}

TEST(ColourLevelsTest, FirstFlatBlockAfterDetailIsNotSmoothed) {
  ColourFixture f;
  auto detail = Same({104, 100, 100, 100});
  detail[3][1] = 200;
  f.Run({Same({104, 100, 100, 100}), detail, Same({112, 100, 100, 100})});
  ASSERT_TRUE(f.Detail(1));
  EXPECT_EQ(f.work->levels[0][2], ColourFixture::NodeValue(112));
}

TEST(ColourLevelsTest, TwoNodeRoundingPerLane) {
  // Nodes at off1 and off2 differ: g = (gridCurve + off) >> 8 moves by one grid point at
  // off2 when gridCurve sits 128 below a point. Inks then average two neighbouring values.
  ColourFixture f;
  for (int32_t v = 0; v < 256; ++v) f.work->gridCurve[v] = 256 * 10 + 128;
  f.FillLut([](int32_t g0, int32_t, int32_t, int32_t, int32_t ink) {
    return g0 == 10 ? 200 + ink : 255 - ink;  // sums 455: odd in every lane
  });
  uint32_t rngStart[4];
  for (int32_t i = 0; i < 4; ++i) rngStart[i] = f.work->rng[i];
  f.work->lutVariant = 0;
  f.Run({Same({0, 0, 0, 0})});
  const uint32_t s = ColourFixture::BlockNoise(rngStart, 0);
  const int32_t off1 = static_cast<int32_t>(s >> 25), rbit = (s >> 1) & 1;
  // off1 < 128 keeps grid point 10; off2 = off1 + 128 reaches 11.
  for (int32_t ink = 0; ink < 8; ++ink) {
    const int32_t want = (200 + ink + 255 - ink + rbit) >> 1;
    EXPECT_EQ(f.work->levels[kInkSlot[ink]][0], want) << "ink " << ink << " off1 " << off1;
  }
}

TEST(ColourLevelsTest, OddCountReadsOnePixelOfTheLastBlock) {
  ColourFixture f;
  // Five pixels, exactly sized: the third block reads pixel 4 of each row only.
  std::vector<uint8_t> r0(20, 104), r1(20, 104);
  r0[16] = 8;
  r1[16] = 8;
  f.work->count = 5;
  uint32_t bitMask[33];
  BuildBitMask(bitMask);
  ASSERT_EQ(ColourLevels(*f.work, 0, 0, 0, r0.data(), r1.data(), bitMask), HT_OK);
  EXPECT_FALSE(f.Detail(2));
  EXPECT_EQ(f.work->levels[0][2], ColourFixture::NodeValue(8));
}

TEST(SeparatedLevelsTest, SlotsTheInputKindDoesNotCarryPrintNothing) {
  // Five inks per pixel (kind 12) or eight (kind 9) into a job with more channels:
  // the remaining slots get level 0 instead of what their rows held before.
  struct Case {
    int32_t kind, channels, firstEmpty;
  } cases[] = {{12, 8, 5}, {12, 9, 5}, {9, 9, 8}};
  for (const Case& c : cases) {
    KernelFixture f(32, 8, 8, 0, false);
    V1Work& w = *f.work;
    std::vector<uint8_t> r0(4 * 9, 77), r1(4 * 9, 77);
    f.src[0] = r0.data();
    f.src[1] = r1.data();
    w.rows = 2;
    w.inputKind = c.kind;
    w.channelCount = c.channels;
    w.startX = 0;
    w.count = 4;
    ASSERT_EQ(SeparatedLevels(w), HT_OK);
    for (int32_t slot = 0; slot < c.channels; ++slot) {
      for (int32_t b = 0; b < 2; ++b) {
        EXPECT_EQ(w.levels[slot][b], slot < c.firstEmpty ? 0x4D4D4D4D : 0)
            << "kind " << c.kind << " slot " << slot;
      }
    }
  }
}

TEST(SeparatedLevelsTest, RegroupsAndRefusesOddSpans) {
  KernelFixture f(32, 8, 8, 0, false);
  V1Work& w = *f.work;
  std::vector<uint8_t> r0(4 * 9), r1(4 * 9);
  for (size_t i = 0; i < r0.size(); ++i) {
    r0[i] = static_cast<uint8_t>(i);
    r1[i] = static_cast<uint8_t>(100 + i);
  }
  f.src[0] = r0.data();
  f.src[1] = r1.data();
  w.rows = 2;
  struct Refused {
    int32_t startX, count;
  } refused[] = {{2, 4}, {0, 7}, {1, 2}};
  w.inputKind = 13;
  for (const Refused& r : refused) {
    w.startX = r.startX;
    w.count = r.count;
    EXPECT_EQ(SeparatedLevels(w), HT_ERR_MODE) << r.startX << " " << r.count;
    EXPECT_EQ(w.detailMask[0], 0xDEADBEEFu);
    EXPECT_EQ(static_cast<uint32_t>(w.levels[0][0]), 0xDEADBEEFu);
  }
  w.startX = 0;
  w.count = 4;
  ASSERT_EQ(SeparatedLevels(w), HT_OK);
  EXPECT_EQ(w.detailMask[0] & 3u, 3u);
  // Kind 13: position 1 goes to slot 4; block 1 starts at pixel 2 (byte 18).
  EXPECT_EQ(static_cast<uint32_t>(w.levels[4][1]), (19u << 24) | (28u << 16) | (119u << 8) | 128u);
  w.inputKind = 12;  // five inks, position i to slot i
  ASSERT_EQ(SeparatedLevels(w), HT_OK);
  EXPECT_EQ(static_cast<uint32_t>(w.levels[1][0]), (1u << 24) | (6u << 16) | (101u << 8) | 106u);
  w.inputKind = 9;  // eight inks: position 2 to slot 1
  w.magnify = 1;    // one input pixel per output pair, advancing one pixel
  ASSERT_EQ(SeparatedLevels(w), HT_OK);
  EXPECT_EQ(static_cast<uint32_t>(w.levels[1][1]), (10u << 24) | (10u << 16) | (110u << 8) | 110u);
}

}  // namespace
}  // namespace dotgen
