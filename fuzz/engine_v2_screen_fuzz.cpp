// Fuzz target for Engine V2's screen and screen-offset load steps.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine_v2/engine_v2.h"
#include "engine_v2/engine_v2_internal.h"
#include "platform/memory.h"

using namespace dotgen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The last byte picks the layout and the line width; the rest is the resource, fed
  // to the screen step and then, when that loads, to the offsets step.
  const uint8_t pick = data[size - 1];
  std::span<const uint8_t> bytes(data, size - 1);
  const int64_t start = HtLiveBlocks();
  static auto* tables = new ExtendedTables;
  std::memset(tables, 0, sizeof(*tables));
  tables->smbIndex = 1;
  tables->ditherIndex = 2;
  tables->vinfoIndex = 3;
  tables->inkDesc.curveMode = 2;
  EngineParams params{};
  params.halftoneKind = 3;
  params.inputKind = 1;
  params.inkSetRow = (pick & 1) ? 16 : 9;
  params.hRes = params.vRes = 720;
  params.outBits = 2;
  params.maxWidth = (pick >> 1) * 7;
  const void* handOver[2] = {tables, nullptr};
  void* impl = nullptr;
  int32_t next = 0;
  if (V2Create(&params, handOver, &next, &impl) != 0) std::abort();
  auto* e = static_cast<EngineV2*>(impl);
  e->chainStep = 1;  // past the dot table
  volatile uint32_t sink = 0;
  if (V2Load(e, bytes, &next) == 0) {
    const uint32_t cells = static_cast<uint32_t>(e->screen[0]) * e->screen[1];
    for (uint32_t i = 0; i < cells + 2; ++i)
      sink = sink + static_cast<uint16_t>(e->screenMatrix[i]);
    sink = sink + static_cast<uint32_t>(V2Load(e, bytes, &next));
    for (int32_t v : e->screen) sink = sink + static_cast<uint32_t>(v);
  }
  (void)sink;
  V2Destroy(e);
  if (HtLiveBlocks() != start) std::abort();
  return 0;
}
