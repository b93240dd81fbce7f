// Benchmark: a whole eight-ink, four-colorant Engine V1 context over the delivered data
// module (VuveInit + VuveEnd), and the plane 0 colour look-up table build alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "api/context.h"
#include "dotgen/dotgen.h"
#include "module_image.h"
#include "engine_v1/engine_v1_internal.h"
#include "idtable/id_table.h"
#include "platform/resources.h"
#include "store/container_decoder.h"
#include "tableset_classic/classic_table_set.h"

namespace dotgen {
namespace {

const std::vector<uint8_t>& Module() { return bench::ModuleImage(); }

// Parameter blocks for row 0 of the module's ID table, eight inks (row 15) from four
// colorants, lines of 5760 pixels (8 inches at 720 dpi).
struct Params {
  TableSetParams tableSetA{};
  TableSetParams tableSetB{};
  EngineParams engine{};
  HtInitParams init{};
  bool ok = false;

  Params() {
    init.tableSetA = &tableSetA;
    init.tableSetB = &tableSetB;
    init.engineParams = &engine;
    init.dataModule = Module().data();
    if (Module().empty()) return;
    ContainerDecoder* decoder = nullptr;
    if (DecoderCreate(&decoder) != 0) return;
    std::span<const uint8_t> text;
    auto store = std::make_unique<IdRowStore>();
    int32_t status = 0;
    if (UnpackBlob(decoder, HtResLoad(Module().data(), 0), &text) == 0 &&
        IdTableParse(text, store.get(), &status) > 0) {
      const IdTableRow& row = store->rows[0];
      engine.halftoneKind = row.halftoneIndex;
      engine.inputKind = 4;
      engine.inkSetRow = 15;
      engine.hRes = row.hRes;
      engine.vRes = row.vRes;
      engine.outBits = row.outBit;
      engine.maxWidth = 5760;
      tableSetA.mediaNumber = row.mediaNumber;
      tableSetA.subType = row.subType;
      tableSetA.docType = 4;
      ok = true;
    }
    DecoderDestroy(decoder);
  }
};

void BM_V1ContextCreateEnd(benchmark::State& state) {
  Params p;
  if (!p.ok) state.SkipWithError("no data module");
  for (auto _ : state) {
    HtContext* context = nullptr;
    if (VuveInit(&context, 1, &p.init) != HT_OK) {
      state.SkipWithError("VuveInit");
      break;
    }
    if (VuveEnd(context) != HT_OK) state.SkipWithError("VuveEnd");
  }
}
BENCHMARK(BM_V1ContextCreateEnd)->Unit(benchmark::kMillisecond);

// BuildColourLut for plane 0 of a ready context; the table set's block is copied back
// into the engine's plane (untimed) because the build rewrites the grid fields.
void BM_V1ColourLutPlane0(benchmark::State& state) {
  Params p;
  HtContext* context = nullptr;
  if (!p.ok || VuveInit(&context, 1, &p.init) != HT_OK) {
    state.SkipWithError("VuveInit");
    return;
  }
  auto* engine = static_cast<EngineV1*>(context->engine->impl);
  const ClassicTables& source = *static_cast<ClassicTableSet*>(context->tableSetA->impl)->block;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(&engine->planeTables[0], &source, sizeof(ClassicTables));
    state.ResumeTiming();
    if (BuildColourLut(engine, 0) != HT_OK) {
      state.SkipWithError("BuildColourLut");
      break;
    }
    benchmark::DoNotOptimize(engine->work->lut[0][12345]);
  }
  VuveEnd(context);
}
BENCHMARK(BM_V1ColourLutPlane0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dotgen

BENCHMARK_MAIN();
