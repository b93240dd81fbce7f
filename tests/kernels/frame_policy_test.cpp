// The kernel frame's engine policies, each on both engines: the clip of the span after the
// lone first pixel, the blend of a vertical ramp, the frame's noise draw, and the levels of
// the lone first pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v1/kernel_frame.h"
#include "engine_v1/kernels.h"
#include "engine_v2/engine_v2_fixture.h"
#include "engine_v2/kernels.h"
#include "kernel_fixture.h"
#include "kernels/noise.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

constexpr uint32_t kUnwritten = 0xDEADBEEF;  // the V1 fixture's fill of its level rows

// Engine V1 on colorant input through a look-up table whose nodes print level 100 on every
// ink; a line width of 96 pixels and output planes of 32 bytes.
struct V1Colorant : testing::KernelFixture {
  static constexpr int32_t kWidth = 96, kStride = 32;
  std::vector<uint8_t> in[2], out[2];

  V1Colorant() : KernelFixture(kWidth, 8, 8, 0, true) {
    for (int32_t v = 0; v < 256; ++v) work->gridCurve[v] = 256 * std::min(v, 31);
    FillLut([](int32_t, int32_t, int32_t, int32_t, int32_t) { return 100; });
    FillTones([](int32_t, int32_t, int32_t v) { return ToneTriple{v, v, v}; });
    for (auto& row : in) row.assign(4 * kWidth, 60);
    for (auto& o : out) o.assign(8 * kStride, 0x5A);
    work->inputKind = 4;
    work->channelCount = 8;
    work->planeStride = kStride;
    work->magnify = 0;
    src[0] = src[2] = in[0].data();
    src[1] = src[3] = in[1].data();
    dst[0] = out[0].data();
    dst[1] = out[1].data();
  }

  int32_t Run(int32_t bits, int32_t phase, int32_t startX, int32_t count, int32_t line = 0) {
    work->outBits = bits;
    work->startPhase = phase;
    work->startX = startX;
    work->count = count;
    work->line = line;
    return bits == 2 ? Kernel2(*work) : Mode1Kernel8(*work);
  }
};

// Engine V2 on the test module with the given bits per dot (line width 100, stride 16).
struct V2Gray {
  static constexpr int32_t kStride = 32;
  testing::V2Engine g;
  testing::V2Planes out{8, kStride, 0x5A};

  explicit V2Gray(int32_t bits) : g([bits](testing::V2Setup& s) { s.params.outBits = bits; }) {}

  int32_t Run(const std::vector<uint8_t>& row, int32_t phase, int32_t startX, int32_t count,
              int32_t line = 0) {
    const uint8_t* in[2] = {row.data(), row.data()};
    return V2Halftone(g.e, in, out.Pointers(), kStride, phase, count, startX, 2, line, 0, 0);
  }
};

// After the lone first pixel Engine V1 clips the rest of the span with the call's count:
// the clip reaches one pixel past the span's end, so an odd count gets a block past the
// span (its pre-pass gives it level 0), and a span that ends at the even line width is
// refused with HT_ERR_MODE. Engine V2 clips the rest with pixelCount - 1.
TEST(FramePolicy, EngineV1ClipsTheRestWithTheCallsCount) {
  for (int32_t bits : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "bits " << bits);
    {
      V1Colorant f;
      // Phase 1 at 10, five pixels: the lone pixel, then blocks at 11, 13 and 15.
      ASSERT_EQ(f.Run(bits, 1, 10, 5), HT_OK);
      for (int32_t k : {0, 1, 2, 4, 5, 6}) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(f.work->levels[k]);
        EXPECT_NE(row[0], 0u) << "slot " << k;
        EXPECT_NE(row[1], 0u) << "slot " << k;
        EXPECT_EQ(row[2], 0u) << "slot " << k << ": the block past the span";
        EXPECT_EQ(row[3], kUnwritten) << "slot " << k;
      }
    }
    struct Case {
      int32_t phase, startX, count, status;
    } cases[] = {
        {1, 90, 6, HT_ERR_MODE},  // the rest would end at 97, past the line
        {1, 89, 6, HT_OK},
        {2, 90, 6, HT_OK},  // no lone pixel
        {0, 90, 6, HT_OK},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "phase " << c.phase << " startX " << c.startX);
      V1Colorant f;
      const std::vector<uint8_t> before = f.out[0];
      ASSERT_EQ(f.Run(bits, c.phase, c.startX, c.count), c.status);
      if (c.status != HT_OK) {
        EXPECT_EQ(f.out[0], before) << "nothing is written";
      } else {
        EXPECT_NE(f.out[0], before);
      }
    }
  }
}

