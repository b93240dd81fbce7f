// Fuzz target for Engine V1's screen and matrix-offset readers.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "engine_v1/engine_v1_internal.h"
#include "platform/memory.h"

using namespace dotgen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The last byte picks the channel count; the rest is the resource.
  const int32_t channels = data[size - 1] % 12;
  std::span<const uint8_t> bytes(data, size - 1);
  const int64_t start = HtLiveBlocks();
  // One work object serves every input, so it is cleared below lest one input's state reach the
  // next.
  static V1Work* work = new V1Work{};
  *work = V1Work{};
  // Ranges over 0..11: a last byte of 8 gives 8 channels, 12 gives 0.
  work->channelCount = channels;
  MemBlock block{};
  int32_t status = V1ReadScreen(*work, bytes, &block);
  volatile uint32_t sink = static_cast<uint32_t>(status);
  if (status == 0) {
    const auto* m = static_cast<const int16_t*>(block.pointer);
    const uint32_t cells = static_cast<uint32_t>(work->screen[0]) * work->screen[1];
    // Reads two values past the product: a 16 x 16 screen must yield 258 readable ones.
    for (uint32_t i = 0; i < cells + 2; ++i) sink = sink + static_cast<uint16_t>(m[i]);
  }
  if (block.handle != 0) HtFreeLocked(block.handle);
  // The same bytes again, on the work as the screen reader left it, whatever its status.
  status = V1ReadOffsets(*work, bytes);
  for (int32_t v : work->screen) sink = sink + static_cast<uint32_t>(v);
  (void)sink;
  if (HtLiveBlocks() != start) std::abort();
  return 0;
}
