// Benchmark: a whole eight-ink, four-colorant Engine V1 context over the delivered data
// module (VuveInit + VuveEnd), the plane 0 colour look-up table build alone, and the
// E3 S-LUT (VuveGetE3Slut against VuveInit on its setting, and the block alone).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "api/context.h"
#include "dotgen/dotgen.h"
#include "module_image.h"
#include "engine_v1/engine_v1.h"
#include "engine_v1/engine_v1_internal.h"
#include "idtable/id_table.h"
#include "platform/resources.h"
#include "store/container_decoder.h"
#include "tableset_classic/classic_table_set.h"

namespace dotgen {
namespace {

const std::vector<uint8_t>& Module() { return bench::ModuleImage(); }

// Parameter blocks for one row of the module's ID table (row 0 unless told), eight
// inks (ink-set row 15 unless told) from four colorants, lines of 5760 pixels (8
// inches at 720 dpi).
struct Params {
  TableSetParams tableSetA{};
  TableSetParams tableSetB{};
  EngineParams engine{};
  HtInitParams init{};
  bool ok = false;

  explicit Params(int32_t idRow = 0, int32_t inkSetRow = 15) {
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
        IdTableParse(text, store.get(), &status) > idRow) {
      const IdTableRow& row = store->rows[idRow];
      engine.halftoneKind = row.halftoneIndex;
      engine.inputKind = 4;
      engine.inkSetRow = inkSetRow;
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

// The E3 S-LUT's setting: PhotoGlossy at 720x720 (ID row 10), ink-set row 9.
constexpr int32_t kSlutRow = 10;
constexpr int32_t kSlutInkSet = 9;

// VuveInit + VuveEnd and VuveGetE3Slut + VuveEnd on the same setting: their
// difference is what the E3 S-LUT costs a host.
void BM_E3SlutSettingInit(benchmark::State& state) {
  Params p(kSlutRow, kSlutInkSet);
  if (!p.ok) state.SkipWithError("no data module");
  for (auto _ : state) {
    HtContext* context = nullptr;
    if (VuveInit(&context, 1, &p.init) != HT_OK) {
      state.SkipWithError("VuveInit");
      break;
    }
    VuveEnd(context);
  }
}
BENCHMARK(BM_E3SlutSettingInit)->Unit(benchmark::kMillisecond);

void BM_E3SlutGet(benchmark::State& state) {
  Params p(kSlutRow, kSlutInkSet);
  if (!p.ok) state.SkipWithError("no data module");
  for (auto _ : state) {
    HtContext* context = nullptr;
    const void* table = nullptr;
    uint32_t size = 0;
    if (VuveGetE3Slut(&context, &table, &size, 1, &p.init) != HT_OK) {
      state.SkipWithError("VuveGetE3Slut");
      break;
    }
    benchmark::DoNotOptimize(static_cast<const uint8_t*>(table)[size - 1]);
    VuveEnd(context);
  }
}
BENCHMARK(BM_E3SlutGet)->Unit(benchmark::kMillisecond);

// The block alone on a ready engine: released (untimed) and built again.
void BM_E3SlutBlock(benchmark::State& state) {
  Params p(kSlutRow, kSlutInkSet);
  HtContext* context = nullptr;
  if (!p.ok || VuveInit(&context, 1, &p.init) != HT_OK) {
    state.SkipWithError("VuveInit");
    return;
  }
  auto* engine = static_cast<EngineV1*>(context->engine->impl);
  for (auto _ : state) {
    state.PauseTiming();
    HtMemRelease(engine->blocks[BLOCK_SLUT].handle);
    engine->blocks[BLOCK_SLUT] = MemBlock{};
    state.ResumeTiming();
    uint32_t size = 0;
    const void* block = V1GetE3Slut(engine, &size);
    if (block == nullptr) {
      state.SkipWithError("V1GetE3Slut");
      break;
    }
    benchmark::DoNotOptimize(static_cast<const uint8_t*>(block)[size - 1]);
  }
  VuveEnd(context);
}
BENCHMARK(BM_E3SlutBlock)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dotgen

BENCHMARK_MAIN();