TEST(FramePolicy, EngineV2ClipsTheRestWithOneLessPixel) {
  for (int32_t bits : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "bits " << bits);
    testing::LiveBlockGuard guard;
    {
      V2Gray v(bits);
      ASSERT_EQ(v.g.status, HT_OK);
      // Phase 1 at 10, five pixels: the lone pixel, then the gray words of the blocks at 11
      // and 13 only.
      auto* words = reinterpret_cast<uint32_t*>(v.g.e->lineBuffers[0]);
      std::fill(words, words + 8, kUnwritten);
      ASSERT_EQ(v.Run(testing::GrayRow(100, 90, 90, 90), 1, 10, 5), HT_OK);
      EXPECT_NE(words[0], kUnwritten);
      EXPECT_NE(words[1], kUnwritten);
      EXPECT_EQ(words[2], kUnwritten) << "no block past the span";
    }
    {
      // A span that ends at the even line width is served after a lone pixel; the pixel
      // past it in its last byte is 0 and the bytes after it stay.
      V2Gray v(bits);
      ASSERT_EQ(v.Run(testing::GrayRow(100, 255, 255, 255), 1, 94, 6), HT_OK);
      int32_t dots = 0;
      for (int32_t p = 0; p < 8; ++p) {
        for (int32_t x = 1; x <= 6; ++x) dots += v.out.Code(0, p, x, bits) != 0;
        EXPECT_EQ(v.out.Code(0, p, 7, bits), 0) << p;
        EXPECT_EQ(v.out.rows[0][p * V2Gray::kStride + 2], 0x5A) << p;
      }
      EXPECT_GT(dots, 0);
    }
  }
}

// A line in a vertical ramp: Engine V1 rewrites tone table 2 of every set before any pixel;
// Engine V2 never blends (its bounds keep every line out of a ramp; given bounds with a
// ramp, its zone table 2 stays as it was and prints nothing).
TEST(FramePolicy, OnlyEngineV1BlendsAVerticalRamp) {
  {
    V1Colorant f;
    f.FillTones([](int32_t, int32_t j, int32_t v) {
      return j == 2 ? ToneTriple{0, 0, 0} : ToneTriple{v + 320 * j, v, v};
    });
    const int32_t bounds[6] = {0, 10, 20, 30, 40, 50};
    const int32_t ends[6] = {0, 0, 32, 30, 40, 0};
    std::copy(bounds, bounds + 6, f.work->vBounds);
    std::copy(ends, ends + 6, f.work->vZone);
    ASSERT_EQ(VerticalZone(*f.work, 12), 2);
    ASSERT_EQ(f.Run(2, 0, 0, 8, 12), HT_OK);
    // Top ramp at line 12: weight (32 - 12) x 32 / 32 = 20 of the edge table.
    EXPECT_EQ(f.work->toneTables[1][2][7].small, (327 * 12 + 7 * 20) / 32);
  }
  {
    testing::LiveBlockGuard guard;
    V2Gray v(2);
    const int32_t bounds[6] = {0, 10, 20, 30, 40, 50};
    std::copy(bounds, bounds + 6, v.g.e->vBounds);
    ASSERT_EQ(VerticalZone(v.g.e->vBounds, 12), 2);
    const std::vector<uint8_t> row = testing::GrayRow(100, 255, 255, 255);
    ASSERT_EQ(v.Run(row, 0, 0, 16, 12), HT_OK);
    for (int32_t slot = 0; slot < kV2Slots; ++slot)
      for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(v.g.e->levelTable[slot][2][i].small, 0);
    for (int32_t p = 0; p < 8; ++p)
      for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(v.out.Code(0, p, x, 2), 0);
    // The body line prints.
    ASSERT_EQ(v.Run(row, 0, 0, 16, 25), HT_OK);
    int32_t dots = 0;
    for (int32_t x = 0; x < 16; ++x) dots += v.out.Code(0, 0, x, 2) != 0;
    EXPECT_GT(dots, 0);
  }
}

