// Diffusion 1-A and 1-B as row routines: the span's tail, causality along the row, and
// the carries a call leaves in the error row for the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine_v2/diffusion_rows.h"
#include "engine_v2/ed_table.h"
#include "engine_v2/engine_v2_internal.h"
#include "kernels/dot_codes.h"
#include "kernels/frame.h"

namespace dotgen {
namespace {

constexpr int32_t kMaxWidth = 640;
constexpr int32_t kLeft = 32;  // error-row columns left of column 0
constexpr uint8_t kUntouched = 0xA5;

using DiffusionRoutine = void (*)(const V2Row&, const V2DiffusionRow&, const V2OneBitLevels&,
                                 const uint32_t*);

struct Routine {
  const char* name;
  DiffusionRoutine run;
  int32_t aspectCode;
};
const Routine kRoutines[] = {{"1-A", V2Diffusion1A, 0}, {"1-B", V2Diffusion1B, 1}};

// One call of a diffusion routine over [startX, startX + count) with startPhase 0.
struct RowRun {
  const Routine& routine;
  uint32_t pixelMask[33];
  int32_t edTable[kEdTableEntries];
  int32_t lut[256];
  HSegment line[5];
  std::vector<int32_t> error = std::vector<int32_t>(kMaxWidth + 2 * kLeft, 0);
  std::vector<uint8_t> bytes[2];

  explicit RowRun(const Routine& r) : routine(r) {
    BuildPixelMask(pixelMask);
    EXPECT_TRUE(BuildEdTable(r.aspectCode, 1, edTable));
    for (int32_t g = 0; g < 256; ++g) lut[g] = g * 16;
    const int32_t margins[2][4] = {};
    BuildSegments(kMaxWidth, margins, line);
  }

  // grays: row 0 then row 1 of the span, one gray per pixel (an odd span repeats its
  // last pixel in the block that pads it).
  void Run(int32_t startX, int32_t count, const std::vector<uint8_t>& row0,
           const std::vector<uint8_t>& row1, uint32_t seed) {
    const FrameView view{nullptr, line, kMaxWidth, 0, count};
    HSegment segments[5];
    ASSERT_EQ(ClipSegments(view, startX, segments), HT_OK);
    std::vector<uint32_t> words;
    for (int32_t x = 0; x < count; x += 2) {
      const int32_t x1 = std::min(x + 1, count - 1);
      words.push_back(uint32_t{row0[x]} << 24 | uint32_t{row0[x1]} << 16 | uint32_t{row1[x]} << 8 |
                      row1[x1]);
    }
    for (auto& b : bytes) b.assign(kMaxWidth / 8 + 8, kUntouched);
    uint8_t* out[2] = {bytes[0].data(), bytes[1].data()};
    const uint32_t group[2] = {0, 0};
    const V2Row row{&view, segments, group, 0, 0, nullptr, nullptr, out, nullptr};
    const V2DiffusionRow diff{error.data() + kLeft, edTable, seed};
    routine.run(row, diff, V2OneBitLevels{lut, words.data(), nullptr, nullptr}, pixelMask);
  }

