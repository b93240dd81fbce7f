// Benchmark: creation and end of an eight-ink, four-colorant Engine V1 context, and
// the colour look-up table build alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v1/engine_v1.h"
#include "engine_v1/engine_v1_internal.h"
#include "platform/resource_image_writer.h"

namespace dotgen {
namespace {

constexpr int kN = 9;  // source grid points per axis

struct Tables {
  ClassicTables* t = new ClassicTables{};
  std::vector<uint8_t> nodes;
  Tables() {
    std::memset(t, 0, sizeof(*t));
    t->htId = 200;
    t->ubecDither = 714;
    t->ubecVinfo = -1;
    t->planeCount = 8;
    t->balance0 = 130;
    t->balance255 = 100;
    for (int a = 0; a < 4; ++a) {
      t->gridSize[a] = kN;
      t->axisScale[a] = 1.0f;
      for (int k = 0; k < kN; ++k) t->gridPos[a][k] = static_cast<uint8_t>(k * 255 / (kN - 1));
    }
    for (int i = 0; i < kN * kN * kN * kN * 8; ++i) nodes.push_back(static_cast<uint8_t>(i * 37));
    t->lut = nodes.data();
  }
  ~Tables() { delete t; }
};

// Engine creation plus the buffers step, which builds the table: the engine's share of
// a context creation.
void BM_EngineBuffersStep(benchmark::State& state) {
  Tables tables;
  EngineParams p{};
  p.halftoneKind = 3;
  p.inputKind = 4;
  p.inkSetRow = 15;
  p.hRes = p.vRes = 720;
  p.outBits = 2;
  p.maxWidth = 5760;
  const void* const handOver[2] = {tables.t, nullptr};
  const std::vector<uint8_t> none = {0};
  for (auto _ : state) {
    ClassicTables copy = *tables.t;
    (void)copy;
    void* impl = nullptr;
    int32_t next = 0;
    if (V1Create(&p, handOver, &next, &impl) != HT_OK) state.SkipWithError("create");
    if (V1Load(impl, none, &next) != HT_OK) state.SkipWithError("load");
    V1Destroy(impl);
  }
}
BENCHMARK(BM_EngineBuffersStep)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace dotgen

BENCHMARK_MAIN();
