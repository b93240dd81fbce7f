// Fuzzes table 990 of the ink path (short form and keyword text), ColorCnvApply, the
// level curves made from the rows it leaves and the rank table built and applied from
// them: any bytes, never a read outside the text, a write outside the state, the rank
// table or the LUT, no division by zero and no signed overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "platform/memory.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/ink_path.h"

namespace {

struct State {
  dotgen::ClassicTableSet set;
  dotgen::ClassicTables tables;
  dotgen::InkPathState ink;
  dotgen::LevelWork work;
  uint8_t rank[20 * 256];
  uint8_t lut[3 * 8];
  uint8_t grades[21 * 256];
};

State* Shared() {
  static auto* state = new State();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  // The last four bytes: values per record (1..20), records (1..4), the ink-set row and
  // a seed for the measured values; the rest is table 990.
  uint8_t options[4] = {7, 1, 15, 50};
  if (size >= 4) {
    std::memcpy(options, data + size - 4, 4);
    size -= 4;
  }
  State* s = Shared();
  std::memset(s, 0, sizeof *s);
  std::strcpy(s->set.selection.micro, "size17");
  std::strcpy(s->set.selection.inkSet, "INKA");
  s->set.engine.inkSetRow = options[2];
  s->set.engine.hRes = 720;
  s->set.engine.vRes = 720;
  s->set.block = &s->tables;
  s->tables.planeCount = 8;
  s->tables.gridSize[0] = 3;
  s->tables.gridSize[1] = s->tables.gridSize[2] = s->tables.gridSize[3] = 1;
  s->tables.lut = s->lut;
  InkPathState& ink = s->ink;
  ink.owner = &s->set;
  ink.tables = &s->tables;
  ink.inkMode = kInkModeSingle;
  std::memset(ink.weights, '2', sizeof ink.weights);
  ink.cwCount = 1 + options[0] % 20;
  ink.cwRecords = 1 + options[1] % 4;
  for (int32_t i = 0; i < kMaxMeasureValues; ++i) ink.inkOrder[i] = static_cast<uint8_t>(i);
  for (int32_t r = 0; r < kMaxMeasureRecords; ++r) {
    for (int32_t i = 0; i < kMaxMeasureValues; ++i) {
      ink.cwValues[r][i] = static_cast<uint8_t>((options[3] + 37 * r + 11 * i) % 128);
    }
  }
  for (size_t i = 0; i < sizeof s->rank; ++i) s->rank[i] = static_cast<uint8_t>(i);
  ink.rankTable = s->rank;
  for (size_t i = 0; i < sizeof s->grades; ++i) s->grades[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < sizeof s->lut; ++i) s->lut[i] = static_cast<uint8_t>(i * 11);
  for (int32_t j = 0; j < 256; ++j) {
    for (int32_t k = 0; k < 3; ++k) s->work.entry[j][k] = static_cast<uint32_t>((j * (k + 3)) << k);
  }
  const int64_t liveBlocks = HtLiveBlocks();

  const int32_t status = InkTextRead(&ink, std::span<const uint8_t>(data, size));
  if (status != 0 && status != 768 && status != kInkTextNoGroup) std::abort();
  if (status == 0) {
    if (ink.measured.rowCount < 0 || ink.measured.rowCount > 3) std::abort();
    bool go = ink.colorCnvSeen != 0 ? ColorCnvApply(&ink) : ink.inkNum == ink.cwCount;
    if (go && ink.inkNum > ink.cwCount) std::abort();
    if (go) {
      const uint32_t w[3] = {40, 90, 155};
      if (ink.inkMode == kInkModeDual) DualLevelCurves(&ink, s->work, w);
      if (ink.inkMode == kInkModeRate || ink.inkMode == kInkModeRate2) {
        RateLevelCurves(&ink, s->work, w);
      }
      bool apply = false;
      if (RankTableBuild(&ink, s->grades, &apply) == 0 && apply) {
        if (RankTableApply(ink, s->tables) != 0) std::abort();
      }
    }
  }
  volatile uint32_t sum = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s->ink);
  for (size_t i = 0; i < sizeof s->ink; ++i) sum = sum + bytes[i];
  for (uint8_t b : s->rank) sum = sum + b;
  for (uint8_t b : s->lut) sum = sum + b;
  if (HtLiveBlocks() != liveBlocks) std::abort();
  return 0;
}