  bool Dot(int32_t r, int32_t pixel) const {
    const int32_t word = pixel / 32 * 4;
    uint32_t w = 0;
    for (int32_t k = 0; k < 4; ++k) w |= uint32_t{bytes[r][word + k]} << (8 * k);
    return (w & pixelMask[pixel % 32]) != 0;
  }
};

TEST(DiffusionRows, TailClearsThePixelPastTheSpanAndWritesOnlyItsBytes) {
  struct TailCase {
    int32_t count;
    int32_t bytes;  // bytes written per row
  };
  const TailCase cases[] = {{301, 38}, {287, 36}, {256, 32}, {2, 1}, {1, 1}, {33, 5}};
  for (const Routine& routine : kRoutines)
  for (const TailCase& c : cases) {
    SCOPED_TRACE(testing::Message() << routine.name << " pixelCount " << c.count);
    RowRun run(routine);
    const std::vector<uint8_t> full(kMaxWidth, 255);
    run.Run(0, c.count, full, full, 0x234A0147u);
    for (int32_t r = 0; r < 2; ++r) {
      for (int32_t x = 0; x < c.count; ++x) ASSERT_TRUE(run.Dot(r, x)) << "row " << r << " x " << x;
      if (c.count & 1) {
        EXPECT_FALSE(run.Dot(r, c.count)) << "row " << r;
      }
      EXPECT_NE(run.bytes[r][c.bytes - 1], kUntouched);
      for (size_t k = c.bytes; k < run.bytes[r].size(); ++k) ASSERT_EQ(run.bytes[r][k], kUntouched);
    }
  }
}

TEST(DiffusionRows, OutputLeftOfAColumnIgnoresTheInputFromIt) {
  std::mt19937 rng(1801);
  for (const Routine& routine : kRoutines)
  for (int32_t trial = 0; trial < 40; ++trial) {
    const int32_t count = 2 + static_cast<int32_t>(rng() % (kMaxWidth - 2));
    const int32_t cut = static_cast<int32_t>(rng() % count) & ~1;
    std::vector<uint8_t> a0(count), a1(count);
    for (auto* v : {&a0, &a1})
      for (auto& g : *v) g = static_cast<uint8_t>(rng() % 160);
    std::vector<uint8_t> b0 = a0, b1 = a1;
    for (int32_t x = cut; x < count; ++x) {
      b0[x] = static_cast<uint8_t>(rng());
      b1[x] = static_cast<uint8_t>(rng());
    }
    RowRun a(routine), b(routine);
    a.Run(0, count, a0, a1, 0x8799B659u);
    b.Run(0, count, b0, b1, 0x8799B659u);
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t x = 0; x < cut; ++x)
        ASSERT_EQ(a.Dot(r, x), b.Dot(r, x)) << routine.name << " trial " << trial << " row " << r << " x " << x;
  }
}

// The error row carries from one call to the next: the row pair below a diffused one
// starts from what that call left, not from zero.
TEST(DiffusionRows, CarriesOfACallReachTheNextRowPair) {
  const std::vector<uint8_t> mid(kMaxWidth, 90);
  for (const Routine& routine : kRoutines) {
    SCOPED_TRACE(routine.name);
    RowRun fresh(routine), carried(routine);
    carried.Run(0, 64, mid, mid, 0x234A0147u);
    EXPECT_NE(carried.error, fresh.error);
    carried.Run(0, 64, mid, mid, 0x8799B659u);
    fresh.Run(0, 64, mid, mid, 0x8799B659u);
    EXPECT_NE(carried.bytes[0], fresh.bytes[0]);
  }
}

// A span of one call for the member routines: random grays, the screen of the test
// module (16 x 16, each value 16k once) and one matrix start index.
struct MemberSpan {
  static constexpr int32_t kScreenSide = 16;
  int32_t screen[kScreenWords] = {kScreenSide, kScreenSide};
  std::vector<int16_t> matrix;
  uint32_t pixelMask[33], bitMask[33];
  int32_t edTable[kEdTableEntries];
  HSegment line[5], segments[5];
  std::vector<uint32_t> allDetail = std::vector<uint32_t>(kMaxWidth / 32 + 1, ~0u);
  int32_t startX, count, screenIndex;
  FrameView view;
  std::vector<uint8_t> gray[2];

  MemberSpan(std::mt19937& rng, int32_t aspectCode) {
    for (int32_t i = 0; i < kScreenSide * kScreenSide; ++i)
      matrix.push_back(static_cast<int16_t>(16 * ((i * 37) % 256)));
    matrix.push_back(matrix[0]);
    matrix.push_back(matrix[1]);
    BuildPixelMask(pixelMask);
    BuildBitMask(bitMask);
    EXPECT_TRUE(BuildEdTable(aspectCode, 1, edTable));
    const int32_t margins[2][4] = {};
    BuildSegments(kMaxWidth, margins, line);
    startX = 2 * static_cast<int32_t>(rng() % 40);
    count = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(kMaxWidth - startX));
    screenIndex = static_cast<int32_t>(rng() % 256);
    view = FrameView{screen, line, kMaxWidth, 0, count};
    EXPECT_EQ(ClipSegments(view, startX, segments), HT_OK);
    for (auto& g : gray) {
      g.resize(static_cast<size_t>(count) + 1);
      for (auto& v : g) v = static_cast<uint8_t>(rng());
    }
  }

