// Chunk framing of the E3 S-LUT that both engines hand out: uint32 tag, uint32 length
// (a multiple of 4), then the data, little-endian on any host, in a zero-filled
// block. The matrix and offset chunks have one form in both engines' blocks.
#pragma once

#include <cstdint>

namespace dotgen {

inline constexpr uint32_t kSlutChunkHead = 8;         // tag and length
inline constexpr uint32_t kSlutTagChannel = 0x10001;  // + channel position
inline constexpr uint32_t kSlutTagLevels = 0x20001;   // grid (Engine V1), level map (V2)
inline constexpr uint32_t kSlutTagMatrix = 0x30001;
inline constexpr uint32_t kSlutTagOffsets = 0x30003;  // + slot
inline constexpr uint32_t kSlutTagEnd = 0;
inline constexpr uint32_t kSlutMatrixHead = 16;
inline constexpr uint32_t kSlutOffsetsLength = 8;

constexpr uint32_t SlutRoundUp4(uint64_t n) {
  return static_cast<uint32_t>((n + 3) & ~uint64_t{3});
}
constexpr uint32_t SlutRoundUp2(uint32_t n) { return n + (n & 1); }

inline void SlutPut8(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v); }
inline void SlutPut16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void SlutPut32(uint8_t* p, uint32_t v) {
  SlutPut16(p, v & 0xFFFF);
  SlutPut16(p + 2, v >> 16);
}

// Writes chunk headers one after the other from the start of a block.
class SlutChunkWriter {
 public:
  explicit SlutChunkWriter(uint8_t* block) : at_(block) {}
  // Writes the header; returns where the chunk's data starts.
  uint8_t* Chunk(uint32_t tag, uint32_t length) {
    SlutPut32(at_, tag);
    SlutPut32(at_ + 4, length);
    uint8_t* data = at_ + kSlutChunkHead;
    at_ = data + length;
    return data;
  }

 private:
  uint8_t* at_;
};

// Length of the matrix chunk of an mw x mh matrix: its values and the 16-byte head.
constexpr uint32_t SlutMatrixLength(int32_t mw, int32_t mh) {
  return SlutRoundUp4(uint64_t(uint32_t(mw)) * uint64_t(uint32_t(mh)) * 2 + kSlutMatrixHead);
}

// Matrix chunk data: 1, mw, mh, 1, the attribute flag and value, then the first
// mw x mh values of the matrix as stored (row-pair order).
void FillSlutMatrix(uint8_t* data, int32_t mw, int32_t mh, int32_t attribute,
                    const int16_t* values);

// Offset chunk data: 1, then the low 16 bits of the pair.
void FillSlutOffsets(uint8_t* data, int32_t dx, int32_t dy);

}  // namespace dotgen
