// The two-bit diffusion rows 2-A, 2-B and 2-C: the cascade of screen, medium and small
// stages, the noise the two stages share, the span's tail and the 16-bit forms.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine_v2/diffusion_two_bit_rows.h"
#include "engine_v2/ed_table.h"
#include "kernels/dot_codes.h"
#include "kernels/noise.h"

namespace dotgen {
namespace {

constexpr int32_t kMaxWidth = 2048;
constexpr int32_t kLeft = 32;  // error-row columns left of column 0
constexpr uint8_t kUntouched = 0xA5;

using TwoBitRoutine = void (*)(const V2Row&, const V2TwoBitDiffusionRow&, const V2TwoBitLevels&,
                               const uint32_t (*)[17]);

struct Member {
  const char* name;
  TwoBitRoutine gray, wide;
  int32_t aspectCode;
};
const Member kMembers[] = {{"2-A", V2Diffusion2A, V2DiffusionW2A, 0},
                           {"2-B", V2Diffusion2B, V2DiffusionW2B, 1},
                           {"2-C", V2Diffusion2C, V2DiffusionW2C, 2}};

// One call of a member over [0, count) with startPhase 0 and a 16 x 16 screen. Pixels
// take level triples through their gray (table 1 of set); the 16-bit form reads the
// value 257 * gray through the same triples spread over 65536 entries.
struct TwoBitRun {
  const Member& member;
  uint32_t dotCode[4][17];
  uint32_t bitMask[33];
  int32_t edTable[kEdTableEntries];
  int32_t screen[2] = {16, 16};
  std::vector<int16_t> matrix = std::vector<int16_t>(256);
  std::vector<ToneTriple> set = std::vector<ToneTriple>(3 * 256, ToneTriple{0, 0, 0});
  std::vector<uint32_t> allDetail = std::vector<uint32_t>(kMaxWidth / 32 + 1, ~0u);
  HSegment line[5];
  std::vector<int32_t> mediumRow = std::vector<int32_t>(kMaxWidth + 2 * kLeft, 0);
  std::vector<int32_t> smallRow = std::vector<int32_t>(kMaxWidth + 2 * kLeft, 0);
  std::vector<uint8_t> bytes[2];

  explicit TwoBitRun(const Member& m) : member(m) {
    BuildDotCode(dotCode);
    BuildBitMask(bitMask);
    EXPECT_TRUE(BuildEdTable(m.aspectCode, 2, edTable));
    // Every value below full scale: a large amount of 4080 exceeds them all.
    for (int32_t i = 0; i < 256; ++i) matrix[i] = static_cast<int16_t>((i * 37) % 256 * 4079 / 255);
    const int32_t margins[2][4] = {};
    BuildSegments(kMaxWidth, margins, line);
  }

  ToneTriple* Table() { return set.data() + 256; }

  // grays: row 0 then row 1, one gray per pixel (an odd span repeats its last pixel).
  void Run(int32_t count, const std::vector<uint8_t>& row0, const std::vector<uint8_t>& row1,
           uint32_t seed, bool wide = false) {
    const FrameView view{screen, line, kMaxWidth, 0, count};
    HSegment segments[5];
    ASSERT_EQ(ClipSegments(view, 0, segments), HT_OK);
    std::vector<uint32_t> words;
    std::vector<int32_t> pairs;
    for (int32_t x = 0; x < count; x += 2) {
      const int32_t x1 = std::min(x + 1, count - 1);
      words.push_back(uint32_t{row0[x]} << 24 | uint32_t{row0[x1]} << 16 | uint32_t{row1[x]} << 8 |
                      row1[x1]);
      pairs.push_back(static_cast<int32_t>(257u * row0[x] << 16 | 257u * row0[x1]));
      pairs.push_back(static_cast<int32_t>(257u * row1[x] << 16 | 257u * row1[x1]));
    }
    std::vector<ToneTriple> wideTable(65536);
    for (int32_t v = 0; v < 65536; ++v) wideTable[v] = Table()[v / 257];
    for (auto& b : bytes) b.assign(kMaxWidth / 4 + 8, kUntouched);
    uint8_t* out[2] = {bytes[0].data(), bytes[1].data()};
    const uint32_t group[2] = {0, 0};
    const V2Row row{&view, segments, group, 0, 0, matrix.data(), allDetail.data(), out, bitMask};
    const V2TwoBitDiffusionRow diff{mediumRow.data() + kLeft, smallRow.data() + kLeft, edTable,
                                    seed};
    const auto* tables = reinterpret_cast<const ToneTriple(*)[256]>(set.data());
    const V2TwoBitLevels levels{tables, 1, words.data(), wideTable.data(), pairs.data()};
    (wide ? member.wide : member.gray)(row, diff, levels, dotCode);
  }

