// The kernel forms of every dispatch level this machine runs against the plain forms, for
// both engines: the choice of a table (machine level, DOTGEN_KERNELS), Engine V1's
// separated-ink pre-pass on random spans and whole kernel calls on random tables, spans,
// phases and row counts, and Engine V2's calls on every row of the extended module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "api/context.h"
#include "dotgen/dotgen.h"
#include "engine_v1/kernels.h"
#include "engine_v1/levels.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/kernels.h"
#include "kernel_fixture.h"
#include "support/delivered_module.h"
#include "support/extended_set_inputs.h"
#include "support/host_params.h"
#include "support/live_blocks.h"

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
    EXPECT_EQ(ChooseV2KernelOps().level, std::min(c.cap, machine));
  }
}

// Engine V2's table of every level: its own level, and a routine wherever a kernel serves
// one (two-bit kernels have no two-size routine).
TEST(KernelDispatchTest, EveryMachineLevelHasItsOwnEngineV2Table) {
  const int32_t top = static_cast<int32_t>(MachineKernelLevel());
  EXPECT_EQ(&PlainV2KernelOps(), &V2KernelOpsFor(KernelLevel::kPlain));
  for (int32_t l = 0; l <= top; ++l) {
    const V2KernelOps& ops = V2KernelOpsFor(static_cast<KernelLevel>(l));
    EXPECT_EQ(static_cast<int32_t>(ops.level), l);
    for (const V2RoutineTable* t :
         {&ops.oneBitA, &ops.oneBitB, &ops.twoBitA, &ops.twoBitB, &ops.twoBitC}) {
      const int32_t routines = t == &ops.oneBitA || t == &ops.oneBitB ? 3 : 2;
      for (int32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(t->gray[r] != nullptr, r < routines) << "level " << l << " routine " << r;
        EXPECT_EQ(t->wide[r] != nullptr, r < routines) << "level " << l << " routine " << r;
      }
    }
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

// One Engine V2 context per level this machine runs, created under DOTGEN_KERNELS on one
// row of the extended module.
struct V2Contexts {
  std::vector<std::unique_ptr<testing::HostParams>> params;
  std::vector<HtContext*> contexts;

  ~V2Contexts() {
    for (HtContext* c : contexts) EXPECT_EQ(VuveEnd(c), HT_OK);
  }
  static EngineV2& Engine(HtContext* c) { return *static_cast<EngineV2*>(c->engine->impl); }
};

// Engine V2 on every row of the extended module, gray and 16-bit input, repetition codes
// 0, 1 and 3, under each level this machine runs: the same random calls (every phase,
// start, count and row count, lines inside and outside the page) give the plain forms'
// status, output bytes (the caller's bytes around the span included), error rows and
// generator state, call after call.
TEST(KernelFormsTest, EngineV2RandomCallsGiveThePlainBytes) {
  testing::LiveBlockGuard guard;
  constexpr int32_t kWidth = 301;
  constexpr const char* kNames[kKernelLevelCount] = {"plain", "sse4.1", "avx2"};
  const int32_t top = static_cast<int32_t>(MachineKernelLevel());
  int32_t rowCount = 0;
  const IdRowStore& rows = testing::ExtendedModuleRows(&rowCount);
  ASSERT_GT(rowCount, 0);
  std::mt19937 rng(1207);
  int32_t served = 0;
  for (int32_t i = 0; i < rowCount; ++i) {
    const IdTableRow& row = rows.rows[i];
    const int32_t layout = row.subType == 0 ? 9 : 16;
    const int32_t planes = layout == 9 ? 8 : 10;
    const int32_t bits = row.outBit;
    for (int32_t kind : {4, layout == 9 ? 9 : 10}) {
      const int32_t step = (i + kind) % 3 == 0 ? 0 : (i + kind) % 3 == 1 ? 1 : 3;
      SCOPED_TRACE(::testing::Message() << "row " << i << " kind " << kind << " step " << step);
      V2Contexts v;
      for (int32_t level = 0; level <= top; ++level) {
        KernelsVariable variable(kNames[level]);
        auto p = std::make_unique<testing::HostParams>(test::ExtendedModuleImage());
        p->init.tableSetB = nullptr;
        p->engine.halftoneKind = row.halftoneIndex;
        p->engine.inputKind = kind;
        p->engine.inkSetRow = layout;
        p->engine.hRes = row.hRes;
        p->engine.vRes = row.vRes;
        p->engine.outBits = bits;
        p->engine.maxWidth = kWidth;
        p->engine.magnify = step;
        p->tableSetA.mediaNumber = row.mediaNumber;
        p->tableSetA.subType = row.subType;
        p->tableSetA.docType = 7;
        p->tableSetA.toneAdjust = &testing::kNeutralToneAdjust;
        HtContext* context = nullptr;
        ASSERT_EQ(VuveInit(&context, 1, &p->init), HT_OK);
        v.params.push_back(std::move(p));
        v.contexts.push_back(context);
        ASSERT_NE(V2Contexts::Engine(context).ops, nullptr);
        EXPECT_EQ(static_cast<int32_t>(V2Contexts::Engine(context).ops->level), level);
      }
      const int32_t pixelBytes = kind == 4 ? 4 : 2 * planes;
      const int32_t stride = (kWidth * bits + 7) / 8 + 4;
      for (int32_t call = 0; call < 40; ++call) {
        const bool wide = kind != 4;
        const int32_t unit = step + 1;
        int32_t phase = static_cast<int32_t>(rng() % (8 / bits));
        if (step != 0) phase &= bits == 1 && step == 3 ? 4 : ~1;
        if (step == 3 && bits == 2) phase = 0;
        if (wide) phase &= ~1;
        const int32_t startX =
            wide ? 0 : unit * static_cast<int32_t>(rng() % static_cast<uint32_t>(kWidth / unit));
        int32_t count = static_cast<int32_t>(rng() % static_cast<uint32_t>(kWidth - startX + 1));
        if (wide) count &= ~1;
        const int32_t lines = 1 + static_cast<int32_t>(rng() % 2);
        const int32_t line = rng() % 10 == 0 ? -1 : static_cast<int32_t>(rng() % 500);
        SCOPED_TRACE(::testing::Message()
                     << "call " << call << " phase " << phase << " startX " << startX << " count "
                     << count << " lines " << lines << " line " << line);
        // Runs of near-equal bytes (smooth tone) broken by jumps.
        std::vector<uint8_t> in[2];
        for (auto& r : in) {
          r.resize(static_cast<size_t>(kWidth) * pixelBytes);
          uint8_t b = static_cast<uint8_t>(rng());
          for (auto& x : r) {
            b = rng() % 8 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(b + rng() % 5);
            x = b;
          }
        }
        std::vector<uint8_t> start[2];
        for (auto& l : start) {
          l.resize(static_cast<size_t>(stride) * planes);
          for (auto& x : l) x = static_cast<uint8_t>(rng());
        }
        std::vector<uint8_t> want[2];
        std::vector<int32_t> wantErrors;
        int32_t wantStatus = 0;
        uint32_t wantRng[4] = {};
        for (int32_t level = 0; level <= top; ++level) {
          SCOPED_TRACE(kNames[level]);
          std::vector<uint8_t> out[2] = {start[0], start[1]};
          const uint8_t* inRows[2] = {in[0].data(), in[1].data()};
          uint8_t* outRows[2] = {out[0].data(), out[1].data()};
          const int32_t status = Halftone(v.contexts[level], inRows, outRows, stride, phase, count,
                                          startX, lines, line, 0, 0);
          const EngineV2& e = V2Contexts::Engine(v.contexts[level]);
          std::vector<int32_t> errors;
          for (int32_t k = 0; k < kV2ErrorRows; ++k)
            errors.insert(errors.end(), e.errorRows[k], e.errorRows[k] + V2ErrorRowWords(kWidth));
          if (level == 0) {
            wantStatus = status;
            want[0] = out[0];
            want[1] = out[1];
            wantErrors = errors;
            std::copy(e.rng, e.rng + 4, wantRng);
            served += status == HT_OK;
            continue;
          }
          ASSERT_EQ(status, wantStatus);
          ASSERT_EQ(out[0], want[0]);
          ASSERT_EQ(out[1], want[1]);
          ASSERT_EQ(errors, wantErrors);
          ASSERT_TRUE(std::equal(wantRng, wantRng + 4, e.rng));
        }
      }
    }
  }
  EXPECT_GT(served, 0);
}

}  // namespace
}  // namespace dotgen
