// Fuzzes Engine V2's ink response reader and what follows it: the correction values of
// every channel and the reshaping of a slot by them. Any bytes, never a read outside
// the block, a write outside the response, a division by zero or an amount that
// overflows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/ink_description.h"

namespace {

struct State {
  dotgen::InkResponse response;
  dotgen::InkDescription desc;
  dotgen::ToneTriple dots[dotgen::kV2DotEntries];
  dotgen::ToneTriple out[dotgen::kV2DotEntries];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  // The last four bytes: channel count and bits per dot, a tone value, a dot code and
  // a dot-table shape; the rest is the block.
  uint8_t options[4] = {8, 128, 3, 0};
  if (size >= 4) {
    std::memcpy(options, data + size - 4, 4);
    size -= 4;
  }
  // The reader looks only at the engine's channel count and bits per dot.
  static auto* engine = new EngineV2();
  static auto* state = new State();
  std::memset(state, 0, sizeof *state);
  engine->channelCount = options[0] & 1 ? 10 : 8;
  engine->bitsPerDot = options[0] & 2 ? 2 : 1;

  const int32_t result =
      InkResponseReadV2(engine, std::span<const uint8_t>(data, size), &state->response);
  if (result != 0 && result != 768) std::abort();
  if (result != 0) return 0;
  const InkResponse& r = state->response;
  if (r.inkCount < engine->channelCount || r.inkCount > 32 || r.sizeCount > 3) std::abort();

  // Corrections of every ink the block holds, at tone values around the option's.
  InkDescription& d = state->desc;
  const int32_t dotCode = options[2] % 5;
  for (int32_t j = 0; j < kV2DotEntries; ++j) {
    const int32_t v = options[3] & 1 ? (j * 8 > 4080 ? 4080 : j * 8) : j * (options[3] >> 1) / 64;
    state->dots[j] = {v, v / 2, v / 3};
  }
  const int32_t scales[3] = {6553, options[3], 155};
  for (int32_t g = 0; g < r.inkCount; ++g) {
    for (int32_t k = 0; k < 3; ++k) d.toneAvg[0][k] = options[1] + 60 * k - 60;
    int32_t correction[3];
    const int32_t status = V2Corrections(d, r, 0, r.inks[g].inkCode, correction);
    if (status != 0 && status != 768) std::abort();
    if (status != 0) continue;
    const int32_t reshaped = V2ReshapeSlot(state->dots, scales, dotCode, correction, state->out);
    if (reshaped != 0 && reshaped != 512 && reshaped != 768) std::abort();
    if (reshaped != 0) continue;
    for (const ToneTriple& t : state->out)
      if (t.small < 0 || t.small > 4080 || t.medium < 0 || t.large < 0) std::abort();
  }
  volatile uint32_t sum = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(state);
  for (size_t i = 0; i < sizeof *state; ++i) sum = sum + bytes[i];
  return 0;
}
