// Fuzzes the host's measurement list (key 512) and the ink-order table 980: any bytes,
// never a read outside the list's longest valid length or the table, and every order
// entry that the rank table is indexed by lies below the value count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "tableset_classic/ink_path.h"

namespace {

dotgen::InkPathState* Shared() {
  static auto* state = new dotgen::InkPathState();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  // The first byte splits the input: that many bytes (at most 101, the longest valid
  // list) are the measurement list, the rest is table 980.
  if (size < 1) return 0;
  const size_t listBytes = data[0] % 102;
  ++data;
  --size;
  if (listBytes > size) return 0;
  // The list reader has no length: it reads up to the longest valid list, so it gets
  // a copy padded to that length with list ends.
  uint8_t list[101];
  std::memset(list, 255, sizeof list);
  std::memcpy(list, data, listBytes);
  InkPathState* state = Shared();
  std::memset(state, 0, sizeof *state);
  for (int32_t i = 0; i < kMaxMeasureValues; ++i) state->inkOrder[i] = static_cast<uint8_t>(i);
  const bool valid = InkMeasurementsRead(list, state);
  if (valid) {
    if (state->cwCount > kMaxMeasureValues || state->cwRecords < 1 ||
        state->cwRecords > kMaxMeasureRecords) {
      std::abort();
    }
  } else {
    state->cwId = 7;
    state->cwCount = 7;
  }
  const int32_t status =
      InkOrderRead(state, std::span<const uint8_t>(data + listBytes, size - listBytes));
  if (status != 0 && status != 768) std::abort();
  if (status == 0) {
    for (int32_t i = 0; i < state->cwCount; ++i) {
      if (state->inkOrder[i] >= state->cwCount) std::abort();
    }
  }
  volatile uint32_t sum = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(state);
  for (size_t i = 0; i < sizeof *state; ++i) sum = sum + bytes[i];
  return 0;
}