  int Value(int32_t r, int32_t x) const { return (bytes[r][x / 4] >> (6 - 2 * (x % 4))) & 3; }
};

// The screen's decision at pixel (r, x) of a span from column 0 with screen index 0: block
// b reads matrix entries 4(b + 1) .. 4(b + 1) + 3 in the order (0, x), (1, x), (0, x+1),
// (1, x+1).
bool ScreenLarge(const TwoBitRun& run, int32_t level, int32_t r, int32_t x) {
  const int32_t i = (4 * (x / 2 + 1) + r + 2 * (x % 2)) & 255;
  return level > run.matrix[i];
}

TEST(TwoBitDiffusionRows, ValueThreeIsExactlyTheScreens) {
  std::mt19937 rng(2718);
  for (const Member& m : {kMembers[0], kMembers[1]}) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << m.name << (wide ? " 16-bit" : " gray"));
      TwoBitRun run(m);
      for (int32_t g = 0; g < 256; ++g) {
        const int32_t large = static_cast<int32_t>(rng() % 2500);
        const int32_t medium = large + static_cast<int32_t>(rng() % 1500);
        const int32_t any = std::min(4080, medium + static_cast<int32_t>(rng() % 1500));
        run.Table()[g] = ToneTriple{any, std::min(4080, medium), large};
      }
      constexpr int32_t kCount = 1000;
      std::vector<uint8_t> row0(kCount), row1(kCount);
      for (auto* v : {&row0, &row1})
        for (auto& g : *v) g = static_cast<uint8_t>(rng());
      run.Run(kCount, row0, row1, 0x234A0147u, wide);
      int32_t counts[4] = {};
      for (int32_t r = 0; r < 2; ++r) {
        const std::vector<uint8_t>& grays = r == 0 ? row0 : row1;
        for (int32_t x = 0; x < kCount; ++x) {
          const int v = run.Value(r, x);
          ++counts[v];
          ASSERT_EQ(v == 3, ScreenLarge(run, run.Table()[grays[x]].large, r, x))
              << "row " << r << " x " << x;
        }
      }
      // Every value occurs: the stages place medium and small dots beside the screen's.
      for (int v = 0; v < 4; ++v) EXPECT_GT(counts[v], 0) << "value " << v;
    }
  }
}

TEST(TwoBitDiffusionRows, ConstantTriplesGiveOneValueEverywhere) {
  struct ConstantCase {
    ToneTriple triple;  // {any, mediumOrLarge, large}
    int value;
  };
  const ConstantCase cases[] = {{{0, 4080, 0}, 2}, {{4080, 0, 0}, 1}, {{4080, 4080, 4080}, 3},
                                {{0, 0, 0}, 0}};
  constexpr int32_t kCount = 301;
  const std::vector<uint8_t> grays(kCount, 200);
  for (const Member& m : kMembers) {
    for (const bool wide : {false, true}) {
      for (const ConstantCase& c : cases) {
        SCOPED_TRACE(testing::Message() << m.name << (wide ? " 16-bit" : " gray") << " value "
                                        << c.value);
        TwoBitRun run(m);
        run.Table()[200] = c.triple;
        run.Run(kCount, grays, grays, 0x234A0147u, wide);
        for (int32_t r = 0; r < 2; ++r)
          for (int32_t x = 0; x < kCount; ++x) ASSERT_EQ(run.Value(r, x), c.value) << "x " << x;
      }
    }
  }
}

