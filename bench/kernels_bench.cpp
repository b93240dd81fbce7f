// Throughput of the Engine V1 kernels over an A4 page at 1440 x 720 dpi (11906 x 8417
// pixels), eight inks, on a hand-built work block with a photographic-like input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine_v1/kernel_ops.h"
#include "engine_v1/kernels.h"
#include "engine_v1/v1_work.h"

namespace {

using namespace dotgen;

// Times the kernels directly, with no context creation or module loading. Page fills a V1Work with
// synthetic tables, input rows and output planes; RunPage then sets the rows and kernel ops and
// steps the line number down the page. The four registered functions fix input kind and bit depth,
// while the benchmark arguments choose lines per call and kernel level. Page setup stays outside
// the timed loop, which reuses the same input and output buffers for every call.
constexpr int32_t kWidth = 11906;
constexpr int32_t kHeight = 8417;

// Owns every buffer that the work block points into. The block also holds the addresses of the src
// and dst member arrays, so a Page must stay where it was constructed: moving it would leave those
// two pointers on the old object.
struct Page {
  std::unique_ptr<V1Work> work = std::make_unique<V1Work>();
  std::vector<int16_t> matrix;
  std::vector<uint32_t> levelBlock, lut;
  std::vector<uint8_t> in[2], out[2];
  const uint8_t* src[4] = {};
  uint8_t* dst[2] = {};
  int32_t stride = 0;

  Page(int32_t kind, int32_t bits) {
    V1Work& w = *work;
    w.maxWidth = kWidth;
    w.screen[0] = 256;
    w.screen[1] = 256;
    matrix.resize(256 * 256 + 2);
    // A multiplicative hash keeps bits 20 to 31 of the product, giving repeatable scattered
    // thresholds in 0..4095; i = 1 gives 2531.
    for (size_t i = 0; i < matrix.size(); ++i)
      matrix[i] = static_cast<int16_t>((i * 2654435761u) >> 20 & 4095);
    w.screenMatrix = matrix.data();
    const int32_t e = kWidth / 32 + 1, d = kWidth / 2 + 1;
    // One allocation holds the 373-word mask followed by ten slots of 5954 words, so kV1Slots must
    // not exceed 10.
    levelBlock.resize(static_cast<size_t>(e) + 10 * d);
    w.detailMask = levelBlock.data();
    for (int32_t k = 0; k < kV1Slots; ++k)
      w.levels[k] = reinterpret_cast<int32_t*>(levelBlock.data() + e + k * d);
    lut.resize(size_t{32} * 32 * 32 * 32 * 2);
    for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint32_t>(i * 0x9E3779B9u);
    w.lut[0] = w.lut[1] = reinterpret_cast<uint8_t*>(lut.data());
    for (int32_t v = 0; v < 256; ++v) w.gridCurve[v] = v * 31;
    for (int32_t t = 0; t < kToneTableSets; ++t)
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t v = 0; v < 256; ++v) w.toneTables[t][j][v] = {v * 16, v * 12, v * 8};
    const int32_t b[6] = {0, 0, 0, 2147483646, 2147483646, 2147483646};
    for (int32_t i = 0; i < 6; ++i) w.vBounds[i] = w.vZone[i] = b[i];
    w.rng[0] = 0x207A4465;
    w.inputKind = kind;
    w.outBits = bits;
    w.channelCount = 8;
    w.lutVariant = 1;
    const int32_t bpp = kind == 4 ? 4 : 8;
    for (int32_t r = 0; r < 2; ++r) {
      in[r].resize(static_cast<size_t>(kWidth) * bpp);
      for (int32_t x = 0; x < kWidth; ++x) {
        // Smooth gradients with a sharp edge every 1000 pixels.
        for (int32_t c = 0; c < bpp; ++c) {
          // The sum can reach 268, so the clamp must come before the cast: converting an
          // out-of-range double to uint8_t is undefined.
          double v = 128 + 100 * std::sin((x + 300 * c) * 0.002) + ((x / 1000) % 2) * 40;
          in[r][static_cast<size_t>(x) * bpp + c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
      }
    }
    // The division drops a partial last byte, which the 8 extra bytes cover: at two bits 2976 + 8
    // = 2984, where 2977 are needed.
    stride = kWidth / (8 / bits) + 8;
    for (auto& o : out) o.assign(static_cast<size_t>(stride) * 8, 0);
    src[0] = src[2] = in[0].data();
    src[1] = src[3] = in[1].data();
    dst[0] = out[0].data();
    dst[1] = out[1].data();
    w.src = src;
    w.dst = dst;
    w.planeStride = stride;
    w.count = kWidth;
  }
};

// Args: lines per call, dispatch level (0 plain, 1 SSE4.1, 2 AVX2).
void RunPage(benchmark::State& state, int32_t kind, int32_t bits) {
  Page page(kind, bits);
  const int32_t rows = static_cast<int32_t>(state.range(0));
  const auto level = static_cast<KernelLevel>(state.range(1));
  // Must precede the kernel calls, since a level above the machine's would execute unsupported
  // instructions.
  if (level > MachineKernelLevel()) {
    state.SkipWithError("this machine does not run the level");
    return;
  }
  V1Work& w = *page.work;
  w.rows = rows;
  w.ops = &KernelOpsFor(level);
  for (auto _ : state) {
    for (int32_t line = 0; line < kHeight; line += rows) {
      w.line = line;
      int32_t status = bits == 2 ? Kernel2(w) : Mode1Kernel8(w);
      benchmark::DoNotOptimize(status);
    }
  }
  // kIsRate only divides by elapsed time, so the iteration count is multiplied in here; one page
  // counts as about 100.2 Mpixel.
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight * state.iterations() / 1e6,
                         benchmark::Counter::kIsRate);
}

void TwoBitColour(benchmark::State& s) { RunPage(s, 4, 2); }
void OneBitColour(benchmark::State& s) { RunPage(s, 4, 1); }
void TwoBitSeparated(benchmark::State& s) { RunPage(s, 9, 2); }
void OneBitSeparated(benchmark::State& s) { RunPage(s, 9, 1); }

BENCHMARK(TwoBitColour)
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(OneBitColour)
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(TwoBitSeparated)
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(OneBitSeparated)
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
