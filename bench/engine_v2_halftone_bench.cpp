// Benchmark: Engine V2's Halftone over a whole A4 page at 1440 x 720 dpi (11906 x 8417
// pixels), eight inks, rows of the delivered extended module: threshold rows (method 3)
// and error-diffusion rows (method 1: output channels 4, 5 and 6 diffuse, the others
// threshold); RGB and 16-bit input, one and two bits, one and two lines per call. Reports
// Mpixel/s of the calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "idtable/id_table.h"
#include "module_image.h"
#include "platform/resources.h"
#include "store/container_decoder.h"

namespace dotgen {
namespace {

constexpr int32_t kWidth = 11906;
constexpr int32_t kHeight = 8417;
constexpr int32_t kStripLines = 256;  // the picture repeats every 256 lines down the page
constexpr int32_t kInks = 8;

const std::vector<uint8_t>& Module() { return bench::ModuleImage(); }

// The extended module's eight-ink row for 1440 x 720 at `bits` and halftone `method`.
IdTableRow RowFor(int32_t bits, int32_t method) {
  int32_t rows = 0;
  const IdRowStore& store = bench::ModuleRows(&rows);
  for (int32_t i = 0; i < rows; ++i) {
    const IdTableRow& row = store.rows[i];
    if (row.hRes == 1440 && row.vRes == 720 && row.outBit == bits && row.subType == 0 &&
        row.halftoneIndex == method)
      return row;
  }
  std::fprintf(stderr, "no eight-ink 1440x720 row with %d bits and method %d\n", bits, method);
  std::abort();
}

// Smooth shading, a hard-edged shape, paper-white bands and fine grain, as levels 0..1.
double Tone(int32_t x, int32_t y, int32_t channel) {
  const double u = double(x) / kWidth, v = double(y) / kStripLines;
  double t = 0.5 + 0.4 * std::sin(6.0 * u + 2.0 * v + channel);
  const double dx = u - 0.3, dy = v - 0.5;
  if (dx * dx * 16.0 + dy * dy < 0.08) t = 0.9;
  if (x % 2000 < 300) t = 0.0;
  return std::fmin(1.0, std::fmax(0.0, t + ((x * 7919 + y * 104729) % 13) / 1300.0));
}

// 4-byte RGB pixels (byte 0 unused).
const std::vector<uint8_t>& RgbStrip() {
  static const std::vector<uint8_t> strip = [] {
    std::vector<uint8_t> px(size_t{kWidth} * kStripLines * 4);
    for (int32_t y = 0; y < kStripLines; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t c = 0; c < 3; ++c)
          px[(size_t{kWidth} * y + x) * 4 + 1 + c] =
              static_cast<uint8_t>(255.0 * (1.0 - Tone(x, y, c)) + 0.5);
    return px;
  }();
  return strip;
}

// Eight little-endian 16-bit ink values per pixel.
const std::vector<uint8_t>& WideStrip() {
  static const std::vector<uint8_t> strip = [] {
    std::vector<uint8_t> px(size_t{kWidth} * kStripLines * kInks * 2);
    for (int32_t y = 0; y < kStripLines; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t c = 0; c < kInks; ++c) {
          const auto v = static_cast<uint32_t>(65535.0 * Tone(x, y, c) * 0.5 + 0.5);
          uint8_t* p = &px[((size_t{kWidth} * y + x) * kInks + c) * 2];
          p[0] = static_cast<uint8_t>(v);
          p[1] = static_cast<uint8_t>(v >> 8);
        }
    return px;
  }();
  return strip;
}

// Args: bits, input kind (4: RGB, 9: 16-bit), lines per call, halftone method.
void BM_V2HalftonePage(benchmark::State& state) {
  const int32_t bits = static_cast<int32_t>(state.range(0));
  const int32_t kind = static_cast<int32_t>(state.range(1));
  const int32_t linesPerCall = static_cast<int32_t>(state.range(2));
  const int32_t method = static_cast<int32_t>(state.range(3));
  const IdTableRow row = RowFor(bits, method);
  const std::vector<uint8_t>& strip = kind == 9 ? WideStrip() : RgbStrip();
  const size_t inLine = size_t{kWidth} * (kind == 9 ? kInks * 2 : 4);

  const ToneAdjust neutral{0, 0, 100, 0, 0, 0, 0, 0, 0};
  TableSetParams tableSet{};
  tableSet.mediaNumber = row.mediaNumber;
  tableSet.subType = row.subType;
  tableSet.docType = 7;
  tableSet.toneAdjust = &neutral;
  EngineParams engine{};
  engine.halftoneKind = row.halftoneIndex;
  engine.inputKind = kind;
  engine.inkSetRow = 9;
  engine.hRes = row.hRes;
  engine.vRes = row.vRes;
  engine.outBits = bits;
  engine.maxWidth = kWidth;
  HtInitParams init{};
  init.tableSetA = &tableSet;
  init.engineParams = &engine;
  init.dataModule = Module().data();
  HtContext* context = nullptr;
  int32_t status = VuveInit(&context, 1, &init);
  if (status != HT_OK) {
    state.SkipWithError(("VuveInit failed: " + std::to_string(status)).c_str());
    return;
  }
  const int32_t stride = (kWidth * bits + 7) / 8;
  std::vector<uint8_t> band(size_t{2} * stride * kInks);
  uint8_t* out[2] = {band.data(), band.data() + size_t(stride) * kInks};
  uint64_t sink = 0;
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight && status == HT_OK; y += linesPerCall) {
      const int32_t rows = (linesPerCall == 2 && y + 1 < kHeight) ? 2 : 1;
      const uint8_t* in[2] = {&strip[inLine * (y % kStripLines)],
                              &strip[inLine * ((y + rows - 1) % kStripLines)]};
      status = Halftone(context, in, out, stride, 0, kWidth, 0, rows, y, 0, 0);
      sink += band[y % band.size()];
    }
    if (status == HT_OK) status = HalftonePageEnd(context);
    if (status != HT_OK) {
      state.SkipWithError(("Halftone failed: " + std::to_string(status)).c_str());
      break;
    }
    benchmark::DoNotOptimize(sink);
  }
  VuveEnd(context);
  state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::to_string(bits) + " bit, " + (kind == 9 ? "16-bit" : "RGB") + ", " +
                 std::to_string(linesPerCall) + " line(s)/call, " +
                 (method == 1 ? "error diffusion" : "threshold"));
}

BENCHMARK(BM_V2HalftonePage)
    ->ArgNames({"bits", "kind", "lines", "method"})
    ->ArgsProduct({{2, 1}, {4, 9}, {1, 2}, {3}})
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Error diffusion: two bits on 1440 x 720 run 2-B (W2-B for 16-bit input), one bit 1-B.
BENCHMARK(BM_V2HalftonePage)
    ->ArgNames({"bits", "kind", "lines", "method"})
    ->ArgsProduct({{2, 1}, {4, 9}, {2}, {1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dotgen

BENCHMARK_MAIN();