  // Gray words of the span (an odd span repeats its last pixel) and the 16-bit pair
  // words whose values have the gray in their high byte and noise in their low byte.
  std::vector<uint32_t> GrayWords() const {
    std::vector<uint32_t> w;
    for (int32_t x = 0; x < count; x += 2) {
      const int32_t x1 = std::min(x + 1, count - 1);
      w.push_back(uint32_t{gray[0][x]} << 24 | uint32_t{gray[0][x1]} << 16 |
                  uint32_t{gray[1][x]} << 8 | gray[1][x1]);
    }
    return w;
  }
  std::vector<int32_t> PairWords(std::mt19937& rng) const {
    std::vector<int32_t> w;
    for (int32_t x = 0; x < count; x += 2) {
      const int32_t x1 = std::min(x + 1, count - 1);
      for (const auto& g : gray) {
        const uint32_t v0 = uint32_t{g[x]} << 8 | (rng() & 255);
        const uint32_t v1 = uint32_t{g[x1]} << 8 | (rng() & 255);
        w.push_back(static_cast<int32_t>(v0 << 16 | v1));
      }
    }
    return w;
  }

  struct Output {
    std::vector<uint8_t> bytes[2];
    std::vector<int32_t> error;
  };

  template <typename Run>
  Output Call(Run run) const {
    Output o;
    for (auto& b : o.bytes) b.assign(kMaxWidth / 8 + 8, kUntouched);
    o.error.assign(kMaxWidth + 2 * kLeft, 0);
    uint8_t* out[2] = {o.bytes[0].data(), o.bytes[1].data()};
    const uint32_t group[2] = {0, 0};
    const V2Row row{&view, segments, group, 0, screenIndex, matrix.data(), allDetail.data(),
                    out, bitMask};
    run(row, o.error.data() + kLeft);
    return o;
  }

  bool Dot(const Output& o, int32_t r, int32_t x) const {
    return (o.bytes[r][x / 8] >> (7 - x % 8) & 1) != 0;
  }
};

struct Member {
  const char* name;
  DiffusionRoutine gray, wide;
  int32_t aspectCode;
  bool twoSize;
};
const Member kMembers[] = {
    {"1-A", V2Diffusion1A, V2DiffusionW1A, 0, false},
    {"1-B", V2Diffusion1B, V2DiffusionW1B, 1, false},
    {"1-A two-size", V2Diffusion1ATwoSize, V2DiffusionW1ATwoSize, 0, true},
    {"1-B two-size", V2Diffusion1BTwoSize, V2DiffusionW1BTwoSize, 1, true},
};

// Level tables of a two-size slot: small plus medium in the first half, medium in the
// second (at most the first), as the call builds oneBitLut.
std::vector<int32_t> TwoSizeLut(std::mt19937& rng) {
  std::vector<int32_t> lut(512);
  for (int32_t g = 0; g < 256; ++g) {
    lut[g] = static_cast<int32_t>(rng() % 4081);
    lut[256 + g] = static_cast<int32_t>(rng() % static_cast<uint32_t>(lut[g] + 1));
  }
  return lut;
}

