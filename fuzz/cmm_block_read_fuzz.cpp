// Fuzzes the classic colour-conversion block reader and the finishing steps that
// evaluate its LUT. The last four bytes choose the ink-set row (monochrome or not),
// the document type, the ink scale and the option byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/memory.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/cmm_block_read.h"
#include "tableset_classic/lut_finish.h"

using namespace dotgen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t* options = data + size - 4;
  size -= 4;
  const int64_t start = HtLiveBlocks();

  const uint32_t scale = 256u * (options[2] & 7);
  const uint8_t option = options[3] & 1;
  struct {
    intptr_t count;
    HtKeyedEntry entry[3];
  } directory = {2, {{kKeyInkScale, &scale}, {HT_KEY_OPTION_BYTE, &option}, {0, nullptr}}};

  TableSetParams params{};
  params.docType = (options[1] & 1) ? 2 : 4;
  params.docTypeModifier = (options[1] >> 1) & 1;
  params.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
  EngineParams engine{};
  engine.halftoneKind = 3;
  engine.inputKind = 4;
  engine.inkSetRow = (options[0] & 1) ? 0 : 9;

  int32_t next = 0;
  void* impl = nullptr;
  if (ClassicCreate(params, engine, &next, &impl, 0) != HT_OK) return 0;
  auto* set = static_cast<ClassicTableSet*>(impl);
  set->channelMap = ChannelMap{4, {0, 1, 2}};
  if (CmmBlockRead(set, std::span<const uint8_t>(data, size)) == HT_OK &&
      FinishInkScale(*set) == HT_OK) {
    ClearInkTen(*set);
    FinishLevelTable(*set);
    volatile uint32_t sum = 0;
    const ClassicTables& t = *set->block;
    size_t bytes = static_cast<size_t>(t.planeCount);
    for (int32_t g : t.gridSize) bytes *= static_cast<size_t>(g);
    for (size_t i = 0; i < bytes; ++i) sum = sum + t.lut[i];
    for (uint8_t b : t.blackLevels) sum = sum + b;
  }
  ClassicDestroy(impl);
  if (HtLiveBlocks() != start) std::abort();
  return 0;
}
