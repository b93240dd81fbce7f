// The one bounds-checked reader of stored and host-supplied bytes.
//
// Every read checks `n > size - pos` (never `pos + n > size`, which can wrap) and
// reports failure instead of reading outside the span. A failed read leaves the
// cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dotgen {

enum class ByteOrder { kLittle, kBig };

template <ByteOrder kOrder>
class BasicByteReader {
 public:
  BasicByteReader() = default;
  explicit BasicByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  BasicByteReader(const void* data, size_t size)
      : bytes_(static_cast<const uint8_t*>(data), data == nullptr ? 0 : size) {}

  size_t size() const { return bytes_.size(); }
  size_t pos() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

  [[nodiscard]] bool Has(size_t n) const { return n <= bytes_.size() - pos_; }
  [[nodiscard]] bool Seek(size_t offset) {
    if (offset > bytes_.size()) return false;
    pos_ = offset;
    return true;
  }
  [[nodiscard]] bool Skip(size_t n) {
    if (!Has(n)) return false;
    pos_ += n;
    return true;
  }

  [[nodiscard]] bool U8(uint8_t* out) { return Take(1, out); }
  [[nodiscard]] bool U16(uint16_t* out) { return Take(2, out); }
  [[nodiscard]] bool U32(uint32_t* out) { return Take(4, out); }
  [[nodiscard]] bool I16(int16_t* out) {
    uint16_t v;
    if (!U16(&v)) return false;
    *out = static_cast<int16_t>(v);
    return true;
  }
  [[nodiscard]] bool I32(int32_t* out) {
    uint32_t v;
    if (!U32(&v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  // A view of the next n bytes; the cursor moves past them.
  [[nodiscard]] bool Bytes(size_t n, std::span<const uint8_t>* out) {
    if (!Has(n)) return false;
    *out = bytes_.subspan(pos_, n);
    pos_ += n;
    return true;
  }

  // Reads at an absolute offset without moving the cursor.
  [[nodiscard]] bool U8At(size_t offset, uint8_t* out) const { return TakeAt(offset, 1, out); }
  [[nodiscard]] bool U16At(size_t offset, uint16_t* out) const { return TakeAt(offset, 2, out); }
  [[nodiscard]] bool U32At(size_t offset, uint32_t* out) const { return TakeAt(offset, 4, out); }
  [[nodiscard]] bool I16At(size_t offset, int16_t* out) const {
    uint16_t v;
    if (!U16At(offset, &v)) return false;
    *out = static_cast<int16_t>(v);
    return true;
  }
  [[nodiscard]] bool I32At(size_t offset, int32_t* out) const {
    uint32_t v;
    if (!U32At(offset, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  [[nodiscard]] bool BytesAt(size_t offset, size_t n, std::span<const uint8_t>* out) const {
    if (!InBounds(offset, n)) return false;
    *out = bytes_.subspan(offset, n);
    return true;
  }

  // A child reader limited to [offset, offset + length) of this span.
  [[nodiscard]] bool Sub(size_t offset, size_t length, BasicByteReader* out) const {
    if (!InBounds(offset, length)) return false;
    *out = BasicByteReader(bytes_.subspan(offset, length));
    return true;
  }
  // A child reader from offset to the end of this span.
  [[nodiscard]] bool Tail(size_t offset, BasicByteReader* out) const {
    if (offset > bytes_.size()) return false;
    *out = BasicByteReader(bytes_.subspan(offset));
    return true;
  }

  [[nodiscard]] bool InBounds(size_t offset, size_t n) const {
    return offset <= bytes_.size() && n <= bytes_.size() - offset;
  }

 private:
  template <typename T>
  [[nodiscard]] bool Take(size_t n, T* out) {
    if (!TakeAt(pos_, n, out)) return false;
    pos_ += n;
    return true;
  }
  template <typename T>
  [[nodiscard]] bool TakeAt(size_t offset, size_t n, T* out) const {
    if (!InBounds(offset, n)) return false;
    const uint8_t* p = bytes_.data() + offset;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      uint32_t b = p[i];
      v |= kOrder == ByteOrder::kLittle ? b << (8 * i) : b << (8 * (n - 1 - i));
    }
    *out = static_cast<T>(v);
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

using ByteReader = BasicByteReader<ByteOrder::kLittle>;
using ByteReaderBE = BasicByteReader<ByteOrder::kBig>;

}  // namespace dotgen
