// Benchmark: creation of a ten-ink Engine V2 context over the delivered extended module
// (VuveInit + VuveEnd) on its 1440 x 720 two-bit threshold row, without tone bytes and
// with tone bytes that reshape every channel's dot triples.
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

// Arg 0: no tone bytes; 1: sixty tone bytes of 200 (every ink and size reshaped).
void BM_V2ContextCreateEnd(benchmark::State& state) {
  const IdTableRow row = TenInkRow();
  const ToneAdjust neutral{0, 0, 100, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> tones = {0, 61, 0};
  tones.resize(3 + 60, 200);
  struct {
    intptr_t count = 1;
    HtKeyedEntry entry[2];
  } directory;
  directory.entry[0] = {HT_KEY_TONE_BYTES, tones.data()};
  directory.entry[1] = {0, nullptr};

  TableSetParams tableSet{};
  tableSet.mediaNumber = row.mediaNumber;
  tableSet.subType = row.subType;
  tableSet.docType = 7;
  tableSet.toneAdjust = &neutral;
  if (state.range(0) == 1) tableSet.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
  EngineParams engine{};
  engine.halftoneKind = row.halftoneIndex;
  engine.inputKind = 4;
  engine.inkSetRow = 16;
  engine.hRes = row.hRes;
  engine.vRes = row.vRes;
  engine.outBits = 2;
  engine.maxWidth = 11906;
  HtInitParams init{};
  init.tableSetA = &tableSet;
  init.engineParams = &engine;
  init.dataModule = Module().data();
  for (auto _ : state) {
    HtContext* context = nullptr;
    const int32_t status = VuveInit(&context, 1, &init);
    if (status != HT_OK) {
      state.SkipWithError(("VuveInit failed: " + std::to_string(status)).c_str());
      break;
    }
    if (VuveEnd(context) != HT_OK) state.SkipWithError("VuveEnd");
  }
}
BENCHMARK(BM_V2ContextCreateEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dotgen

BENCHMARK_MAIN();
