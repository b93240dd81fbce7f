// Fuzzes Engine V2's tone map reader: any bytes, never a read outside the map or the
// tone bytes, a write outside the description, or values out of their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine_v2/ink_description.h"
#include "tableset_extended/extended_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  // The last four bytes: layout (9, 16 or another), bits per dot, tone count with the
  // presence of tone bytes in its top bit, and names; the rest is the map.
  uint8_t options[4] = {9, 1, 0x98, 0};
  if (size >= 4) {
    std::memcpy(options, data + size - 4, 4);
    size -= 4;
  }
  static auto* desc = new InkDescription();
  InkDescription& d = *desc;
  std::memset(&d, 0, sizeof d);
  for (auto& entry : d.inkEntries)
    for (int32_t& w : entry) w = -1;
  for (auto& avg : d.toneAvg)
    for (int32_t& w : avg) w = -1;
  for (int32_t& c : d.slotCode) c = 255;
  constexpr int32_t kLayouts[4] = {9, 16, 15, 9};
  d.layout = kLayouts[options[0] % 4];
  d.bitsPerDot = options[1] % 4;
  std::strcpy(d.microName, options[3] & 1 ? "size17" : "size18");
  std::strcpy(d.inkSetName, options[3] & 2 ? "SET" : "");
  d.tonePresent = options[2] >> 7;
  d.toneCount = (options[2] & 0x7F) * 2;
  // Tone bytes from the map itself, so that their values vary with the input.
  for (int32_t i = 0; i < d.toneCount; ++i)
    d.toneBytes[i] = size == 0 ? 1 : static_cast<uint8_t>(data[i % size] | 1);
  d.toneFlag = d.tonePresent;

  const int32_t result = ToneMapReadV2(std::span<const uint8_t>(data, size), &d);
  if (result != 0 && result != 512 && result != 768) std::abort();
  if (result == 0) {
    if (d.toneFlag != 0 && d.toneFlag != 1) std::abort();
    if (d.selectedGroup < 0 || d.selectedGroup > 2 || d.microIndex < 0 || d.microIndex > 6)
      std::abort();
    for (const auto& avg : d.toneAvg)
      for (int32_t v : avg)
        if (v < -1 || v > 255) std::abort();
    for (int32_t c : d.slotCode)
      if (c < 0 || c > 255) std::abort();
  }
  // Every word of the description, so that anything left unset shows.
  volatile uint32_t sum = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
  for (size_t i = 0; i < sizeof d; ++i) sum = sum + bytes[i];
  return 0;
}
