// Fuzzes the ink response reader, the edge-mode-5 copy, the response stamps and the
// tone curves built from them: any bytes, never a read outside the block, a write
// outside the state, the records or the curve list, and no division by zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/memory.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/follow_up.h"
#include "tableset_classic/ink_curves.h"
#include "tableset_classic/tone_path.h"

namespace {

struct State {
  dotgen::FollowUp followUp;
  dotgen::ClassicTables tables;
};

State* Shared() {
  static auto* state = new State();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  // The last four bytes: dot sizes per block (0..3), edge mode, group size and the
  // tone byte value; the rest is the block.
  uint8_t options[4] = {3, 0, 1, 128};
  if (size >= 4) {
    std::memcpy(options, data + size - 4, 4);
    size -= 4;
  }
  State* state = Shared();
  std::memset(state, 0, sizeof *state);
  ToneState& tone = state->followUp.tone;
  tone.tables = &state->tables;
  tone.curvesAdjusted = &state->tables.curvesAdjusted;
  DotTables& dots = state->tables.dots;
  const int32_t sizes = options[0] % 4;
  dots.edgeMode = options[1] % 6;
  dots.recordCount = 10;
  dots.blockCount = 10;
  tone.toneCount = 60;
  for (int32_t i = 0; i < 60; ++i) tone.tone[i] = options[3];
  // Ten inks 0..9 stamped as a tone map would, one block each with rising dots.
  for (int32_t r = 0; r < 10; ++r) {
    InkRecord& record = dots.records[r];
    record.inkCode = r;
    record.blockIndex = r;
    for (int32_t v = 0; v < kLevels; ++v) record.curve[v] = v * 256;
    record.toneStamps[kStampInkCode] = r;
    record.toneStamps[kStampSet] = 1;
    record.toneStamps[kStampGroupSize] = options[2] % 3;
    for (int32_t a = 0; a < 3; ++a) {
      record.toneStamps[kStampItems + 2 * a] = 20 * a + r;
      record.toneStamps[kStampItems + 2 * a + 1] = 255;
    }
    DotBlock& block = dots.blocks[r];
    block.sizeCount = sizes;
    for (int32_t k = 0; k < sizes; ++k) {
      for (int32_t v = 0; v < kLevels; ++v) block.values[v][k] = 16 * v;
      block.sizeValues[k] = 50 * (k + 1);
    }
  }
  tone.inkCount = 10;
  tone.sizeLen = sizes;
  tone.mapVersion = 2;
  const int64_t liveBlocks = HtLiveBlocks();

  const int32_t status = InkResponseReadClassic(tone, std::span<const uint8_t>(data, size));
  if (status != 0 && status != 768) std::abort();
  if (status == 0) {
    if (tone.respInkCount > 19 || tone.respSizeCount < 1 || tone.respSizeCount > 6) std::abort();
    if (dots.edgeMode == 5 && tone.respSizeCount == 1 && EdgeFiveCopy(tone) != 0) return 0;
    StampResponse(tone);
    if (ToneCurvesBuild(tone) == 0) {
      if (BlackCurveCopy(tone) == 0) CurveListApply(tone.curves, dots);
      if (tone.curves.count < 0 || tone.curves.count > 19) std::abort();
    }
  }
  volatile uint32_t sum = 0;
  const auto* words = reinterpret_cast<const uint32_t*>(state);
  for (size_t i = 0; i < sizeof *state / sizeof *words; ++i) sum = sum + words[i];
  if (HtLiveBlocks() != liveBlocks) std::abort();
  return 0;
}
