// Benchmark: a ten-ink Engine V2 context on the delivered extended module at 1440 x 720
// (a 512 x 1024 matrix) with the host's tone bytes, so that the dot tables are
// reshaped: VuveInit + VuveEnd, and VuveGetE3Slut + VuveEnd on the same setting. The
// difference of the two medians is the E3 S-LUT's own cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "api/context.h"
#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_internal.h"
#include "idtable/id_table.h"
#include "module_image.h"

namespace dotgen {
namespace {

constexpr int32_t kScreenMethod = 3;
constexpr int32_t kTenInkLayout = 16;

// Parameter blocks for the ten-ink 1440 x 720 threshold row, RGB input, lines of 11906
// pixels (A4 at 1440 dpi), and 254 tone bytes of 140 under key 514.
struct Params {
  TableSetParams tableSet{};
  EngineParams engine{};
  HtInitParams init{};
  ToneAdjust tone{0, 0, 100, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> toneBytes;
  struct {
    intptr_t count = 1;
    HtKeyedEntry entry[2] = {};
  } directory;

  Params() {
    int32_t rows = 0;
    const IdRowStore& store = bench::ModuleRows(&rows);
    int32_t pick = -1;
    for (int32_t i = 0; i < rows && pick < 0; ++i) {
      const IdTableRow& r = store.rows[i];
      if (r.docTypeIndex == 7 && r.subType != 0 && r.hRes == 1440 && r.vRes == 720 &&
          r.halftoneIndex == kScreenMethod)
        pick = i;
    }
    if (pick < 0) {
      std::fprintf(stderr, "no ten-ink 1440x720 threshold row\n");
      std::abort();
    }
    const IdTableRow& row = store.rows[pick];
    toneBytes = {0, 255, 0};
    toneBytes.resize(3 + 254, 140);
    directory.entry[0] = HtKeyedEntry{HT_KEY_TONE_BYTES, toneBytes.data()};
    tableSet.docType = 7;
    tableSet.mediaNumber = row.mediaNumber;
    tableSet.subType = row.subType;
    tableSet.toneAdjust = &tone;
    tableSet.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    engine.halftoneKind = row.halftoneIndex;
    engine.inputKind = 4;
    engine.inkSetRow = kTenInkLayout;
    engine.hRes = row.hRes;
    engine.vRes = row.vRes;
    engine.outBits = row.outBit;
    engine.maxWidth = 11906;
    init.tableSetA = &tableSet;
    init.engineParams = &engine;
    init.dataModule = bench::ModuleImage().data();
  }
};

void BM_V2ContextCreateEnd(benchmark::State& state) {
  Params p;
  for (auto _ : state) {
    HtContext* context = nullptr;
    const int32_t status = VuveInit(&context, 1, &p.init);
    if (status != HT_OK) {
      state.SkipWithError(("VuveInit " + std::to_string(status)).c_str());
      break;
    }
    const auto* e = static_cast<const EngineV2*>(context->engine->impl);
    if (e->activeDots != e->inkedDots) state.SkipWithError("the dot tables were not reshaped");
    if (VuveEnd(context) != HT_OK) state.SkipWithError("VuveEnd");
  }
}
BENCHMARK(BM_V2ContextCreateEnd)->Unit(benchmark::kMillisecond);

void BM_V2GetE3SlutEnd(benchmark::State& state) {
  Params p;
  for (auto _ : state) {
    HtContext* context = nullptr;
    const void* table = nullptr;
    uint32_t size = 0;
    const int32_t status = VuveGetE3Slut(&context, &table, &size, 1, &p.init);
    if (status != HT_OK) {
      state.SkipWithError(("VuveGetE3Slut " + std::to_string(status)).c_str());
      break;
    }
    const auto* e = static_cast<const EngineV2*>(context->engine->impl);
    if (e->screen[0] != 512 || e->screen[1] != 1024) state.SkipWithError("not a 512 x 1024 matrix");
    state.counters["block_bytes"] = size;
    if (VuveEnd(context) != HT_OK) state.SkipWithError("VuveEnd");
  }
}
BENCHMARK(BM_V2GetE3SlutEnd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dotgen

BENCHMARK_MAIN();