// The 16-bit members read the same levels through a wideLevels table as their gray twins
// through oneBitLut: the same dots and the same error row.
TEST(DiffusionRows, SixteenBitMembersEqualTheirGrayTwins) {
  std::mt19937 rng(1804);
  for (const Member& m : kMembers)
    for (int32_t trial = 0; trial < 30; ++trial) {
      SCOPED_TRACE(::testing::Message() << m.name << " trial " << trial);
      const MemberSpan span(rng, m.aspectCode);
      const std::vector<int32_t> lut = TwoSizeLut(rng);
      // One size reads the third word; two sizes diffuse on the first, screen on the second.
      std::vector<ToneTriple> wide(kV2WideEntries);
      for (int32_t v = 0; v < kV2WideEntries; ++v) {
        const int32_t g = v >> 8;
        wide[v] = m.twoSize ? ToneTriple{lut[g], lut[256 + g], 0} : ToneTriple{0, 0, lut[g]};
      }
      const std::vector<uint32_t> grayWords = span.GrayWords();
      const std::vector<int32_t> pairWords = span.PairWords(rng);
      const uint32_t seed = static_cast<uint32_t>(rng());
      auto run = [&](DiffusionRoutine r, const V2OneBitLevels& levels) {
        return span.Call([&](const V2Row& row, int32_t* error) {
          r(row, V2DiffusionRow{error, span.edTable, seed}, levels, span.pixelMask);
        });
      };
      const auto gray = run(m.gray, V2OneBitLevels{lut.data(), grayWords.data(), nullptr, nullptr});
      const auto w = run(m.wide, V2OneBitLevels{nullptr, nullptr, wide.data(), pairWords.data()});
      ASSERT_EQ(gray.bytes[0], w.bytes[0]);
      ASSERT_EQ(gray.bytes[1], w.bytes[1]);
      ASSERT_EQ(gray.error, w.error);
    }
}

// Without a wideLevels table (a line outside the body zone) every level is 0: no dots.
TEST(DiffusionRows, SixteenBitMembersWithoutATableMakeNoDots) {
  std::mt19937 rng(1805);
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    const MemberSpan span(rng, m.aspectCode);
    const std::vector<int32_t> pairWords = span.PairWords(rng);
    const auto out = span.Call([&](const V2Row& row, int32_t* error) {
      m.wide(row, V2DiffusionRow{error, span.edTable, 0x234A0147u},
             V2OneBitLevels{nullptr, nullptr, nullptr, pairWords.data()}, span.pixelMask);
    });
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t x = 0; x < span.count; ++x) ASSERT_FALSE(span.Dot(out, r, x)) << r << " " << x;
  }
}

// The screen stage of the two-size members: with nothing left to diffuse (first half 0)
// their dots are exactly the threshold routine's on the medium amounts; with any first
// half every screen dot stays and diffusion only adds.
TEST(DiffusionRows, TwoSizeMembersKeepTheScreenDotsOfTheMediumAmounts) {
  std::mt19937 rng(1806);
  for (const Member& m : kMembers) {
    if (!m.twoSize) continue;
    for (int32_t trial = 0; trial < 40; ++trial) {
      SCOPED_TRACE(::testing::Message() << m.name << " trial " << trial);
      const MemberSpan span(rng, m.aspectCode);
      std::vector<int32_t> lut = TwoSizeLut(rng);
      const std::vector<uint32_t> words = span.GrayWords();
      const auto screened = span.Call([&](const V2Row& row, int32_t*) {
        V2Threshold1(row, lut.data() + 256, words.data(), span.pixelMask);
      });
      const auto diffused = span.Call([&](const V2Row& row, int32_t* error) {
        m.gray(row, V2DiffusionRow{error, span.edTable, static_cast<uint32_t>(rng())},
               V2OneBitLevels{lut.data(), words.data(), nullptr, nullptr}, span.pixelMask);
      });
      int32_t screenDots = 0, added = 0;
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t x = 0; x < span.count; ++x) {
          const bool s = span.Dot(screened, r, x), d = span.Dot(diffused, r, x);
          ASSERT_TRUE(!s || d) << "row " << r << " x " << x;
          screenDots += s;
          added += d && !s;
        }
      ASSERT_GT(screenDots, 0);
      ASSERT_GT(added, 0);

      std::fill(lut.begin(), lut.begin() + 256, 0);
      const auto onlyScreen = span.Call([&](const V2Row& row, int32_t* error) {
        m.gray(row, V2DiffusionRow{error, span.edTable, static_cast<uint32_t>(rng())},
               V2OneBitLevels{lut.data(), words.data(), nullptr, nullptr}, span.pixelMask);
      });
      const auto screenedAgain = span.Call([&](const V2Row& row, int32_t*) {
        V2Threshold1(row, lut.data() + 256, words.data(), span.pixelMask);
      });
      ASSERT_EQ(onlyScreen.bytes[0], screenedAgain.bytes[0]);
      ASSERT_EQ(onlyScreen.bytes[1], screenedAgain.bytes[1]);
    }
  }
}

}  // namespace
}  // namespace dotgen
