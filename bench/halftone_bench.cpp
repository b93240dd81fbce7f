// Benchmark: Halftone over a whole A4 page at 1440 x 720 dpi (11906 x 8417 pixels), eight
// inks, over the delivered data module; colorant and separated input, one and two bits,
// one and two lines per call. Reports Mpixel/s of the halftone calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dotgen/dotgen.h"
#include "idtable/id_table.h"
#include "kernels/dispatch.h"
#include "module_image.h"
#include "platform/resources.h"
#include "store/container_decoder.h"

namespace dotgen {
namespace {

constexpr int32_t kWidth = 11906;
constexpr int32_t kHeight = 8417;
constexpr int32_t kStripLines = 512;  // the picture repeats every 512 lines down the page
constexpr int32_t kInkSetRow = 15;    // eight inks

const std::vector<uint8_t>& Module() { return bench::ModuleImage(); }

// The module's first ID-table row for 1440 x 720 at `bits`.
IdTableRow RowFor(int32_t bits) {
  int32_t rows = 0;
  const IdRowStore& store = bench::ModuleRows(&rows);
  for (int32_t i = 0; i < rows; ++i) {
    const IdTableRow& row = store.rows[i];
    if (row.hRes == 1440 && row.vRes == 720 && row.outBit == bits) return row;
  }
  std::fprintf(stderr, "no 1440x720 row with %d bits\n", bits);
  std::abort();
}

// A photographic-like picture, C M Y K per pixel: smooth shading, a soft vignette, a
// few hard-edged shapes and fine texture.
const std::vector<uint8_t>& ColorantStrip() {
  static const std::vector<uint8_t> strip = [] {
    std::vector<uint8_t> px(size_t{kWidth} * kStripLines * 4);
    for (int32_t y = 0; y < kStripLines; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const double u = double(x) / kWidth, v = double(y) / kStripLines;
        double c = 0.5 + 0.4 * std::sin(6.0 * u + 2.0 * v);
        double m = 0.45 + 0.35 * std::cos(4.0 * u - 3.0 * v);
        double ye = 0.3 + 0.3 * u;
        double k = 0.15 * ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 4.0;
        const double dx = u - 0.3, dy = v - 0.5;
        if (dx * dx * 16.0 + dy * dy < 0.08) c = 0.05, m = 0.9, ye = 0.8;  // hard edge
        if ((x / 1500 + y / 128) % 5 == 0) k = 0.85;                       // dark blocks
        if (x % 2000 < 300) c = m = ye = k = 0.0;                          // paper white
        const double grain = ((x * 7919 + y * 104729) % 13) / 1300.0;
        const double values[4] = {c, m, ye, k};
        for (int ch = 0; ch < 4; ++ch) {
          const double s = std::fmin(1.0, std::fmax(0.0, values[ch] + grain));
          px[(size_t{kWidth} * y + x) * 4 + ch] = static_cast<uint8_t>(s * 255.0 + 0.5);
        }
      }
    }
    return px;
  }();
  return strip;
}

// The same picture as eight ink values per pixel (dark and light cyan and magenta,
// yellow, black, two greys).
const std::vector<uint8_t>& SeparatedStrip() {
  static const std::vector<uint8_t> strip = [] {
    const std::vector<uint8_t>& cmyk = ColorantStrip();
    std::vector<uint8_t> px(size_t{kWidth} * kStripLines * 8);
    auto light = [](int32_t v) {
      return static_cast<uint8_t>(v < 128 ? 2 * v : 255 - 2 * (v - 128));
    };
    auto dark = [](int32_t v) { return static_cast<uint8_t>(v < 128 ? 0 : 2 * (v - 128) + 1); };
    for (size_t i = 0; i < size_t{kWidth} * kStripLines; ++i) {
      const uint8_t* s = &cmyk[i * 4];
      uint8_t* d = &px[i * 8];
      d[0] = dark(s[0]), d[1] = light(s[0]), d[2] = dark(s[1]), d[3] = light(s[1]);
      d[4] = s[2], d[5] = s[3], d[6] = static_cast<uint8_t>(s[3] / 2),
      d[7] = static_cast<uint8_t>(s[3] / 4);
    }
    return px;
  }();
  return strip;
}

// The kernel level names that DOTGEN_KERNELS takes, by level.
constexpr const char* kLevelNames[3] = {"plain", "sse4.1", "avx2"};

// Args: bits, input kind, lines per call, highest kernel level (0 plain, 1 SSE4.1, 2 AVX2;
// the context is created under DOTGEN_KERNELS of that level), and the lines of one
// iteration: the page, or a band of 64 lines (the unit a profile of the call path takes).
void HalftoneLines(benchmark::State& state, int32_t height) {
  const int32_t bits = static_cast<int32_t>(state.range(0));
  const int32_t kind = static_cast<int32_t>(state.range(1));
  const int32_t linesPerCall = static_cast<int32_t>(state.range(2));
  const int32_t level = static_cast<int32_t>(state.range(3));
  if (level > static_cast<int32_t>(MachineKernelLevel())) {
    state.SkipWithError("this machine does not run the level");
    return;
  }
  const IdTableRow row = RowFor(bits);
  const std::vector<uint8_t>& strip = kind == 4 ? ColorantStrip() : SeparatedStrip();
  const size_t inLine = size_t{kWidth} * (kind == 4 ? 4 : 8);

  TableSetParams tableSet{};
  tableSet.mediaNumber = row.mediaNumber;
  tableSet.subType = row.subType;
  tableSet.docType = 4;
  EngineParams engine{};
  engine.halftoneKind = row.halftoneIndex;
  engine.inputKind = kind;
  engine.inkSetRow = kInkSetRow;
  engine.hRes = row.hRes;
  engine.vRes = row.vRes;
  engine.outBits = bits;
  engine.maxWidth = kWidth;
  HtInitParams init{};
  init.tableSetA = &tableSet;
  init.engineParams = &engine;
  init.dataModule = Module().data();
  HtContext* context = nullptr;
  setenv("DOTGEN_KERNELS", kLevelNames[level], 1);
  int32_t status = VuveInit(&context, 1, &init);
  unsetenv("DOTGEN_KERNELS");
  if (status != HT_OK) {
    state.SkipWithError("VuveInit failed");
    return;
  }
  const int32_t planes = HalftoneOutColorNum(kInkSetRow);
  const int32_t stride = (kWidth * bits + 7) / 8;
  std::vector<uint8_t> band(size_t{2} * stride * planes);
  uint8_t* out[2] = {band.data(), band.data() + size_t(stride) * planes};
  uint64_t sink = 0;

  for (auto _ : state) {
    for (int32_t y = 0; y < height && status == HT_OK; y += linesPerCall) {
      const int32_t rows = (linesPerCall == 2 && y + 1 < height) ? 2 : 1;
      const uint8_t* in[2] = {&strip[inLine * (y % kStripLines)],
                              &strip[inLine * ((y + rows - 1) % kStripLines)]};
      status = Halftone(context, in, out, stride, 0, kWidth, 0, rows, y, 0, 0);
      sink += band[y % band.size()];
    }
    if (status == HT_OK) status = HalftonePageEnd(context);
    if (status != HT_OK) {
      state.SkipWithError("Halftone failed");
      break;
    }
    benchmark::DoNotOptimize(sink);
  }
  VuveEnd(context);
  state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::to_string(bits) + " bit, kind " + std::to_string(kind) + ", " +
                 std::to_string(linesPerCall) + " line(s)/call, " + kLevelNames[level]);
}

void BM_HalftonePage(benchmark::State& state) { HalftoneLines(state, kHeight); }
void BM_HalftoneBand(benchmark::State& state) { HalftoneLines(state, 64); }

BENCHMARK(BM_HalftonePage)
    ->ArgNames({"bits", "kind", "lines", "level"})
    ->ArgsProduct({{2, 1}, {4, 9}, {1, 2}, {0, 1, 2}})
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_HalftoneBand)
    ->ArgNames({"bits", "kind", "lines", "level"})
    ->ArgsProduct({{2, 1}, {4, 9}, {1, 2}, {0, 2}})
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dotgen

BENCHMARK_MAIN();
