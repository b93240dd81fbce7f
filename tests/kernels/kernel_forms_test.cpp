// The kernel forms of every dispatch level this machine runs against the plain forms: the
// choice of a table (machine level, DOTGEN_KERNELS), the separated-ink pre-pass on random
// spans, and whole kernel calls on random tables, spans, phases and row counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v1/kernels.h"
#include "engine_v1/levels.h"
#include "kernel_fixture.h"

namespace dotgen {
namespace {

using testing::KernelFixture;
using testing::KernelsVariable;
using testing::MachineKernelOps;

TEST(KernelDispatchTest, EveryMachineLevelHasItsOwnTable) {
  const auto all = MachineKernelOps();
  ASSERT_EQ(all.size(), static_cast<size_t>(MachineKernelLevel()) + 1);
  for (size_t l = 0; l < all.size(); ++l) {
    EXPECT_EQ(static_cast<size_t>(all[l]->level), l);
    EXPECT_NE(all[l]->separatedLevels, nullptr);
    EXPECT_NE(all[l]->colourLevels, nullptr);
    EXPECT_NE(all[l]->screenRow2, nullptr);
    EXPECT_NE(all[l]->screenRow1, nullptr);
  }
  EXPECT_EQ(&PlainKernelOps(), all[0]);
#if defined(__x86_64__)
  // Every x86-64 machine has SSE2 but not necessarily SSE4.1; where __builtin_cpu_supports
  // sees AVX2 the table must be the AVX2 one.
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_EQ(MachineKernelLevel(), KernelLevel::kAvx2);
  }
#endif
}

TEST(KernelDispatchTest, TheVariableCapsTheLevel) {
  struct Case {
    const char* text;
    KernelLevel cap;
  } cases[] = {{nullptr, KernelLevel::kAvx2},   {"plain", KernelLevel::kPlain},
               {"sse4.1", KernelLevel::kSse41}, {"avx2", KernelLevel::kAvx2},
               {"", KernelLevel::kAvx2},        {"PLAIN", KernelLevel::kAvx2}};
  const KernelLevel machine = MachineKernelLevel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
    EXPECT_EQ(KernelLevelCap(c.text), c.cap);
    KernelsVariable variable(c.text);
    EXPECT_EQ(ChooseKernelOps().level, std::min(c.cap, machine));
  }
}

// Random eight-, five- and nine-ink spans, every magnify, one and two rows, job channel
// counts with slots the input does not fill, odd counts and non-zero starts (refused before
// anything is written), counts below and above the vector width with every tail length.
TEST(KernelFormsTest, SeparatedLevelsEqualsThePlainForm) {
  std::mt19937 rng(24);
  constexpr int32_t kMaxWidth = 160;
  KernelFixture f(kMaxWidth, 8, 8, 0, false);
  V1Work& w = *f.work;
  const int32_t kinds[3] = {9, 12, 13};
  const int32_t magnify[5] = {0, 1, 3, 7, 15};
  const int32_t channels[4] = {5, 8, 9, 10};
  for (int32_t iter = 0; iter < 1500; ++iter) {
    w.inputKind = kinds[iter % 3];
    w.magnify = rng() % 2 == 0 ? 0 : magnify[rng() % 5];
    w.channelCount = channels[rng() % 4];
    w.rows = 1 + static_cast<int32_t>(rng() % 2);
    w.count = static_cast<int32_t>(rng() % (kMaxWidth + 1));
    if (rng() % 8 != 0) w.count &= ~1;
    w.startX = rng() % 10 == 0 ? 2 : 0;
    // Input of exactly count pixels, so a sanitizer build sees any read past the span.
    std::vector<uint8_t> in[2];
    for (auto& row : in) {
      row.resize(static_cast<size_t>(std::max(w.count, 1)) * 9);
      for (auto& b : row) b = static_cast<uint8_t>(rng());
    }
    f.src[0] = in[0].data();
    f.src[1] = in[1].data();
    for (auto& word : f.levelBlock) word = static_cast<uint32_t>(rng());
    const std::vector<uint32_t> start = f.levelBlock;
    const int32_t want = SeparatedLevels(w);
    const std::vector<uint32_t> plain = f.levelBlock;
    for (const KernelOps* ops : MachineKernelOps()) {
      f.levelBlock = start;
      ASSERT_EQ(ops->separatedLevels(w), want);
      // The whole block: detail mask, all ten level rows, words past the span included.
      ASSERT_EQ(f.levelBlock, plain)
          << "iter " << iter << " kind " << w.inputKind << " magnify " << w.magnify << " count "
          << w.count << " level " << static_cast<int>(ops->level);
    }
  }
}