// Engine V1's frame draws one generator value per call (the lone first pixel's noise),
// whether or not the call has a lone pixel; Engine V2's frame draws none.
TEST(FramePolicy, OnlyEngineV1DrawsNoiseInTheFrame) {
  {
    V1Colorant f;
    f.work->inputKind = 9;  // separated input: the pre-pass draws nothing
    std::vector<uint8_t> in(8 * 96, 40);
    f.src[0] = f.src[1] = f.src[2] = f.src[3] = in.data();
    const auto copy = std::make_unique<V1Work>(*f.work);
    NoiseSeed(*copy);
    ASSERT_EQ(f.Run(2, 0, 0, 16), HT_OK);
    EXPECT_TRUE(std::equal(f.work->rng, f.work->rng + 4, copy->rng));
  }
  {
    testing::LiveBlockGuard guard;
    V2Gray v(2);  // halftone method 3: every channel thresholds, nothing diffuses
    const uint32_t start[4] = {v.g.e->rng[0], v.g.e->rng[1], v.g.e->rng[2], v.g.e->rng[3]};
    ASSERT_EQ(v.Run(testing::GrayRow(100, 90, 90, 90), 1, 10, 21), HT_OK);
    EXPECT_TRUE(std::equal(start, start + 4, v.g.e->rng));
  }
}

// Engine V2's lone first pixel: its gray stands for both pixels of its pair, so its code
// is the one a call from phase 0 gives the right pixel of a pair of that gray. (Engine V1
// takes its levels through the look-up table with the frame's noise: KernelPackingTest.)
TEST(FramePolicy, EngineV2LonePixelTakesItsGrayForThePair) {
  for (int32_t bits : {1, 2}) {
    testing::LiveBlockGuard guard;
    for (uint8_t gray : {60, 120, 200}) {
      SCOPED_TRACE(::testing::Message() << "bits " << bits << " gray " << int(gray));
      V2Gray lone(bits), pair(bits);
      const std::vector<uint8_t> same = testing::GrayRow(100, gray, gray, gray);
      std::vector<uint8_t> first = testing::GrayRow(100, 0, 0, 0);  // no dots after pixel 0
      std::copy(same.begin(), same.begin() + 4, first.begin());
      int32_t dots = 0, pixels = 0;
      for (int32_t x = 20; x < 52; x += 2) {
        ASSERT_EQ(lone.Run(first, 1, x, 3), HT_OK);
        ASSERT_EQ(pair.Run(same, 0, x, 2), HT_OK);
        for (int32_t p = 0; p < 8; ++p) {
          for (int32_t r = 0; r < 2; ++r) {
            const int32_t code = pair.out.Code(r, p, 1, bits);
            ASSERT_EQ(lone.out.Code(r, p, 1, bits), code) << x << " " << p << " " << r;
            dots += code != 0;
            ++pixels;
          }
        }
      }
      EXPECT_GT(dots, 0);
      EXPECT_LT(dots, pixels);
    }
  }
}

}  // namespace
}  // namespace dotgen
