// Diffusion 1-A and 1-B as row routines: the span's tail, causality along the row, and
// the carries a call leaves in the error row for the next.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine_v2/diffusion_rows.h"
#include "engine_v2/ed_table.h"
#include "kernels/dots1.h"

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

}  // namespace
}  // namespace dotgen
