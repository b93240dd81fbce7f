// Little-endian byte building for the data-module generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace dotgen::datamodule {

using Bytes = std::vector<uint8_t>;

// Appends or patches little-endian numbers and text in a growing byte block.
class ByteWriter {
 public:
  size_t size() const { return bytes_.size(); }
  Bytes& bytes() { return bytes_; }
  Bytes Take() { return std::move(bytes_); }

  void U8(uint32_t v) { Put(static_cast<uint8_t>(v), 1); }
  void U16(uint32_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void Text(std::string_view text) {
    Raw(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  void Raw(const uint8_t* data, size_t n);
  void Zeros(size_t n);
  // Zero bytes up to `offset`; the block must not be longer already.
  void PadTo(size_t offset);

  void PutU16(size_t at, uint32_t v) {
    bytes_.at(at) = static_cast<uint8_t>(v);
    bytes_.at(at + 1) = static_cast<uint8_t>(v >> 8);
  }
  void PutU32(size_t at, uint32_t v) {
    PutU16(at, v);
    PutU16(at + 2, v >> 16);
  }

 private:
  // The low `n` bytes of v, least significant first.
  void Put(uint32_t v, size_t n) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    Raw(b, n);
  }

  Bytes bytes_;
};

}  // namespace dotgen::datamodule
