// Fuzzes the tone map reader, the version-1 items and the tone stamps: any bytes,
// never a read outside the map, a write outside the state or the records, or counts
// past what the state holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/memory.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/follow_up.h"
#include "tableset_classic/tone_path.h"

namespace {

struct State {
  dotgen::FollowUp followUp;
  dotgen::ClassicTables tables;
};

// Large (about 500 KB): one per process, cleared for every input.
State* Shared() {
  static auto* state = new State();
  return state;
}

// Records for codes 0..15 and a wildcard, each on its own three-size block.
void FillDots(dotgen::DotTables& dots) {
  using namespace dotgen;
  for (int32_t r = 0; r < 17; ++r) {
    dots.records[r].inkCode = r < 16 ? r : kWildcardInk;
    dots.records[r].blockIndex = r;
    dots.records[r].toneStamps[kStampInkCode] = kStampUnset;
    dots.blocks[r].sizeCount = 3;
  }
  dots.recordCount = 17;
  dots.blockCount = 17;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  // The last four bytes: ink-set row, bits per dot (35 now and then), mode flag and
  // tone count; the rest is the map.
  uint8_t options[4] = {15, 2, 0, 60};
  if (size >= 4) {
    std::memcpy(options, data + size - 4, 4);
    size -= 4;
  }
  State* state = Shared();
  std::memset(state, 0, sizeof *state);
  ToneState& tone = state->followUp.tone;
  tone.tables = &state->tables;
  tone.curvesAdjusted = &state->tables.curvesAdjusted;
  FillDots(state->tables.dots);
  std::strcpy(tone.microName, "size17");
  std::strcpy(tone.inkSetName, "SET");
  tone.layout = options[0] % 24;
  tone.bitsPerDot = options[1] == 35 ? 35 : options[1] % 4;
  tone.modeFlag = options[2] & 1;
  tone.toneCount = options[3] % 255;
  const int64_t liveBlocks = HtLiveBlocks();

  const int32_t result = ToneMapReadClassic(tone, std::span<const uint8_t>(data, size));
  if (result != 0 && result != kToneMapNothing && result != 768) std::abort();
  if (result == 0) {
    if (tone.inkCount < 0 || tone.inkCount > 19 || tone.groupSize < 0 || tone.groupSize > 2 ||
        tone.sizeLen < 0 || tone.sizeLen > 6) {
      std::abort();
    }
    if (tone.mapVersion == 1 && tone.groupSize != 0 && ToneItemsV1(tone) != 0) return 0;
    StampToneItems(tone);
  }
  // Every word of the state and the records, so that anything left unset shows.
  volatile uint32_t sum = 0;
  const auto* words = reinterpret_cast<const uint32_t*>(state);
  for (size_t i = 0; i < sizeof *state / sizeof *words; ++i) sum = sum + words[i];
  if (HtLiveBlocks() != liveBlocks) std::abort();
  return 0;
}