// Whole kernel calls of both bit depths, every input kind and channel count, every phase,
// random tables, matrix entries and ramps, with each level's table against the plain one:
// the same output bytes (the caller's bytes around the span included), levels, mask and
// generator state.
TEST(KernelFormsTest, RandomCallsGiveThePlainBytes) {
  std::mt19937 rng(2412);
  constexpr int32_t kMaxWidth = 300;
  constexpr int32_t kStride = kMaxWidth / 4 + 16;
  KernelFixture f(kMaxWidth, 32, 16, 0, true);
  V1Work& w = *f.work;
  for (auto& word : f.lut) word = static_cast<uint32_t>(rng());
  for (int32_t iter = 0; iter < 800; ++iter) {
    if (iter % 50 == 0) {
      for (auto& m : f.matrix) m = static_cast<int16_t>(rng() % 500) - 50;
      f.FillTones([&](int32_t, int32_t, int32_t) {
        return ToneTriple{static_cast<int32_t>(rng() % 600) - 60,
                          static_cast<int32_t>(rng() % 600) - 60,
                          static_cast<int32_t>(rng() % 600) - 60};
      });
      for (int32_t v = 0, g = 0; v < 256; ++v) {
        g = std::min(31 * 256, g + static_cast<int32_t>(rng() % 64));
        w.gridCurve[v] = g;
      }
      for (auto& row : w.hMargins)
        for (auto& v : row) v = rng() % 2 == 0 ? 0 : static_cast<int32_t>(rng() % 40);
    }
    const int32_t bits = 1 + static_cast<int32_t>(rng() % 2);
    const int32_t kinds[4] = {4, 9, 12, 13};
    const int32_t kind = kinds[rng() % 4];
    const int32_t n = kind == 4 ? 8 : (rng() % 3 == 0 ? 5 : rng() % 2 ? 8 : 9);
    const int32_t bpp = kind == 4 ? 4 : kind == 9 ? 8 : kind == 12 ? 5 : 9;
    w.outBits = bits;
    w.inputKind = kind;
    w.channelCount = n;
    w.lutVariant = static_cast<int32_t>(rng() % 2);
    w.magnify = 0;
    w.planeStride = kStride;
    w.startPhase = static_cast<int32_t>(rng() % (8 / bits));
    w.count = static_cast<int32_t>(rng() % kMaxWidth);
    w.startX = 0;
    if (kind == 4) {
      w.startX = static_cast<int32_t>(rng() % (kMaxWidth - w.count));
    } else {
      w.count &= ~1;
    }
    w.rows = 1 + static_cast<int32_t>(rng() % 2);
    w.line = static_cast<int32_t>(rng() % 50) - 10;
    SCOPED_TRACE(::testing::Message() << "iter " << iter << " bits " << bits << " kind " << kind
                                      << " n " << n << " phase " << w.startPhase << " count "
                                      << w.count << " startX " << w.startX << " rows " << w.rows);
    std::vector<uint8_t> in[2];
    for (auto& row : in) {
      row.resize(static_cast<size_t>(std::max(w.count, 1)) * bpp);
      // Runs of near-equal values (flat blocks) broken by jumps (detail blocks).
      uint8_t v = 128;
      for (auto& b : row) {
        v = rng() % 6 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(v + rng() % 5);
        b = v;
      }
    }
    f.src[0] = f.src[2] = in[0].data();
    f.src[1] = f.src[3] = in[1].data();
    std::vector<uint8_t> lines[2];
    for (auto& l : lines) {
      l.resize(static_cast<size_t>(kStride) * kV1Slots);
      for (auto& b : l) b = static_cast<uint8_t>(rng());
    }
    const uint32_t rngStart[4] = {w.rng[0], w.rng[1], w.rng[2], w.rng[3]};

    auto run = [&](const KernelOps* ops, std::vector<uint8_t> out[2], int32_t* status) {
      out[0] = lines[0];
      out[1] = lines[1];
      f.dst[0] = out[0].data();
      f.dst[1] = w.rows == 2 ? out[1].data() : nullptr;
      std::copy(rngStart, rngStart + 4, w.rng);
      w.ops = ops;
      *status = bits == 2 ? Kernel2(w)
                : n == 5  ? Mode1Kernel5(w)
                : n == 8  ? Mode1Kernel8(w)
                          : Mode1Kernel9(w);
    };
    std::vector<uint8_t> want[2];
    int32_t wantStatus = 0;
    run(&PlainKernelOps(), want, &wantStatus);
    const std::vector<uint32_t> wantLevels = f.levelBlock;
    const std::vector<uint32_t> wantRng(w.rng, w.rng + 4);
    for (const KernelOps* ops : MachineKernelOps()) {
      SCOPED_TRACE(::testing::Message() << "level " << static_cast<int>(ops->level));
      std::vector<uint8_t> got[2];
      int32_t status = 0;
      run(ops, got, &status);
      ASSERT_EQ(status, wantStatus);
      ASSERT_EQ(got[0], want[0]);
      ASSERT_EQ(got[1], want[1]);
      ASSERT_EQ(f.levelBlock, wantLevels);
      ASSERT_EQ(std::vector<uint32_t>(w.rng, w.rng + 4), wantRng);
    }
    w.ops = nullptr;
  }
}

}  // namespace
}  // namespace dotgen
