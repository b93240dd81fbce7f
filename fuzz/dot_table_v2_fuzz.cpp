// Fuzz target for Engine V2's dot-table readers and the slot curves built on them.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine_v2/dot_tables.h"
#include "platform/memory.h"

using namespace dotgen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The last byte picks the layout, bits per dot, method and curve mode; the rest is
  // the resource.
  const uint8_t pick = data[size - 1];
  const V2DotSettings settings{(pick & 1) ? 10 : 8, 1 + ((pick >> 1) & 1), (pick & 4) ? 1 : 3};
  const int32_t curveMode = (pick >> 3) & 3;
  std::span<const uint8_t> bytes(data, size - 1);
  const int64_t start = HtLiveBlocks();
  static auto* table = new V2DotTable;
  static auto* curved = new ToneTriple[kV2Slots][kV2DotEntries];
  static int32_t supplied[kV2Slots][kV2CurveLevels];
  static int32_t curves[kV2Slots][kV2CurveLevels];
  for (auto& c : supplied)
    for (int32_t i = 0; i < kV2CurveLevels; ++i) c[i] = i * 256;
  volatile uint32_t sink = static_cast<uint32_t>(V2ReadDotTable(bytes, settings, table));
  if (V2BuildSlotCurves(*table, curveMode, supplied, curves)) {
    V2ApplySlotCurves(*table, curves, curved);
    for (int32_t s = 0; s < kV2Slots; ++s)
      sink = sink + static_cast<uint32_t>(curved[s][300].large);
  }
  (void)sink;
  if (HtLiveBlocks() != start) std::abort();
  return 0;
}
