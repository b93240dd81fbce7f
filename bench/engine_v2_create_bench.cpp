// Benchmark: creation of a ten-ink Engine V2 context over the delivered extended module
// (VuveInit + VuveEnd) on its 1440 x 720 two-bit threshold row, without tone bytes and
// with tone bytes that reshape every channel's dot triples; and the same context made
// by VuveGetE3Slut, with its E3 S-LUT.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "module_image.h"

namespace dotgen {
namespace {

const std::vector<uint8_t>& Module() { return bench::ModuleImage(); }

// The extended module's ten-ink 1440 x 720 two-bit threshold row.
IdTableRow TenInkRow() {
  int32_t rows = 0;
  const IdRowStore& store = bench::ModuleRows(&rows);
  for (int32_t i = 0; i < rows; ++i) {
    const IdTableRow& row = store.rows[i];
    if (row.hRes == 1440 && row.vRes == 720 && row.outBit == 2 && row.subType == 1 &&
        row.halftoneIndex == 3)
      return row;
  }
  std::fprintf(stderr, "no ten-ink 1440x720 threshold row\n");
  std::abort();
}

// Parameter blocks of a context on that row, RGB input, lines of 11906 pixels (A4 at
// 1440 dpi); with `tones`, sixty tone bytes of 200 (every ink and size reshaped).
struct TenInkParams {
  ToneAdjust neutral{0, 0, 100, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> tones = std::vector<uint8_t>{0, 61, 0};
  struct {
    intptr_t count = 1;
    HtKeyedEntry entry[2];
  } directory;
  TableSetParams tableSet{};
  EngineParams engine{};
  HtInitParams init{};

  explicit TenInkParams(bool withTones) {
    const IdTableRow row = TenInkRow();
    tones.resize(3 + 60, 200);
    directory.entry[0] = {HT_KEY_TONE_BYTES, tones.data()};
    directory.entry[1] = {0, nullptr};
    tableSet.mediaNumber = row.mediaNumber;
    tableSet.subType = row.subType;
    tableSet.docType = 7;
    tableSet.toneAdjust = &neutral;
    if (withTones) tableSet.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    engine.halftoneKind = row.halftoneIndex;
    engine.inputKind = 4;
    engine.inkSetRow = 16;
    engine.hRes = row.hRes;
    engine.vRes = row.vRes;
    engine.outBits = 2;
    engine.maxWidth = 11906;
    init.tableSetA = &tableSet;
    init.engineParams = &engine;
    init.dataModule = Module().data();
  }
  TenInkParams(const TenInkParams&) = delete;
  TenInkParams& operator=(const TenInkParams&) = delete;
};

// Arg 0: no tone bytes; 1: with the tone bytes.
void BM_V2ContextCreateEnd(benchmark::State& state) {
  const TenInkParams p(state.range(0) == 1);
  for (auto _ : state) {
    HtContext* context = nullptr;
    const int32_t status = VuveInit(&context, 1, &p.init);
    if (status != HT_OK) {
      state.SkipWithError(("VuveInit failed: " + std::to_string(status)).c_str());
      break;
    }
    if (VuveEnd(context) != HT_OK) state.SkipWithError("VuveEnd");
  }
}
BENCHMARK(BM_V2ContextCreateEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same context made by VuveGetE3Slut, which adds the E3 S-LUT of the row's
// 512 x 1024 matrix; the difference of the medians is the block's own cost.
void BM_V2GetE3SlutEnd(benchmark::State& state) {
  const TenInkParams p(state.range(0) == 1);
  for (auto _ : state) {
    HtContext* context = nullptr;
    const void* table = nullptr;
    uint32_t size = 0;
    const int32_t status = VuveGetE3Slut(&context, &table, &size, 1, &p.init);
    if (status != HT_OK) {
      state.SkipWithError(("VuveGetE3Slut failed: " + std::to_string(status)).c_str());
      break;
    }
    state.counters["block_bytes"] = size;
    if (VuveEnd(context) != HT_OK) state.SkipWithError("VuveEnd");
  }
}
BENCHMARK(BM_V2GetE3SlutEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dotgen

BENCHMARK_MAIN();
