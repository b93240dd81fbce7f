// Test helper: walks an E3 S-LUT block chunk by chunk and reads its little-endian
// fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dotgen::testing {

struct SlutChunk {
  uint32_t tag, length;
  size_t data;  // offset of the data in the block
};

// The chunks up to and including the end chunk {0, 0}; stops early when a header
// would run past `size`.
inline std::vector<SlutChunk> SlutChunks(const uint8_t* block, uint32_t size) {
  std::vector<SlutChunk> chunks;
  size_t at = 0;
  while (at <= size && size - at >= 8) {
    uint32_t tag, length;
    std::memcpy(&tag, block + at, 4);
    std::memcpy(&length, block + at + 4, 4);
    chunks.push_back({tag, length, at + 8});
    if (tag == 0 && length == 0) break;
    at += 8 + size_t{length};
  }
  return chunks;
}

inline uint32_t SlutU16(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8; }
inline uint32_t SlutU32(const uint8_t* p) { return SlutU16(p) | SlutU16(p + 2) << 16; }

}  // namespace dotgen::testing
