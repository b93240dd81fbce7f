// Block C of the two-bit diffusion (aspect code 2): the weights each band hands on, the
// band limits and the empty-run counter of 12.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "engine_v2/diffusion_blocks.h"
#include "engine_v2/ed_table.h"

namespace dotgen {
namespace {

constexpr int32_t kCounterC = 12;
constexpr int32_t kPad = 32;  // error-row columns on each side of a block

// An error row and one state, with the block at column kX.
template <typename Num>
struct BlockBench {
  static constexpr int32_t kX = 4;
  std::vector<Num> cells = std::vector<Num>(2 * kPad + 8, 0);
  DiffusionState<Num> st;
  Num* R() { return cells.data() + kPad + kX; }

  // Sum of the carries and of the row outside the two columns a block reads (before the
  // block, x and x+1) or writes over (after it, x-2 and x-1).
  Num Mass(bool before) {
    Num m = st.A + st.B + st.C + st.D + st.F;
    const int32_t skip = kPad + kX + (before ? -2 : 0);
    for (int32_t k = 0; k < static_cast<int32_t>(cells.size()); ++k)
      if (k != skip && k != skip + 1) m += cells[k];
    return m;
  }
};

// Four levels that add up to T, each at most full scale.
void SpreadLevels(int32_t T, std::mt19937& rng, int32_t u[4]) {
  int32_t left = T;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t lo = std::max(0, left - kFullLevel * (3 - i)), hi = std::min(kFullLevel, left);
    u[i] = lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    left -= u[i];
  }
  u[3] = left;
}

TEST(DiffusionBlockC, EveryBandHandsOnItsErrorLessTheDots) {
  int32_t edTable[kEdTableEntries];
  ASSERT_TRUE(BuildEdTable(2, 2, edTable));
  struct Band {
    int32_t lo, hi;
    bool dropsOne64th;  // the written weights of this sub-band add up to 63/64
  };
  const Band bands[] = {{0, 0, false},           {1, 0x40, false},        {0x41, 0x80, false},
                        {0x81, 0xC0, false},     {0xC1, 0x100, false},    {0x101, 0x140, false},
                        {0x141, 0x1C0, false},   {0x1C1, 0x280, true},    {0x281, 0x5C0, false},
                        {0x5C1, 0x700, false},   {0x701, 0xB40, false},   {0xB41, 0x1540, false},
                        {0x1541, 0x2D00, false}, {0x2D01, 0x3FBF, false}, {0x3FC0, 0x3FC0, false}};
  std::mt19937 rng(1812);
  auto in = [&](int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
  };
  for (const Band& band : bands) {
    for (uint32_t q = 0; q < 4; ++q) {
      uint32_t dotCounts = 0;  // bit n: a run with n dots
      for (int32_t run = 0; run < 200; ++run) {
        SCOPED_TRACE(testing::Message() << "band " << band.lo << ".." << band.hi << " q " << q
                                        << " run " << run);
        const int32_t T = in(band.lo, band.hi);
        int32_t u[4];
        SpreadLevels(T, rng, u);
        BlockBench<double> b;
        for (double& c : b.cells) c = in(-3000, 3000);
        b.st.A = in(-3000, 3000);
        b.st.B = in(-3000, 3000);
        b.st.C = in(-3000, 3000);
        b.st.D = in(-3000, 3000);
        b.st.F = in(-3000, 3000);
        b.st.H = static_cast<uint32_t>(rng());
        b.st.emptyRun = in(1, kCounterC);
        b.st.noise.N = ((static_cast<uint32_t>(rng()) & 0xFFFCu) | q | 0x10000u) << 4;
        const double S = b.R()[0] + b.R()[1] + b.st.D + b.st.F + T;
        const double before = b.Mass(true);
        const uint32_t g = DiffuseBlockC(b.st, b.R(), u, edTable, OneBitStage{}, kCounterC);
        ASSERT_EQ(b.st.noise.N & 3, q);
        const int32_t dots = std::popcount(g);
        double expected = T - kFullLevel * dots;
        if (band.dropsOne64th && dots == 1) expected -= (S - kFullLevel) / 64;
        EXPECT_EQ(b.Mass(false) - before, expected);
        if (band.lo <= 0x280 && band.lo > 0 && dots == 1) {
          EXPECT_EQ(g, 1u << q);
        }
        dotCounts |= 1u << dots;
      }
      // Random carries reach more than one outcome wherever the band allows it.
      if (band.lo > 0 && band.hi < kFullBlock) {
        EXPECT_GT(std::popcount(dotCounts), 1) << "band " << band.lo;
      }
    }
  }
}

// Largest difference between two runs' carries and rows.
double Distance(const BlockBench<double>& a, const BlockBench<double>& b) {
  double d = std::max({std::abs(a.st.A - b.st.A), std::abs(a.st.B - b.st.B),
                       std::abs(a.st.C - b.st.C), std::abs(a.st.D - b.st.D),
                       std::abs(a.st.F - b.st.F)});
  for (size_t k = 0; k < a.cells.size(); ++k) d = std::max(d, std::abs(a.cells[k] - b.cells[k]));
  return d;
}

// A block at sum T with every incoming error at `incoming`, exact division.
BlockBench<double> RunAt(int32_t T, double incoming, const int32_t* edTable) {
  BlockBench<double> b;
  b.R()[0] = b.R()[1] = incoming;
  b.st.D = b.st.F = incoming;
  b.st.noise.N = 0x1010u;  // the block steps it to 0x101: q 1, no rule from noise
  const int32_t u[4] = {T - 3 * (T / 4), T / 4, T / 4, T / 4};
  DiffuseBlockC(b.st, b.R(), u, edTable, OneBitStage{}, kCounterC);
  return b;
}

// Within a band the outcome is linear in the levels (with no dot at strongly negative
// error, with the same dots at strongly positive error), so one more level moves it by
// about one; across a limit the weights change and it moves by far more. Each limit
// belongs to the band below it.
TEST(DiffusionBlockC, LimitsBelongToTheBandBelow) {
  int32_t edTable[kEdTableEntries];
  ASSERT_TRUE(BuildEdTable(2, 2, edTable));
  for (const int32_t limit : {0x40, 0x80, 0xC0, 0x100, 0x140, 0x1C0, 0x280, 0x5C0, 0x700, 0xB40,
                              0x1540, 0x2D00}) {
    SCOPED_TRACE(testing::Message() << "limit " << limit);
    double across = 0;
    for (const double incoming : {-50000.0, 50000.0}) {
      const BlockBench<double> below = RunAt(limit - 1, incoming, edTable);
      const BlockBench<double> at = RunAt(limit, incoming, edTable);
      const BlockBench<double> above = RunAt(limit + 1, incoming, edTable);
      EXPECT_LE(Distance(below, at), 2.0) << "incoming " << incoming;
      across = std::max(across, Distance(at, above));
    }
    EXPECT_GT(across, 100.0);
  }
}

// At the one-dot band's limit a strong error places the one dot and spreads to the
// band's columns; one above, the per-pixel band writes only x+3 and x+4.
TEST(DiffusionBlockC, OneDotBandEndsAt0x280) {
  int32_t edTable[kEdTableEntries];
  ASSERT_TRUE(BuildEdTable(2, 2, edTable));
  struct EdgeCase {
    int32_t T;
    std::vector<int32_t> columns;
  };
  const EdgeCase cases[] = {{0x280, {-5, -3, 4, 6, 8}}, {0x281, {3, 4}}};
  for (const EdgeCase& c : cases) {
    BlockBench<int32_t> b;
    b.st.D = 20000;
    b.st.noise.N = 0x1010u;
    const int32_t u[4] = {c.T - 3 * (c.T / 4), c.T / 4, c.T / 4, c.T / 4};
    const uint32_t g = DiffuseBlockC(b.st, b.R(), u, edTable, OneBitStage{}, kCounterC);
    if (c.T <= 0x280) {
      EXPECT_EQ(g, 0b0010u);
    }
    std::vector<int32_t> touched;
    for (int32_t k = -kPad - BlockBench<int32_t>::kX; k < kPad + 4; ++k)
      if ((k < -2 || k > 1) && b.R()[k] != 0) touched.push_back(k);
    EXPECT_EQ(touched, c.columns) << "T " << c.T;
  }
}

TEST(DiffusionBlockC, CarriesClearFromTheThirteenthEmptyBlock) {
  int32_t edTable[kEdTableEntries];
  ASSERT_TRUE(BuildEdTable(2, 2, edTable));
  std::vector<int32_t> row(200, 64);
  DiffusionState<int32_t> st;
  st.A = st.B = st.C = st.D = st.F = 100;
  st.emptyRun = 0;
  int32_t x = 40;
  const int32_t busy[4] = {0x400, 0x400, 0x400, 0x400};
  DiffuseBlockC(st, row.data() + x, busy, edTable, OneBitStage{}, kCounterC);  // restores 12
  const int32_t zero[4] = {};
  for (int32_t n = 1; n <= 16; ++n) {
    x += 2;
    SCOPED_TRACE(testing::Message() << "empty block " << n);
    EXPECT_EQ(DiffuseBlockC(st, row.data() + x, zero, edTable, OneBitStage{}, kCounterC), 0u);
    const bool cleared =
        st.A == 0 && st.C == 0 && st.F == 0 && row[x - 2] == 0 && row[x - 1] == 0;
    EXPECT_EQ(cleared, n >= 13);
  }
}

}  // namespace
}  // namespace dotgen
