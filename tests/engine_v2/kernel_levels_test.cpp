// Engine V2's pages of the benchmark settings (extended module, eight inks, 1440 x 720,
// threshold and error-diffusion rows, RGB and 16-bit input, one and two bits, one and two
// lines per call) through contexts created under each DOTGEN_KERNELS level this machine
// runs: every output byte equals the plain (reference) forms'.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/context.h"
#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/kernels.h"
#include "kernels/dispatch.h"
#include "support/delivered_module.h"
#include "support/extended_set_inputs.h"
#include "support/host_params.h"
#include "support/kernels_variable.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

constexpr int32_t kWidth = 11906;  // an A4 line at 1440 dpi
constexpr int32_t kLines = 24;
constexpr int32_t kInks = 8;

// The benchmark's picture: smooth shading, a hard-edged shape, paper-white bands and fine
// grain, as levels 0..1.
double Tone(int32_t x, int32_t y, int32_t channel) {
  const double u = double(x) / kWidth, v = double(y) / kLines;
  double t = 0.5 + 0.4 * std::sin(6.0 * u + 2.0 * v + channel);
  const double dx = u - 0.3, dy = v - 0.5;
  if (dx * dx * 16.0 + dy * dy < 0.08) t = 0.9;
  if (x % 2000 < 300) t = 0.0;
  return std::fmin(1.0, std::fmax(0.0, t + ((x * 7919 + y * 104729) % 13) / 1300.0));
}

// Lines of 4-byte RGB pixels (kind 4) or eight 16-bit ink values per pixel (kind 9).
std::vector<uint8_t> Picture(int32_t kind) {
  const size_t pixelBytes = kind == 9 ? 2 * kInks : 4;
  std::vector<uint8_t> px(size_t{kWidth} * kLines * pixelBytes);
  for (int32_t y = 0; y < kLines; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &px[(size_t{kWidth} * y + x) * pixelBytes];
      if (kind == 9) {
        for (int32_t c = 0; c < kInks; ++c) {
          const auto v = static_cast<uint32_t>(65535.0 * Tone(x, y, c) * 0.5 + 0.5);
          p[2 * c] = static_cast<uint8_t>(v);
          p[2 * c + 1] = static_cast<uint8_t>(v >> 8);
        }
      } else {
        for (int32_t c = 0; c < 3; ++c)
          p[1 + c] = static_cast<uint8_t>(255.0 * (1.0 - Tone(x, y, c)) + 0.5);
      }
    }
  }
  return px;
}

// The extended module's eight-ink row for 1440 x 720 at `bits` and halftone `method`.
const IdTableRow* RowFor(int32_t bits, int32_t method) {
  int32_t count = 0;
  const IdRowStore& rows = testing::ExtendedModuleRows(&count);
  for (int32_t i = 0; i < count; ++i) {
    const IdTableRow& row = rows.rows[i];
    if (row.hRes == 1440 && row.vRes == 720 && row.outBit == bits && row.subType == 0 &&
        row.halftoneIndex == method)
      return &row;
  }
  return nullptr;
}

// One page through a context created under DOTGEN_KERNELS = `levelName`; the engine's
// level of forms in *level.
std::vector<uint8_t> Page(const IdTableRow& row, int32_t kind, int32_t linesPerCall,
                          const std::vector<uint8_t>& picture, const char* levelName,
                          int32_t* level) {
  testing::KernelsVariable variable(levelName);
  testing::HostParams p(test::ExtendedModuleImage());
  p.init.tableSetB = nullptr;
  p.engine.halftoneKind = row.halftoneIndex;
  p.engine.inputKind = kind;
  p.engine.inkSetRow = 9;
  p.engine.hRes = row.hRes;
  p.engine.vRes = row.vRes;
  p.engine.outBits = row.outBit;
  p.engine.maxWidth = kWidth;
  p.tableSetA.mediaNumber = row.mediaNumber;
  p.tableSetA.subType = row.subType;
  p.tableSetA.docType = 7;
  p.tableSetA.toneAdjust = &testing::kNeutralToneAdjust;
  HtContext* context = nullptr;
  EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
  if (context == nullptr) return {};
  const auto* e = static_cast<const EngineV2*>(context->engine->impl);
  *level = e->ops != nullptr ? static_cast<int32_t>(e->ops->level) : -1;
  const int32_t stride = (kWidth * row.outBit + 7) / 8;
  const size_t lineBytes = size_t{kInks} * stride;
  const size_t inLine = picture.size() / kLines;
  std::vector<uint8_t> out(lineBytes * kLines, 0);
  for (int32_t y = 0; y < kLines; y += linesPerCall) {
    const int32_t rows = linesPerCall == 2 && y + 1 < kLines ? 2 : 1;
    const uint8_t* in[2] = {&picture[inLine * y], &picture[inLine * (y + rows - 1)]};
    uint8_t* dst[2] = {&out[lineBytes * y], &out[lineBytes * (y + rows - 1)]};
    EXPECT_EQ(Halftone(context, in, dst, stride, 0, kWidth, 0, rows, y, 0, 0), HT_OK) << y;
  }
  EXPECT_EQ(VuveEnd(context), HT_OK);
  return out;
}

TEST(V2KernelLevels, EveryLevelGivesThePlainBenchmarkPages) {
  testing::LiveBlockGuard guard;
  constexpr const char* kNames[kKernelLevelCount] = {"plain", "sse4.1", "avx2"};
  const int32_t top = static_cast<int32_t>(MachineKernelLevel());
  struct Setting {
    int32_t bits, kind, lines, method;
  };
  std::vector<Setting> settings;
  for (int32_t bits : {2, 1})
    for (int32_t kind : {4, 9})
      for (int32_t lines : {1, 2}) settings.push_back({bits, kind, lines, 3});
  for (int32_t bits : {2, 1})
    for (int32_t kind : {4, 9}) settings.push_back({bits, kind, 2, 1});
  const std::vector<uint8_t> pictures[2] = {Picture(4), Picture(9)};
  for (const Setting& s : settings) {
    SCOPED_TRACE(::testing::Message() << s.bits << " bits, kind " << s.kind << ", " << s.lines
                                      << " line(s) per call, method " << s.method);
    const IdTableRow* row = RowFor(s.bits, s.method);
    ASSERT_NE(row, nullptr);
    std::vector<uint8_t> plain;
    for (int32_t level = 0; level <= top; ++level) {
      int32_t got = -1;
      const std::vector<uint8_t> page =
          Page(*row, s.kind, s.lines, pictures[s.kind == 9], kNames[level], &got);
      EXPECT_EQ(got, level);
      if (level == 0) {
        plain = page;
        EXPECT_NE(plain, std::vector<uint8_t>(plain.size(), 0)) << "the page prints";
      } else {
        EXPECT_TRUE(page == plain) << kNames[level];
      }
    }
  }
}

}  // namespace
}  // namespace dotgen
