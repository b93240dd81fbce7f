// The ink response block's stored layout, walked once for every reader of it.
//
// Head (32 bytes): eight magic bytes, then uint16 version (8), firstLevel (10),
// lastLevel (12), valueKind (14) and widthCode (16), one byte each of inkCount (18),
// sizeCount (19) and form (20); bytes 21 to 31 are not read. From byte 32, inkCount ink
// records {uint16 ink code, sizeCount uint16 offsets from the block start}. At each
// offset uint16 values: form 0 one per tone level, form 1 the line x0, y0, x1, y1.
//
// The view refuses only what breaks the layout itself. Which versions, levels, counts
// and forms a reader serves, and the status that a refusal gives, stay with the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_reader.h"

namespace dotgen {

struct InkResponseHead {
  uint16_t version;
  uint16_t firstLevel;
  uint16_t lastLevel;
  uint16_t valueKind;
  uint16_t widthCode;
  uint8_t inkCount;
  uint8_t sizeCount;
  uint8_t form;
};

// One ink record: its code and the offsets of its dot sizes.
struct InkResponseInk {
  uint16_t code;
  ByteReader offsets;  // sizeCount uint16 offsets

  // The offset of dot size `size`; false for a size the record does not hold.
  [[nodiscard]] bool Offset(size_t size, uint16_t* offset) const;
};

class InkResponseView {
 public:
  // 0, or HT_ERR_MODE when the block does not start with the magic or is shorter than its head.
  [[nodiscard]] int32_t Open(std::span<const uint8_t> block);

  const InkResponseHead& head() const { return head_; }

  // Ink record g (below the head's inkCount); false when it runs past the block.
  [[nodiscard]] bool Ink(uint32_t g, InkResponseInk* ink) const;

  // The `count` uint16 values at offset, widened into out; false, with nothing
  // written, for offset 0 (the head) or values that run past the block.
  [[nodiscard]] bool Values(uint16_t offset, size_t count, int32_t* out) const;

 private:
  ByteReader block_;
  InkResponseHead head_{};
};

}  // namespace dotgen
