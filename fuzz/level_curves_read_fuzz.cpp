// Fuzzes LevelCurvesRead, the second reading of the dot table for the ink path's
// level curves: any bytes, never a read outside the table or the stored length, no
// signed overflow in the mixes, and the work table always released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/memory.h"
#include "tableset_classic/ink_path.h"

namespace {

dotgen::InkPathState* Shared() {
  static auto* state = new dotgen::InkPathState();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  // The last four bytes: the ink mode (1..4), a seed for the rows, the rate of size 2
  // and idLowest; the rest is the dot table.
  uint8_t options[4] = {2, 50, 100, 30};
  if (size >= 4) {
    std::memcpy(options, data + size - 4, 4);
    size -= 4;
  }
  InkPathState* state = Shared();
  std::memset(state, 0, sizeof *state);
  state->inkMode = 1 + options[0] % 4;
  state->cwCount = 20;
  state->inkNum = 20;
  state->measured.inkCount = 20;
  state->measured.rowCount = 3;
  for (int32_t k = 0; k < 3; ++k) {
    for (int32_t i = 0; i < kMaxMeasureValues; ++i) {
      state->measured.rows[k][i] = static_cast<uint8_t>(options[1] + 53 * k + 29 * i);
      state->reference.rows[k][i] = static_cast<uint8_t>(options[1] * 3 + 17 * i);
    }
  }
  state->rates[0] = 100;
  state->rates[1] = 90;
  state->rates[2] = options[2] * 1000003;
  state->idLowest = options[3];
  state->rankUpper = 200;
  const int64_t liveBlocks = HtLiveBlocks();
  const int32_t status = LevelCurvesRead(state, std::span<const uint8_t>(data, size));
  if (status != 0 && status != 768) std::abort();
  if (status == 0 && state->inkMode == kInkModeSingle) std::abort();
  volatile uint32_t sum = 0;
  for (const auto& curve : state->levelCurves) {
    for (uint8_t v : curve) sum = sum + v;
  }
  if (HtLiveBlocks() != liveBlocks) std::abort();
  return 0;
}
