// Error diffusion blocks of the two one-bit band families (1-A and 1-B): the noise
// sequence, the weights (with exact division every band hands on the error it took in
// minus a dot's worth per dot), the band edges, the empty-run counter and facts of flat
// rows from a page's start.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <set>
#include <vector>

#include "engine_v2/diffusion_blocks.h"
#include "engine_v2/ed_table.h"
#include "kernels/noise.h"

namespace dotgen {
namespace {

template <typename Num>
using BlockFn = uint32_t (*)(DiffusionState<Num>&, Num*, const int32_t*, const int32_t*,
                             const OneBitStage&, int32_t);

struct Band {
  int32_t lo, hi;
};

// A band family: its block in both number types, counter start, the aspect code whose
// table it reads, its bands (the empty block, each band and sub-band, the full block) and
// the highest sum of its one-dot bands.
struct Family {
  const char* name;
  BlockFn<int32_t> block;
  BlockFn<double> exact;
  int32_t counter;
  int32_t aspectCode;
  std::vector<Band> bands;
  int32_t oneDotLimit;
};

const Family kFamilies[] = {
    {"1-A", DiffuseBlockA<int32_t, OneBitStage>, DiffuseBlockA<double, OneBitStage>, 5, 0,
     {{0, 0}, {1, 0x40}, {0x41, 0x80}, {0x81, 0x180}, {0x181, 0x240}, {0x241, 0x300},
      {0x301, 0x600}, {0x601, 0xD40}, {0xD41, 0x3FBF}, {0x3FC0, 0x3FC0}},
     0x300},
    {"1-B", DiffuseBlockB<int32_t, OneBitStage>, DiffuseBlockB<double, OneBitStage>, 7, 1,
     {{0, 0}, {1, 0x40}, {0x41, 0x80}, {0x81, 0x140}, {0x141, 0x23F}, {0x240, 0x340},
      {0x341, 0xA00}, {0xA01, 0xC00}, {0xC01, 0x3FBF}, {0x3FC0, 0x3FC0}},
     0x23F},
};


// Error row with room on both sides of the blocks.
template <typename Num>
struct ErrorRow {
  static constexpr int32_t kPad = 32;
  std::vector<Num> cells;
  explicit ErrorRow(int32_t width) : cells(width + 2 * kPad, 0) {}
  Num* At(int32_t x) { return cells.data() + kPad + x; }
};

// Levels of a flat row: every block gets `level` at all four pixels.
std::vector<uint32_t> FlatRowNibbles(const Family& f, int32_t level, int32_t blocks,
                                     uint32_t seed, const int32_t* edTable) {
  ErrorRow<int32_t> row(2 * blocks);
  DiffusionState<int32_t> st;
  st.noise.s = seed;
  st.emptyRun = f.counter;
  const int32_t p[4] = {level, level, level, level};
  std::vector<uint32_t> nibbles;
  for (int32_t b = 0; b < blocks; ++b)
    nibbles.push_back(f.block(st, row.At(2 * b), p, edTable, OneBitStage{}, f.counter));
  return nibbles;
}

TEST(DiffusionNoise, FirstDrawsOfAPageAndTheNibbleSequence) {
  uint32_t rng[4];
  RngReset(rng);
  const uint32_t first = RngNext(rng);
  EXPECT_EQ(first, 0x234A0147u);
  EXPECT_EQ(RngNext(rng), 0x8799B659u);  // what the second diffused channel of a call draws

  DiffusionNoise nz;
  nz.s = first;
  nz.Step();
  EXPECT_EQ(nz.N, 0x57EAu);
  EXPECT_EQ(nz.N & 3, 2u);
  EXPECT_EQ(nz.amp, 512);
  for (const uint32_t expected : {0x57Eu, 0x57u, 0x5u}) {
    nz.Step();
    EXPECT_EQ(nz.N, expected);
  }
  const uint32_t refill = (nz.s + 0x0F0F0F0Fu) * 17u;
  nz.Step();
  EXPECT_EQ(nz.s, refill);
  EXPECT_EQ(nz.N, refill >> 16);
}

// Mass of the error field around a block: the row without the two columns the block
// treats as consumed, plus the carries.
double Mass(const DiffusionState<double>& st, const std::vector<double>& cells, size_t skip) {
  double m = st.A + st.B + st.C + st.D + st.F;
  for (size_t k = 0; k < cells.size(); ++k)
    if (k != skip && k != skip + 1) m += cells[k];
  return m;
}

TEST(DiffusionWeights, EveryBandHandsOnItsErrorLessTheDots) {
  std::mt19937 rng(18);
  auto in = [&](int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
  };
  for (const Family& f : kFamilies) {
    int32_t edTable[kEdTableEntries];
    ASSERT_TRUE(BuildEdTable(f.aspectCode, 1, edTable));
    for (const Band& band : f.bands) {
      for (uint32_t q = 0; q < 4; ++q) {
        int32_t dotted = 0, empty = 0;
        for (int32_t run = 0; run < 200; ++run) {
          SCOPED_TRACE(testing::Message() << f.name << " band " << band.lo << ".." << band.hi
                                          << " q " << q << " run " << run);
          const int32_t T = in(band.lo, band.hi);
          int32_t p[4], left = T;
          for (int32_t i = 0; i < 3; ++i) {
            p[i] = in(std::max(0, left - kFullLevel * (3 - i)), std::min(kFullLevel, left));
            left -= p[i];
          }
          p[3] = left;
          ErrorRow<double> row(8);
          for (double& c : row.cells) c = in(-3000, 3000);
          DiffusionState<double> st;
          st.A = in(-3000, 3000);
          st.B = in(-3000, 3000);
          st.C = in(-3000, 3000);
          st.D = in(-3000, 3000);
          st.F = in(-3000, 3000);
          st.H = static_cast<uint32_t>(rng());
          st.emptyRun = in(1, f.counter);  // an empty block here is not yet a clearing one
          st.noise.N = ((static_cast<uint32_t>(rng()) & 0xFFFCu) | q | 0x10000u) << 4;
          constexpr int32_t x = 4;
          const size_t at = static_cast<size_t>(ErrorRow<double>::kPad + x);
          const double before = Mass(st, row.cells, at - 2);
          const uint32_t g = f.exact(st, row.At(x), p, edTable, OneBitStage{}, f.counter);
          ASSERT_EQ(st.noise.N & 3, q);
          const double after = Mass(st, row.cells, at);
          EXPECT_EQ(after - before, T - kFullLevel * std::popcount(g));
          (g != 0 ? dotted : empty) += 1;
        }
        // Random carries reach both outcomes wherever the band allows both.
        if (band.lo > 0 && band.hi < kFullBlock) {
          EXPECT_GT(dotted, 0) << f.name << " band " << band.lo;
          EXPECT_GT(empty, 0) << f.name << " band " << band.lo;
        }
      }
    }
  }
}

// With a large incoming error every band places a dot; each band spreads its error to its
// own set of columns outside the block's four.
TEST(DiffusionBands, EdgesSpreadToTheirBandsColumns) {
  struct EdgeCase {
    int32_t family;  // index into kFamilies
    int32_t T;
    uint32_t q;
    std::set<int32_t> columns;
  };
  const EdgeCase cases[] = {
      {0, 0x40, 1, {-9, -7, -5, -3, 4, 6, 8, 10}},
      {0, 0x41, 1, {-7, -5, -3, 4, 6, 8}},
      {0, 0x41, 0, {-9, -7, -5, -3, 4, 6, 8, 10}},
      {0, 0x80, 1, {-7, -5, -3, 4, 6, 8}},
      {0, 0x81, 1, {-5, -3, 4, 6}},
      {0, 0x81, 0, {-7, -5, -3, 4, 6, 8}},
      {0, 0x180, 1, {-5, -3, 4, 6}},
      {0, 0x181, 1, {-3, 4, 6}},
      {0, 0x240, 1, {-3, 4, 6}},
      {0, 0x241, 1, {-3, 4}},
      {0, 0x241, 0, {-3, 4, 6}},
      {0, 0x300, 1, {-3, 4}},
      {0, 0x301, 1, {3}},
      {0, 0x600, 1, {3}},
      {0, 0x601, 1, {}},
      {1, 0x40, 1, {-11, -9, -7, -5, -3, 4, 6, 8, 10, 12, 14, 16}},
      {1, 0x41, 1, {-11, -9, -7, -5, -3, 4, 6, 8, 10, 12}},
      {1, 0x41, 0, {-11, -9, -7, -5, -3, 4, 6, 8, 10, 12, 14, 16}},
      {1, 0x140, 1, {-7, -5, -3, 4, 6, 8}},
      {1, 0x140, 0, {-11, -9, -7, -5, -3, 4, 6, 8, 10, 12}},
      {1, 0x141, 1, {-5, -3, 4}},
      {1, 0x23F, 1, {-5, -3, 4}},
      {1, 0x23F, 0, {-7, -5, -3, 4, 6, 8}},
      {1, 0x240, 1, {-4, 3}},
      {1, 0x340, 1, {-4, 3}},
      {1, 0x341, 1, {3}},
      {1, 0xA00, 1, {3}},
      {1, 0xA01, 1, {}},
  };
  for (const EdgeCase& c : cases) {
    const Family& f = kFamilies[c.family];
    SCOPED_TRACE(testing::Message() << f.name << " T " << c.T << " q " << c.q);
    int32_t edTable[kEdTableEntries];
    ASSERT_TRUE(BuildEdTable(f.aspectCode, 1, edTable));
    ErrorRow<int32_t> row(8);
    DiffusionState<int32_t> st;
    st.D = 20000;
    st.noise.N = (0x100u | c.q) << 4;
    const int32_t p[4] = {c.T - 3 * (c.T / 4), c.T / 4, c.T / 4, c.T / 4};
    constexpr int32_t x = 4;
    const uint32_t g = f.block(st, row.At(x), p, edTable, OneBitStage{}, f.counter);
    if (c.T <= f.oneDotLimit) {
      EXPECT_EQ(g, 1u << c.q);
    } else {
      EXPECT_NE(g, 0u);
    }
    std::set<int32_t> touched;
    for (int32_t k = -ErrorRow<int32_t>::kPad; k < 8 + ErrorRow<int32_t>::kPad; ++k)
      if ((k < x - 2 || k > x + 1) && *row.At(k) != 0) touched.insert(k - x);
    EXPECT_EQ(touched, c.columns);
  }
}

TEST(DiffusionEmptyRun, CarriesClearFromTheBlockAfterTheCounterRunsOut) {
  for (const Family& f : kFamilies) {
    int32_t edTable[kEdTableEntries];
    ASSERT_TRUE(BuildEdTable(f.aspectCode, 1, edTable));
    // From the routine's start, and after a non-empty block (which restores the counter).
    for (const int32_t lead : {0, 1}) {
      SCOPED_TRACE(testing::Message() << f.name << (lead ? " after a non-empty block" : " from the start"));
      ErrorRow<int32_t> row(60);
      for (int32_t& c : row.cells) c = 64;
      DiffusionState<int32_t> st;
      st.A = st.B = st.C = st.D = st.F = 100;
      st.emptyRun = lead ? 0 : f.counter;
      int32_t x = 0;
      if (lead) {
        const int32_t p[4] = {0x400, 0x400, 0x400, 0x400};
        f.block(st, row.At(x), p, edTable, OneBitStage{}, f.counter);
        x += 2;
      }
      const int32_t zero[4] = {};
      for (int32_t n = 1; n <= f.counter + 3; ++n, x += 2) {
        SCOPED_TRACE(testing::Message() << "empty block " << n);
        EXPECT_EQ(f.block(st, row.At(x), zero, edTable, OneBitStage{}, f.counter), 0u);
        const bool cleared = st.A == 0 && st.C == 0 && st.F == 0 && *row.At(x - 2) == 0 &&
                             *row.At(x - 1) == 0;
        EXPECT_EQ(cleared, n > f.counter);
      }
    }
  }
}

TEST(DiffusionFlatRows, FirstRowPairOfAPage) {
  uint32_t rng[4];
  RngReset(rng);
  const uint32_t seed = RngNext(rng);
  constexpr int32_t kBlocks = 1440 / 2;
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    int32_t edTable[kEdTableEntries];
    ASSERT_TRUE(BuildEdTable(f.aspectCode, 1, edTable));
    for (int32_t level = 1; level <= 143; ++level) {
      const std::vector<uint32_t> g = FlatRowNibbles(f, level, kBlocks, seed, edTable);
      ASSERT_EQ(std::count(g.begin(), g.end(), 0u), kBlocks) << "level " << level;
    }
    const std::vector<uint32_t> full = FlatRowNibbles(f, 4080, kBlocks, seed, edTable);
    EXPECT_EQ(std::count(full.begin(), full.end(), 0xFu), kBlocks);
  }
  // Near full scale at aspect code 0 every pixel is still a dot.
  int32_t edTable[kEdTableEntries];
  ASSERT_TRUE(BuildEdTable(0, 1, edTable));
  const std::vector<uint32_t> g = FlatRowNibbles(kFamilies[0], 4000, kBlocks, seed, edTable);
  EXPECT_EQ(std::count(g.begin(), g.end(), 0xFu), kBlocks);
}

// Two-size stage: pixels the screen pre-stage dotted count in the sparse bands' test (one
// dot's worth off the sum) and as dots without a test in the per-pixel bands.
TEST(DiffusionTwoSize, PresetPixelsCountAsDots) {
  int32_t edTable[kEdTableEntries];
  ASSERT_TRUE(BuildEdTable(0, 1, edTable));
  struct PresetCase {
    int32_t T;
    uint32_t preset;
    int32_t incoming;  // D and F
    uint32_t q;
    uint32_t g;
  };
  const PresetCase cases[] = {
      {0x100, 0b0000, 500, 1, 0b0010},    // the sum alone places a dot
      {0x100, 0b0100, 500, 1, 0b0100},    // less a dot's worth it does not
      {0x100, 0b1000, 20000, 1, 0b1010},  // a dot beside the preset one
      {0x100, 0b0010, 20000, 1, 0b0010},  // the placed dot is already there
      {0x280, 0b0001, 20000, 2, 0b0101},
      {0x400, 0b0000, -50000, 1, 0b0000},
      {0x400, 0b0101, -50000, 1, 0b0101},
      {0x800, 0b1010, -50000, 1, 0b1010},
      {0x2000, 0b1111, -50000, 1, 0b1111},
  };
  for (const PresetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "T " << c.T << " preset " << c.preset);
    ErrorRow<int32_t> row(8);
    DiffusionState<int32_t> st;
    st.D = st.F = c.incoming;
    st.noise.N = (0x100u | c.q) << 4;
    const int32_t p[4] = {c.T - 3 * (c.T / 4), c.T / 4, c.T / 4, c.T / 4};
    EXPECT_EQ(DiffuseBlockA(st, row.At(4), p, edTable, TwoSizeStage{c.preset}, 5), c.g);
  }
}

}  // namespace
}  // namespace dotgen
