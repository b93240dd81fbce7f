// Fuzzes the dot table reader and both fit tests: any bytes, never a read outside the
// table, a write outside the area or an area whose counts exceed what it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "platform/memory.h"
#include "tableset_classic/dot_table.h"

namespace {

// The area is large (about 363 KB): one per process, cleared for every input.
dotgen::DotTables* Area() {
  static auto* area = new dotgen::DotTables();
  return area;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  // The last two bytes choose the bits per dot (low 2 bits) and the ink-set row
  // (signed, so rows below 0 and above 23 come up too); the rest is the table.
  int32_t bitsPerDot = 2;
  int32_t inkSetRow = 3;
  if (size >= 2) {
    bitsPerDot = data[size - 2] & 3;
    inkSetRow = static_cast<int8_t>(data[size - 1]);
    size -= 2;
  }
  const int64_t liveBlocks = HtLiveBlocks();
  DotTables* area = Area();
  std::memset(area, 0, sizeof *area);
  const int32_t status = DotTableRead(area, std::span<const uint8_t>(data, size));
  if (status != 0 && status != 768 && status != 992) std::abort();
  int32_t fits = 0;
  if (status == 0) {
    if (area->blockCount < 0 || area->blockCount > kDotBlocks || area->recordCount < 0 ||
        area->recordCount > kInkRecords || area->edgeMode < 0 || area->edgeMode > 5) {
      std::abort();
    }
    fits = DotTableFitBits(area, bitsPerDot) + DotTableFitInkSet(area, inkSetRow);
    if (area->recordCount > kInkRecords) std::abort();
    for (int32_t code = -1; code <= 255; ++code) {
      const DotBlock* block = DotBlockFind(static_cast<const DotTables*>(area), code);
      if (block != nullptr && (block < area->blocks || block >= area->blocks + kDotBlocks)) {
        std::abort();
      }
    }
  }
  // Every word of the area, so that anything left uninitialised shows.
  volatile uint32_t sum = static_cast<uint32_t>(fits);
  const auto* words = reinterpret_cast<const uint32_t*>(area);
  for (size_t i = 0; i < sizeof *area / sizeof *words; ++i) sum = sum + words[i];
  if (HtLiveBlocks() != liveBlocks) std::abort();
  return 0;
}
