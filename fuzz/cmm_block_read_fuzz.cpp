// Fuzzes the classic colour-block stage: the colour-conversion block reader, for a
// three-input LUT the block's own corrections (document type 2) and the host's
// colour adjustments, then the finishing steps that evaluate the LUT. The last four
// bytes choose the settings:
//   byte 0: bit 0 ink-set row 0 (monochrome) or 9;
//   byte 1: bit 0 document type 2 or 4, bit 1 modifier 1, bits 2-4 brightness,
//           bits 5-7 contrast;
//   byte 2: bits 0-2 ink scale, bits 3-5 saturation, bits 6-7 offset of channel 0;
//   byte 3: bit 0 option byte, bits 1-3 gamma level (key 1), bit 4 the host's tone
//           tables (key 256), bit 5 those tables behind a "ZEVE" head.
// Adjustment values include ones outside their range, which must be refused cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/lut_finish.h"

using namespace dotgen;

namespace {

constexpr int32_t kAdjustments[8] = {0, 50, -50, 20, -20, 7, -33, 51};
constexpr int32_t kGammaLevels[8] = {-1, 0, 100, 150, 213, 300, 99, 301};  // -1: no key 1
constexpr size_t kZeveOffset = 112;

// The host's tone tables: channel c maps v to 255 - v, v, or v / 2.
struct ToneTables {
  uint8_t plain[768];
  uint8_t zeve[kZeveOffset + 768];
  ToneTables() {
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) {
        plain[c * 256 + v] = static_cast<uint8_t>(c == 0 ? 255 - v : c == 1 ? v : v / 2);
      }
    }
    std::memset(zeve, 0, sizeof zeve);
    std::memcpy(zeve, "ZEVE", 4);
    const uint32_t at = kZeveOffset;
    for (int i = 0; i < 4; ++i) zeve[100 + i] = static_cast<uint8_t>(at >> (8 * i));
    std::memcpy(zeve + kZeveOffset, plain, sizeof plain);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t* options = data + size - 4;
  size -= 4;
  const int64_t start = HtLiveBlocks();
  static const ToneTables tones;

  const uint32_t scale = 256u * (options[2] & 7);
  const uint8_t option = options[3] & 1;
  const int32_t gamma = kGammaLevels[(options[3] >> 1) & 7];
  struct {
    intptr_t count;
    HtKeyedEntry entry[5];
  } directory = {0, {}};
  auto add = [&directory](intptr_t key, const void* value) {
    directory.entry[directory.count++] = HtKeyedEntry{key, value};
  };
  add(kKeyInkScale, &scale);
  add(HT_KEY_OPTION_BYTE, &option);
  if (gamma >= 0) add(HT_KEY_GAMMA_LEVEL, &gamma);
  if (options[3] & 16) add(HT_KEY_TONE_TABLES, (options[3] & 32) ? tones.zeve : tones.plain);

  TableSetParams params{};
  params.docType = (options[1] & 1) ? 2 : 4;
  params.docTypeModifier = (options[1] >> 1) & 1;
  params.brightness = kAdjustments[(options[1] >> 2) & 7];
  params.contrast = kAdjustments[(options[1] >> 5) & 7];
  params.saturation = kAdjustments[(options[2] >> 3) & 7];
  params.offset0 = kAdjustments[(options[2] >> 6) & 3];
  params.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
  EngineParams engine{};
  engine.halftoneKind = 3;
  engine.inputKind = 4;
  engine.inkSetRow = (options[0] & 1) ? 0 : 9;

  int32_t next = 0;
  void* impl = nullptr;
  if (ClassicCreate(params, engine, &next, &impl, 0) != HT_OK) return 0;
  auto* set = static_cast<ClassicTableSet*>(impl);
  // The colour-block stage as the chain runs it after an ID-table row of version 521
  // that names no source profile and no other colour tables: the block, then for a
  // three-input LUT the document-type-2 corrections and the derived tables.
  set->selection.clutId = -1;
  set->selection.ecnvId = -1;
  set->selection.csmatId = -1;
  set->selection.srcProfId = -1;
  set->selection.version = 521;
  set->stage = kStageColourBlock;
  if (ClassicLoad(impl, std::span<const uint8_t>(data, size), &next) == HT_OK &&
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
