// Designed content of the built data module, read back from its bytes: the colour
// model's directions and ink limit, smooth dot tables whose ink amount rises evenly,
// and ink responses under which tone bytes of 128 change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "datamodule/module_file.h"
#include "print_modes.h"
#include "printed_colour.h"

namespace dotgen::test {
namespace {

// ---- Colour conversion ----

constexpr int32_t kGrid = 17;
constexpr size_t kTable = 259;
// Relative strength of the light inks (as the model in the generator defines them):
// light cyan and light magenta 0.30 of their dark inks, grey 0.35 and light grey
// 0.12 of black.
constexpr double kLightCyan = 0.30, kLightMagenta = 0.30, kGrey = 0.35, kLightGrey = 0.12;
// Two rounded bytes per family: half a byte each, a little more with the light ink.
constexpr double kRounding = 1.4 / 255;

struct Clut {
  std::vector<uint8_t> block;
  const uint8_t* Node(int32_t c, int32_t m, int32_t y, int32_t k) const {
    return &block[kTable + static_cast<size_t>(((c * kGrid + m) * kGrid + y) * kGrid + k) * 8];
  }
  // Strength of the cyan, magenta, yellow and black families at a node, 0..1.
  void Strengths(int32_t c, int32_t m, int32_t y, int32_t k, double out[4]) const {
    const uint8_t* n = Node(c, m, y, k);
    out[0] = (n[0] + kLightCyan * n[1]) / 255;
    out[1] = (n[2] + kLightMagenta * n[3]) / 255;
    out[2] = n[4] / 255.0;
    out[3] = (n[5] + kGrey * n[6] + kLightGrey * n[7]) / 255;
  }
  // Total ink limit from "inkd" (code 20, in 1/255 of a full dot).
  uint32_t TotalLimit() const {
    const uint32_t count = block[93];
    for (uint32_t i = 0; i < count; ++i) {
      if (block[94 + i] == 20) return U16At(block, 94 + count + 2 * i);
    }
    return 0;
  }
};

std::vector<Clut> LoadCluts() {
  std::vector<Clut> cluts;
  for (int32_t index : {11, 12, 14, 15, 17, 19, 21}) cluts.push_back({ModuleTable(index)});
  return cluts;
}

TEST(ModuleColour, WhiteStaysWhiteAndTheLimitHolds) {
  for (const Clut& t : LoadCluts()) {
    ASSERT_EQ(t.block.size(), 668428u);
    const uint32_t limit = t.TotalLimit();
    EXPECT_GE(limit, 255u * 2);  // at least two full inks
    const uint8_t* white = t.Node(0, 0, 0, 0);
    EXPECT_TRUE(std::all_of(white, white + 8, [](uint8_t b) { return b == 0; }));
    uint32_t heaviest = 0;
    for (size_t n = 0; n < 83521; ++n) {
      const uint8_t* node = &t.block[kTable + 8 * n];
      uint32_t sum = 0;
      for (int32_t p = 0; p < 8; ++p) sum += node[p];
      heaviest = std::max(heaviest, sum);
    }
    EXPECT_LE(heaviest, limit + 4) << "eight rounded bytes over the limit";
    EXPECT_GT(heaviest, limit * 3 / 4) << "the limit should bind on dark colours";
  }
}

TEST(ModuleColour, FamiliesMoveOnlyWithTheirOwnInput) {
  // Along every grid line, a family's strength rises with its own input and does
  // not rise with any other (the ink limit may take some away).
  for (const Clut& t : LoadCluts()) {
    int32_t bad = 0;
    int32_t at[4];
    for (at[0] = 0; at[0] < kGrid; ++at[0]) {
      for (at[1] = 0; at[1] < kGrid; ++at[1]) {
        for (at[2] = 0; at[2] < kGrid; ++at[2]) {
          for (at[3] = 0; at[3] < kGrid; ++at[3]) {
            double here[4];
            t.Strengths(at[0], at[1], at[2], at[3], here);
            for (int32_t axis = 0; axis < 4; ++axis) {
              if (at[axis] + 1 == kGrid) continue;
              int32_t next[4] = {at[0], at[1], at[2], at[3]};
              ++next[axis];
              double there[4];
              t.Strengths(next[0], next[1], next[2], next[3], there);
              for (int32_t f = 0; f < 4; ++f) {
                const double rise = there[f] - here[f];
                if (f == axis ? rise < -kRounding : rise > kRounding) ++bad;
              }
            }
          }
        }
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST(ModuleColour, LightInksLeadAndFadeOut) {
  // Cyan, magenta and black axes alone: the first step prints only the lightest ink,
  // full input prints mostly the dark ink.
  struct Axis {
    int32_t input, dark, lightest;
  };
  for (const Clut& t : LoadCluts()) {
    for (const Axis& a : {Axis{0, 0, 1}, Axis{1, 2, 3}, Axis{3, 5, 7}}) {
      int32_t first[4] = {0, 0, 0, 0}, full[4] = {0, 0, 0, 0};
      first[a.input] = 1;
      full[a.input] = kGrid - 1;
      const uint8_t* low = t.Node(first[0], first[1], first[2], first[3]);
      const uint8_t* high = t.Node(full[0], full[1], full[2], full[3]);
      EXPECT_GT(low[a.lightest], 0) << "input " << a.input;
      EXPECT_EQ(low[a.dark], 0) << "input " << a.input;
      EXPECT_GT(high[a.dark], 4 * high[a.lightest]) << "input " << a.input;
    }
  }
}

TEST(ModuleColour, GreyAxisPrintsNeutral) {
  // The stored nodes on C = M = Y print neutral grey under the ink model through
  // the medium's dot table, with no black ink in them.
  const std::vector<Clut> cluts = LoadCluts();
  ASSERT_EQ(cluts.size(), datamodule::Medias().size());
  for (size_t i = 0; i < cluts.size(); ++i) {
    const datamodule::Media& media = datamodule::Medias()[i];
    ASSERT_EQ(media.cmmId, std::vector<int32_t>({11, 12, 14, 15, 17, 19, 21})[i]);
    const datamodule::PrintedColour printed(media);
    for (int32_t g = 0; g < kGrid; ++g) {
      const uint8_t* node = cluts[i].Node(g, g, g, 0);
      double inks[datamodule::kClutPlanes];
      for (int p = 0; p < datamodule::kClutPlanes; ++p) inks[p] = node[p] / 255.0;
      const inkmodel::Lab lab = printed.Relative(inks);
      EXPECT_LE(std::fabs(lab.a), 1.5) << media.name << " grid point " << g;
      EXPECT_LE(std::fabs(lab.b), 1.5) << media.name << " grid point " << g;
      EXPECT_EQ(node[5], 0) << "composite grey without black";
    }
  }
}

// ---- Dot tables ----

struct DotBlock {
  uint32_t sizes[3];               // size values, 0.1 pl
  std::vector<uint32_t> share[3];  // 512 values per dot size
};

std::vector<DotBlock> Blocks(const std::vector<uint8_t>& t) {
  std::vector<DotBlock> blocks;
  const uint32_t n = U16At(t, 32);
  for (uint32_t b = 0; b < n; ++b) {
    const size_t at = 176 + 3168 * static_cast<size_t>(b);
    DotBlock d;
    for (size_t s = 0; s < 3; ++s) {
      d.sizes[s] = U16At(t, at + 32 + 4 * s);
      for (size_t j = 0; j < 512; ++j) d.share[s].push_back(U16At(t, at + 96 + 1024 * s + 2 * j));
    }
    blocks.push_back(d);
  }
  return blocks;
}

TEST(ModuleDots, SmoothMonotoneAndEvenInInk) {
  for (int32_t index = 211; index <= 226; ++index) {
    SCOPED_TRACE("dot table " + std::to_string(index));
    const std::vector<uint8_t> t = ModuleTable(index);
    ASSERT_GT(t.size(), 176u);
    for (const DotBlock& d : Blocks(t)) {
      uint32_t lastAny = 0, lastMedium = 0, lastLarge = 0;
      double worstStep = 0;
      for (size_t j = 0; j < 512; ++j) {
        // Cumulative coverages never fall: dots only grow as the level rises.
        const uint32_t large = d.share[2][j];
        const uint32_t medium = large + d.share[1][j];
        const uint32_t any = medium + d.share[0][j];
        EXPECT_LE(any, 4080u);
        EXPECT_GE(any, lastAny);
        EXPECT_GE(medium, lastMedium);
        EXPECT_GE(large, lastLarge);
        lastAny = any, lastMedium = medium, lastLarge = large;
        // Printed ink against the straight line to a full large dot.
        const double ink =
            (d.sizes[0] * d.share[0][j] + d.sizes[1] * d.share[1][j] + d.sizes[2] * d.share[2][j]) /
            4080.0;
        const double straight = d.sizes[2] * std::min<size_t>(j, 510) / 510.0;
        EXPECT_NEAR(ink, straight, 0.005 * d.sizes[2]) << "entry " << j;
        if (j > 0) {
          // No jumps: a half level moves no dot share by more than 2 % of the pixels.
          for (size_t s = 0; s < 3; ++s) {
            worstStep = std::max(worstStep, std::fabs(double(d.share[s][j]) - d.share[s][j - 1]));
          }
        }
      }
      EXPECT_LE(worstStep, 0.02 * 4080);
      EXPECT_EQ(d.share[0][0] + d.share[1][0] + d.share[2][0], 0u);
      EXPECT_EQ(d.share[2][510], 4080u);
      EXPECT_EQ(d.share[2][511], 4080u);
    }
  }
}

// ---- Ink responses and tone map ----

// The classic tone path's weight for an averaged tone on a form-1 line: 65536 is
// "no change".
int64_t ClassicWeight(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t avg) {
  const int64_t w0 = (y0 + 128) * 256, w1 = (y1 + 128) * 256;
  return std::clamp<int64_t>(w0 + (w1 - w0) * (avg - x0) / (x1 - x0), 32768, 98048);
}
// Engine V2's correction for a tone on the same line: 128 is "no change".
int64_t V2Correction(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t t) {
  return std::clamp<int64_t>(((t - x0) * (y1 - y0) + (x1 - x0) * y0) / (x1 - x0), 0, 255);
}

TEST(ModuleToneResponse, NominalTonesChangeNothing) {
  for (int32_t index = 911; index <= 926; ++index) {
    SCOPED_TRACE("ink response " + std::to_string(index));
    const std::vector<uint8_t> b = ModuleTable(index);
    ASSERT_GE(b.size(), 32u);
    const uint32_t sizes = b[19];
    for (size_t i = 0; i < b[18]; ++i) {
      for (size_t a = 0; a < sizes; ++a) {
        const size_t at = U16At(b, 32 + i * (2 + 2 * sizes) + 2 + 2 * a);
        const int64_t x0 = U16At(b, at), y0 = U16At(b, at + 2), x1 = U16At(b, at + 4),
                      y1 = U16At(b, at + 6);
        EXPECT_EQ(ClassicWeight(x0, y0, x1, y1, 128), 65536);
        EXPECT_EQ(V2Correction(x0, y0, x1, y1, 128), 128);
        // Larger measured drops ask for more weight, smaller for less.
        EXPECT_GT(ClassicWeight(x0, y0, x1, y1, 200), 65536);
        EXPECT_LT(ClassicWeight(x0, y0, x1, y1, 60), 65536);
      }
    }
  }
}

TEST(ModuleToneResponse, DotAmountsRiseEveryLevel) {
  // With the weights of nominal tones equal to the unweighted ones, the tone curve
  // solver maps every level to itself when the weighted dot amount (size values in
  // whole units, as the table set takes them) rises by at least 1 per level.
  for (int32_t index = 211; index <= 226; ++index) {
    SCOPED_TRACE("dot table " + std::to_string(index));
    const std::vector<uint8_t> t = ModuleTable(index);
    ASSERT_GT(t.size(), 176u);
    const bool oneBit = index == 219 || index == 220;
    for (const DotBlock& d : Blocks(t)) {
      int64_t last = -1;
      for (size_t v = 0; v < 256; ++v) {
        int64_t amount = 0;
        // One bit keeps the large dot alone.
        for (size_t s = oneBit ? 2 : 0; s < 3; ++s) {
          amount += ((65536 * int64_t{d.share[s][2 * v]}) >> 8) * (d.sizes[s] / 10);
        }
        EXPECT_GT(amount, last) << "level " << v;
        last = amount;
      }
    }
  }
}

TEST(ModuleToneResponse, TonesMapOntoResponseInks) {
  // Layouts 15 and 20: every ink of the layout has its tone bytes (below the 60 of
  // three groups of 20) and a response line for each of its dot sizes.
  const std::vector<uint8_t> map = ModuleTable(991);
  ASSERT_EQ(map.size(), 408u);
  const std::vector<std::vector<uint8_t>> layoutInks = {{0, 1, 2, 3, 4, 5, 14, 15},
                                                        {0, 1, 2, 3, 4, 5, 14, 15, 16}};
  const uint8_t layouts[2] = {15, 20};
  const std::vector<uint8_t> response3 = ModuleTable(911), response1 = ModuleTable(925);
  for (size_t l = 0; l < 2; ++l) {
    for (uint8_t bits : {1, 2}) {
      size_t at = U32At(map, 24);
      size_t part = 0;
      for (uint8_t n = map[at++]; n > 0; --n, at += 8) {
        if (map[at] == layouts[l] && map[at + 1] == bits) part = U32At(map, at + 4);
      }
      ASSERT_NE(part, 0u) << int{layouts[l]} << "/" << int{bits};
      const size_t sizes = bits == 2 ? 3 : 1;
      ASSERT_EQ(map[part], layoutInks[l].size() * sizes);
      ASSERT_EQ(map[part + 1], 1);
      for (size_t i = 0; i < map[part]; ++i) EXPECT_LT(map[part + 2 + i], 60);
      const std::vector<uint8_t>& response = bits == 2 ? response3 : response1;
      EXPECT_EQ(response[19], sizes);
      for (uint8_t ink : layoutInks[l]) {
        bool found = false;
        for (size_t i = 0; i < response[18]; ++i) {
          found = found || U16At(response, 32 + i * (2 + 2 * sizes)) == ink;
        }
        EXPECT_TRUE(found) << "ink " << int{ink};
      }
    }
  }
}

}  // namespace
}  // namespace dotgen::test
