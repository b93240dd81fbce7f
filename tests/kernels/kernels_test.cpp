// Kernels end to end on hand-built work blocks: packing, tails, the leading partial byte,
// dot choice, and that nothing outside the requested pixels changes.
#include "engine_v1/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v1/kernel_frame.h"
#include "engine_v1/screen_rows.h"
#include "kernel_fixture.h"
#include "kernels/dot_codes.h"

namespace dotgen {
namespace {

using testing::KernelFixture;

constexpr int32_t kLead = 8;     // guard bytes before each plane
constexpr int32_t kStride = 64;  // plane stride, guard bytes after the span included
constexpr uint8_t kGuard = 0xA5;

// Output lines of n planes with guard bytes around every plane.
struct Lines {
  std::vector<uint8_t> buf[2];
  explicit Lines(int32_t n) {
    for (auto& b : buf) b.assign(static_cast<size_t>(kLead + n * kStride), kGuard);
  }
  uint8_t* Row(int32_t i) { return buf[i].data() + kLead; }
};

// Expected line after a call: the caller's bytes, the span's codes, 0 past the span within
// its last byte. code(idx) < 0 leaves the span's pixels unchecked (only the frame).
struct Expect {
  int32_t bits, phase, count;
  // Checks one plane; code gives the code of span pixel idx or -1 for "any".
  template <typename F>
  void Plane(const uint8_t* before, const uint8_t* after, F code, const char* what) const {
    const int32_t perByte = 8 / bits;
    const int32_t end = phase + count;
    // An empty span after a leading phase still rewrites the first byte: its caller's
    // pixels before the phase are kept, the rest become 0.
    const int32_t lastByte = end > 0 ? (end - 1) / perByte : -1;
    for (int32_t byte = -kLead; byte < kStride - kLead; ++byte) {
      uint8_t was = before[byte], got = after[byte];
      if (byte < 0 || byte > lastByte) {
        ASSERT_EQ(got, was) << what << " byte " << byte << " outside the span changed";
        continue;
      }
      for (int32_t slot = 0; slot < perByte; ++slot) {
        const int32_t pos = byte * perByte + slot;
        const int32_t shift = 8 - bits * (slot + 1);
        const int32_t mask = (1 << bits) - 1;
        const int32_t g = (got >> shift) & mask;
        if (pos < phase) {
          ASSERT_EQ(g, (was >> shift) & mask) << what << " caller's pixel " << pos;
        } else if (pos >= end) {
          ASSERT_EQ(g, 0) << what << " pixel " << pos << " past the span";
        } else {
          int32_t want = code(pos - phase);
          if (want >= 0) {
            ASSERT_EQ(g, want) << what << " pixel " << pos;
          }
        }
      }
    }
  }
};

// Fixture for colorant input: input component 0 value v (1..4) gives level 8v on every
// ink; component 1 alternates 0 and 200 so every block is a detail block. Matrix rows: 0 on
// even lines, 10 on odd lines. Tone triple of level L: {L, L - 10, L - 20}.
struct PackingFixture : KernelFixture {
  PackingFixture() : KernelFixture(96, 8, 8, 0, true) {
    for (int32_t x = 0; x < 8; ++x)
      for (int32_t y = 1; y < 8; y += 2) At(x, y) = 10;
    matrix[64] = matrix[0];
    matrix[65] = matrix[1];
    for (int32_t v = 0; v < 256; ++v) work->gridCurve[v] = 256 * std::min(v, 31);
    FillLut([](int32_t g0, int32_t, int32_t, int32_t, int32_t) { return 8 * g0; });
    FillTones([](int32_t, int32_t, int32_t v) { return ToneTriple{v, v - 10, v - 20}; });
    work->inputKind = 4;
    work->channelCount = 8;
  }
  static int32_t Value(int32_t row, int32_t idx) { return 1 + (idx * (row + 1) + row) % 4; }
  static int32_t Code(int32_t bits, int32_t row, int32_t idx) {
    const int32_t l = 8 * Value(row, idx);
    const int32_t m = row == 0 ? 0 : 10;
    if (bits == 1) return l - 20 > m ? 1 : 0;
    return DotOf(ToneTriple{l, l - 10, l - 20}, m);
  }
};

int32_t RunKernel(V1Work& w, int32_t bits, int32_t n) {
  if (bits == 2) return Kernel2(w);
  return n == 5 ? Mode1Kernel5(w) : n == 8 ? Mode1Kernel8(w) : Mode1Kernel9(w);
}

TEST(KernelPackingTest, PhasesCountsAndRows) {
  struct Case {
    int32_t bits, phase, count, rows;
  } cases[] = {
      // two bits: full group, one short, five pixels, leading merge, lone first pixel
      {2, 0, 16, 2},
      {2, 0, 15, 2},
      {2, 0, 5, 2},
      {2, 2, 2, 2},
      {2, 2, 5, 2},
      {2, 1, 6, 2},
      {2, 3, 5, 2},
      {2, 1, 15, 2},
      {2, 3, 13, 2},
      {2, 1, 16, 2},
      {2, 0, 7, 1},
      {2, 3, 9, 1},
      {2, 0, 33, 2},
      {2, 2, 30, 1},
      {2, 1, 1, 2},
      // one bit
      {1, 0, 32, 2},
      {1, 0, 31, 2},
      {1, 0, 5, 2},
      {1, 2, 4, 2},
      {1, 3, 6, 2},
      {1, 5, 9, 1},
      {1, 7, 24, 2},
      {1, 1, 31, 2},
      {1, 0, 3, 1},
      {1, 6, 40, 2},
      {1, 5, 27, 2},
      {1, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bits " << c.bits << " phase " << c.phase << " count "
                                      << c.count << " rows " << c.rows);
    PackingFixture f;
    V1Work& w = *f.work;
    w.outBits = c.bits;
    std::vector<uint8_t> in[2];
    for (int32_t r = 0; r < 2; ++r) {
      for (int32_t idx = 0; idx < c.count; ++idx) {
        const uint8_t comp1 = ((idx & 1) != r) ? 200 : 0;
        in[r].insert(in[r].end(),
                     {static_cast<uint8_t>(PackingFixture::Value(r, idx)), comp1, 0, 0});
      }
    }
    f.src[0] = f.src[2] = in[0].data();
    f.src[1] = f.src[3] = in[1].data();
    Lines lines(8);
    // Caller's bits in the leading byte differ from the guard's on purpose.
    for (int32_t k = 0; k < 8; ++k) lines.Row(0)[k * kStride] = 0x3C;
    Lines before = lines;
    f.dst[0] = lines.Row(0);
    f.dst[1] = c.rows == 2 ? lines.Row(1) : nullptr;
    w.planeStride = kStride;
    w.startPhase = c.phase;
    w.count = c.count;
    w.startX = 2;
    w.rows = c.rows;
    w.line = 4;
    ASSERT_EQ(RunKernel(w, c.bits, 8), HT_OK);
    Expect e{c.bits, c.phase, c.count};
    for (int32_t k = 0; k < 8; ++k) {
      const size_t at = kLead + k * kStride;
      // rows 1: row 1 is written first, so row 0's codes remain.
      e.Plane(
          before.buf[0].data() + at, lines.buf[0].data() + at,
          [&](int32_t idx) { return PackingFixture::Code(c.bits, 0, idx); }, "row 0");
      if (c.rows == 2) {
        e.Plane(
            before.buf[1].data() + at, lines.buf[1].data() + at,
            [&](int32_t idx) { return PackingFixture::Code(c.bits, 1, idx); }, "row 1");
      } else {
        ASSERT_EQ(lines.buf[1], before.buf[1]);
      }
    }
  }
}

TEST(DotChoiceTest, LargestThresholdAboveTheEntry) {
  const ToneTriple falling{30, 20, 10};
  EXPECT_EQ(DotOf(falling, 5), 3);
  EXPECT_EQ(DotOf(falling, 15), 2);
  EXPECT_EQ(DotOf(falling, 25), 1);
  EXPECT_EQ(DotOf(falling, 35), 0);
  const ToneTriple rising{10, 20, 30};
  for (int32_t m : {-5, 0, 5, 15, 25, 29}) EXPECT_EQ(DotOf(rising, m), 3) << m;
  EXPECT_EQ(DotOf(rising, 30), 0);  // equal values never print
  EXPECT_EQ(DotOf(ToneTriple{7, 7, 7}, 7), 0);
  EXPECT_EQ(DotOf(ToneTriple{0, 0, 0}, 0), 0);
  EXPECT_EQ(DotOf(ToneTriple{8, 7, 7}, 7), 1);
}

// One block through the row routines: flat level 0 prints nothing even with a positive
// level-0 triple; a detail block of four 0 levels uses that triple.
TEST(DotChoiceTest, FlatLevelZeroPrintsNothing) {
  for (int32_t bits : {1, 2}) {
    for (bool detail : {false, true}) {
      KernelFixture f(16, 8, 8, 5, false);
      V1Work& w = *f.work;
      f.FillTones([](int32_t, int32_t, int32_t) { return ToneTriple{30, 20, 10}; });
      w.count = 2;
      w.startPhase = 0;
      BuildSegments(w);
      HSegment segs[5];
      ASSERT_EQ(ClipSegments(w, 0, segs), HT_OK);
      w.levels[0][0] = 0;
      w.detailMask[0] = detail ? 1u : 0u;
      uint8_t line0[4] = {0xFF, 0xFF, 0xFF, 0xFF}, line1[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      uint8_t* out[2] = {line0, line1};
      uint32_t bitMask[33], group[2] = {0, 0};
      BuildBitMask(bitMask);
      if (bits == 2) {
        uint32_t dotCode[4][17];
        BuildDotCode(dotCode);
        ScreenRow(w, segs, group, w.toneTables[0], 1, 0, -4, w.levels[0], w.detailMask, out,
                  bitMask, dotCode);
        // Large dot (3) on both pixels of both rows, or nothing; pixels 2, 3 cleared.
        EXPECT_EQ(line0[0], detail ? 0xF0 : 0x00) << detail;
        EXPECT_EQ(line1[0], detail ? 0xF0 : 0x00) << detail;
      } else {
        uint32_t pixelMask[33];
        BuildPixelMask(pixelMask);
        Mode1ScreenRow(w, segs, group, w.toneTables[0], 1, 0, -4, w.levels[0], w.detailMask, out,
                       bitMask, pixelMask);
        EXPECT_EQ(line0[0], detail ? 0xC0 : 0x00) << detail;
      }
      EXPECT_EQ(line0[1], 0xFF);  // one byte only
    }
  }
}

// Random calls of every kernel on random tables: nothing outside the requested pixels
// changes, and pixels past the span within its last byte are 0.
TEST(KernelGuardTest, RandomCallsStayInsideTheSpan) {
  std::mt19937 rng(12345);
  KernelFixture f(100, 16, 8, 0, true);
  V1Work& w = *f.work;
  for (auto& m : f.matrix) m = static_cast<int16_t>(rng() % 400);
  f.FillTones([&](int32_t, int32_t, int32_t) {
    return ToneTriple{static_cast<int32_t>(rng() % 400), static_cast<int32_t>(rng() % 400),
                      static_cast<int32_t>(rng() % 400)};
  });
  for (int32_t v = 0, g = 0; v < 256; ++v) {
    g = std::min(31 * 256, g + static_cast<int32_t>(rng() % 64));
    w.gridCurve[v] = g;
  }
  f.FillLut([](int32_t a, int32_t b, int32_t c, int32_t d, int32_t ink) {
    return (a * 37 + b * 11 + c * 5 + d * 3 + ink * 29) & 0xFF;
  });

  for (int32_t iter = 0; iter < 600; ++iter) {
    const int32_t bits = 1 + static_cast<int32_t>(rng() % 2);
    const int32_t kinds[4] = {4, 9, 12, 13};
    const int32_t kind = kinds[rng() % 4];
    const int32_t n = kind == 4 ? 8 : (rng() % 3 == 0 ? 5 : rng() % 2 ? 8 : 9);
    const int32_t bpp = kind == 4 ? 4 : kind == 9 ? 8 : kind == 12 ? 5 : 9;
    const int32_t phase = static_cast<int32_t>(rng() % (8 / bits));
    int32_t count = static_cast<int32_t>(rng() % 90);
    int32_t startX = 0;
    if (kind == 4) {
      startX = static_cast<int32_t>(rng() % (99 - count));
    } else {
      count &= ~1;
    }
    SCOPED_TRACE(::testing::Message()
                 << "iter " << iter << " bits " << bits << " kind " << kind << " n " << n
                 << " phase " << phase << " count " << count << " startX " << startX);
    w.outBits = bits;
    w.inputKind = kind;
    w.channelCount = n;
    w.lutVariant = static_cast<int32_t>(rng() % 2);
    w.magnify = 0;
    w.planeStride = kStride;
    w.startPhase = phase;
    w.count = count;
    w.startX = startX;
    w.rows = 1 + static_cast<int32_t>(rng() % 2);
    w.line = static_cast<int32_t>(rng() % 50) - 10;
    // Input of exactly count pixels, so a sanitizer build sees any read past the span.
    std::vector<uint8_t> in[2];
    for (auto& row : in) {
      row.resize(static_cast<size_t>(std::max(count, 1)) * bpp);
      for (auto& b : row) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 128 + rng() % 20);
    }
    f.src[0] = f.src[2] = in[0].data();
    f.src[1] = f.src[3] = in[1].data();
    Lines lines(n);
    for (auto& b : lines.buf) {
      for (auto& x : b) x = static_cast<uint8_t>(rng());
    }
    Lines before = lines;
    f.dst[0] = lines.Row(0);
    f.dst[1] = w.rows == 2 ? lines.Row(1) : nullptr;
    const int32_t status = RunKernel(w, bits, n);
    // Separated input with the lone first pixel needs one more pixel of line width.
    if (status == HT_ERR_MODE && kind != 4 && phase % 2 == 1 && count + 1 > 100) continue;
    ASSERT_EQ(status, HT_OK);
    Expect e{bits, phase, count};
    for (int32_t k = 0; k < n; ++k) {
      const size_t at = kLead + k * kStride;
      e.Plane(
          before.buf[0].data() + at, lines.buf[0].data() + at, [](int32_t) { return -1; }, "row 0");
      if (w.rows == 2) {
        e.Plane(
            before.buf[1].data() + at, lines.buf[1].data() + at, [](int32_t) { return -1; },
            "row 1");
      }
    }
    for (int32_t r = 0; r < 2; ++r) {
      // Planes beyond n and the lead before plane 0 are never touched.
      for (size_t i = kLead + static_cast<size_t>(n) * kStride; i < lines.buf[r].size(); ++i) {
        ASSERT_EQ(lines.buf[r][i], before.buf[r][i]);
      }
      if (w.rows == 1) {
        ASSERT_EQ(lines.buf[1], before.buf[1]);
      }
    }
  }
}

}  // namespace
}  // namespace dotgen