// With every error cell far above any threshold, each stage places its one dot of a sparse
// block at the position its noise nibble names: the medium dot at the first stage's q, the
// small dot at the second's unless that pixel holds the medium one (2-A, 2-B).
TEST(TwoBitDiffusionRows, StagesShareOneNoiseWordWithTheirOwnRefills) {
  uint32_t rng[4];
  RngReset(rng);
  const uint32_t seed = RngNext(rng);
  ASSERT_EQ(seed, 0x234A0147u);
  constexpr int32_t kCount = 2000;
  const std::vector<uint8_t> grays(kCount, 9);
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    TwoBitRun run(m);
    run.Table()[9] = ToneTriple{32, 16, 0};  // sums 0x80 and 0x40: one-dot bands
    for (auto* row : {&run.mediumRow, &run.smallRow})
      for (int32_t& cell : *row) cell = 30000;
    run.Run(kCount, grays, grays, seed);

    uint32_t s = seed, N = 0;
    int32_t secondRefills = 0;
    for (int32_t b = 0; b < kCount / 2; ++b) {
      N >>= 4;
      if (N == 0) {
        s = (s + 0x0F0F0F0Fu) * 17u;
        N = s >> 16;
      }
      if (b == 0) {
        ASSERT_EQ(N, 0x57EAu);
      }
      const uint32_t q1 = N & 3;
      N >>= 4;
      if (N == 0) {
        s = s * 9u - 1u;
        N = s >> 16;
        ++secondRefills;
      }
      if (b == 0) {
        ASSERT_EQ(N, 0x57Eu);
      }
      const uint32_t q2 = N & 3;
      for (uint32_t k = 0; k < 4; ++k) {
        // 2-C's small stage puts its dot on the medium one without looking.
        int expected = k == q1 ? 2 : (k == q2 ? 1 : 0);
        if (m.aspectCode == 2 && k == q1 && k == q2) expected = 3;
        ASSERT_EQ(run.Value(k / 2, 2 * b + k % 2), expected) << "block " << b << " pixel " << k;
      }
    }
    EXPECT_GT(secondRefills, 0);  // the row reaches the second stage's own refill
  }
}

// Small dots only over a block full of them: 2-C's second stage puts value 1 in without
// looking, so the first stage's medium dots become large; 2-A and 2-B keep them medium.
TEST(TwoBitDiffusionRows, BlindSmallStageTurnsMediumIntoLarge) {
  constexpr int32_t kCount = 400;
  const std::vector<uint8_t> grays(kCount, 50);
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    TwoBitRun run(m);
    run.Table()[50] = ToneTriple{4080, 1500, 0};
    run.Run(kCount, grays, grays, 0x234A0147u);
    int32_t counts[4] = {};
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t x = 0; x < kCount; ++x) ++counts[run.Value(r, x)];
    EXPECT_EQ(counts[0], 0);
    EXPECT_GT(counts[1], 0);
    const bool blind = m.aspectCode == 2;
    EXPECT_EQ(counts[2] > 0, !blind);
    EXPECT_EQ(counts[3] > 0, blind);
  }
}

TEST(TwoBitDiffusionRows, TailClearsThePixelPastTheSpanAndWritesOnlyItsBytes) {
  struct TailCase {
    int32_t count;
    int32_t bytes;  // bytes written per row
  };
  const TailCase cases[] = {{301, 76}, {287, 72}, {256, 64}, {15, 4}, {13, 4}, {2, 1}, {1, 1}};
  for (const Member& m : kMembers) {
    for (const TailCase& c : cases) {
      SCOPED_TRACE(testing::Message() << m.name << " pixelCount " << c.count);
      TwoBitRun run(m);
      run.Table()[255] = ToneTriple{4080, 4080, 4080};
      const std::vector<uint8_t> full(kMaxWidth, 255);
      run.Run(c.count, full, full, 0x234A0147u);
      for (int32_t r = 0; r < 2; ++r) {
        for (int32_t x = 0; x < c.count; ++x) ASSERT_EQ(run.Value(r, x), 3) << "x " << x;
        if (c.count & 1) {
          EXPECT_EQ(run.Value(r, c.count), 0) << "row " << r;
        }
        for (size_t k = c.bytes; k < run.bytes[r].size(); ++k) ASSERT_EQ(run.bytes[r][k], kUntouched);
      }
    }
  }
}

// A call leaves its carries in both error rows; the next row pair starts from them.
TEST(TwoBitDiffusionRows, CarriesOfACallReachTheNextRowPair) {
  constexpr int32_t kCount = 128;
  const std::vector<uint8_t> mid(kCount, 90);
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    TwoBitRun fresh(m), carried(m);
    for (TwoBitRun* run : {&fresh, &carried})
      for (int32_t g = 0; g < 256; ++g) run->Table()[g] = ToneTriple{8 * g, 4 * g, g};
    carried.Run(kCount, mid, mid, 0x234A0147u);
    EXPECT_NE(carried.mediumRow, fresh.mediumRow);
    EXPECT_NE(carried.smallRow, fresh.smallRow);
    carried.Run(kCount, mid, mid, 0x8799B659u);
    fresh.Run(kCount, mid, mid, 0x8799B659u);
    EXPECT_NE(carried.bytes[0], fresh.bytes[0]);
  }
}

}  // namespace
}  // namespace dotgen
