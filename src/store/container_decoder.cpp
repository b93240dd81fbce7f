// Packed table container: LZ77 over a 16 KB window with an adaptive prefix code,
// decoded into a buffer that the decoder owns and reuses.
#include "store/container_decoder.h"

#include <bit>
#include <cstring>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

// The plain decoder fills the decode table; the fast one only the table with
// the lengths beside the symbols.
CodeTables TablesOf(ContainerDecoder* d, bool fast) {
  CodeTables tables{d->decodeTable, d->codeLength, d->frequency, d->permutation, d->tree, {}, {}};
  if (fast) {
    tables.decodeTable = {};
    tables.symbolAndLength = d->symbolAndLength;
  }
  return tables;
}

// Stream bits, most significant first, through a 32-bit accumulator that takes
// bytes at its low end. Bytes past the end of the stream read as zero.
class StreamBits {
 public:
  explicit StreamBits(const ByteReader& stream) : stream_(stream) {}

  // Top 12 buffered bits; at most 19 bits are ever buffered.
  uint32_t Peek12() {
    if (count_ < kCodeBits) Append(((kCodeBits - 1 - count_) >> 3) + 1);
    return (accumulator_ >> (count_ - kCodeBits)) & (kDecodeTableSize - 1);
  }
  void Drop(int n) { count_ -= n; }

  // The next k bits (0..13) as an unsigned number.
  uint32_t Take(int k) {
    if (count_ < k) Append(((k - count_ - 1) >> 3) + 1);
    count_ -= k;
    return (accumulator_ >> count_) & ((1u << k) - 1);
  }

 private:
  void Append(int bytes) {
    for (int i = 0; i < bytes; ++i) {
      uint8_t b = 0;
      if (!stream_.U8(&b)) b = 0;
      accumulator_ = (accumulator_ << 8) | b;
      count_ += 8;
    }
  }

  ByteReader stream_;
  uint32_t accumulator_ = 0;
  int count_ = 0;
};

// Clears the decode state, reads the count word and builds the start code. False
// when the stream is shorter than its count word or the count is 0: such a stream
// names no table, and there would be nothing in the buffer to hand out.
bool StartStream(ContainerDecoder* d, ByteReader* reader, uint32_t* remaining, bool fast) {
  std::memset(d->decodeTable, 0, sizeof d->decodeTable);
  std::memset(d->codeLength, 0, sizeof d->codeLength);
  std::memset(d->frequency, 0, sizeof d->frequency);
  d->counter = 0;
  std::memset(d->window, 0, sizeof d->window);
  if (!reader->U32(remaining) || *remaining == 0) return false;
  for (int s = 0; s < kSymbolCount; ++s) d->frequency[s] = 1;
  RebuildCode(TablesOf(d, fast), &d->counter);
  d->counter = kCounterAtStart;
  return true;
}

// Counts a decoded symbol and rebuilds the code when the counter is due.
inline void CountSymbol(ContainerDecoder* d, int symbol, bool fast) {
  ++d->frequency[symbol];
  if (++d->counter == kRebuildAt) RebuildCode(TablesOf(d, fast), &d->counter);
}

}  // namespace

uint64_t MaxUnpackedSize(uint32_t streamLength) {
  if (streamLength < sizeof(uint32_t)) return 0;
  const uint64_t yield = uint64_t{streamLength - sizeof(uint32_t)} * kMaxBytesPerStreamByte;
  return yield < kMaxTableBytes ? yield : kMaxTableBytes;
}

int32_t DecoderCreate(ContainerDecoder** decoderOut) {
  if (decoderOut == nullptr) return HT_ERR_ALLOC;
  *decoderOut = nullptr;
  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* decoder = HtNewZeroed<ContainerDecoder>(&handle, &status);
  if (decoder == nullptr) return status;
  decoder->selfHandle = handle;
  *decoderOut = decoder;
  return HT_OK;
}

uint32_t DecodeStreamReference(ContainerDecoder* d, std::span<const uint8_t> stream, uint8_t* out,
                               uint32_t room) {
  ByteReader reader(stream);
  uint32_t remaining = 0;
  if (!StartStream(d, &reader, &remaining, false)) return 0;

  d->outputCursor = out;
  d->outputEnd = out + room;
  StreamBits bits(reader);
  uint32_t windowPos = 0;
  uint32_t distance = 1;
  uint32_t lengthValue = 1;
  while (remaining != 0) {
    int symbol = d->decodeTable[bits.Peek12()];
    bits.Drop(d->codeLength[symbol]);
    CountSymbol(d, symbol, false);

    if (symbol < kLiteralCount) {
      if (d->outputCursor == d->outputEnd) return 0;
      *d->outputCursor++ = static_cast<uint8_t>(symbol);
      d->window[windowPos] = static_cast<uint8_t>(symbol);
      windowPos = (windowPos + 1) & kWindowMask;
      --remaining;
      continue;
    }
    if (symbol == kInvalidSymbol) return 0;

    int match = symbol - kFirstMatchSymbol;
    int distanceClass = match / kLengthClasses;
    int lengthClass = match % kLengthClasses;
    if (distanceClass != 0) {
      int extra = distanceClass - 1;
      distance = (1u << extra) + bits.Take(extra);
    }
    if (lengthClass != 0) {
      int extra = lengthClass - 1;
      lengthValue = (1u << extra) + bits.Take(extra);
    }
    uint32_t copy = lengthValue + 2;
    if (copy > remaining) copy = remaining;
    // Running out of room fails at once: the count could never be met, and the
    // zero bytes past the end of the stream would keep the loop going.
    if (copy > static_cast<size_t>(d->outputEnd - d->outputCursor)) return 0;
    // Byte by byte, so that a copy may overlap the bytes it writes.
    uint32_t from = (windowPos - distance) & kWindowMask;
    for (uint32_t i = 0; i < copy; ++i) {
      uint8_t b = d->window[from];
      *d->outputCursor++ = b;
      d->window[windowPos] = b;
      windowPos = (windowPos + 1) & kWindowMask;
      from = (from + 1) & kWindowMask;
    }
    remaining -= copy;
  }
  return static_cast<uint32_t>(d->outputCursor - out);
}

namespace {

// The same bits through a 64-bit accumulator, left-aligned, refilled eight bytes
// at a time while eight are left and byte by byte (zeros past the end) after.
class WideBits {
 public:
  explicit WideBits(const ByteReader& stream) : stream_(stream), pos_(stream.pos()) {}

  // At least 32 bits buffered afterwards: a code (12) and both extra fields (13 + 7).
  void Refill() {
    if (count_ >= 32) return;
    std::span<const uint8_t> next;
    if (stream_.BytesAt(pos_, 8, &next)) {
      uint64_t word;
      std::memcpy(&word, next.data(), 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      accumulator_ |= word >> count_;
      pos_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      uint8_t b = 0;
      if (!stream_.U8At(pos_, &b)) b = 0;
      ++pos_;
      accumulator_ |= uint64_t{b} << (56 - count_);
      count_ += 8;
    }
  }
  uint32_t Peek12() const { return static_cast<uint32_t>(accumulator_ >> (64 - kCodeBits)); }
  void Drop(int n) {
    accumulator_ <<= n;
    count_ -= n;
  }
  // k from 0 to 13; the caller has refilled for it.
  uint32_t Take(int k) {
    uint32_t v = k == 0 ? 0 : static_cast<uint32_t>(accumulator_ >> (64 - k));
    Drop(k);
    return v;
  }

 private:
  ByteReader stream_;
  size_t pos_;
  uint64_t accumulator_ = 0;
  int count_ = 0;
};

}  // namespace

uint32_t DecodeStream(ContainerDecoder* d, std::span<const uint8_t> stream, uint8_t* out,
                      uint32_t room) {
  ByteReader reader(stream);
  uint32_t remaining = 0;
  if (!StartStream(d, &reader, &remaining, true)) return 0;

  // The window is the output itself: a distance reaching before the first byte
  // reads the zeros that the cleared window would give.
  uint8_t* cursor = out;
  uint8_t* end = out + room;
  WideBits bits(reader);
  uint32_t distance = 1;
  uint32_t lengthValue = 1;
  // The counter lives in a register: every output byte could alias it.
  uint32_t counter = d->counter;
  while (remaining != 0) {
    bits.Refill();
    uint32_t entry = d->symbolAndLength[bits.Peek12()];
    int symbol = static_cast<int>(entry & kEntrySymbolMask);
    bits.Drop(static_cast<int>(entry >> kEntryLengthShift));
    ++d->frequency[symbol];
    if (++counter == kRebuildAt) RebuildCode(TablesOf(d, true), &counter);

    if (symbol < kLiteralCount) {
      if (cursor == end) return 0;
      *cursor++ = static_cast<uint8_t>(symbol);
      --remaining;
      continue;
    }
    if (symbol == kInvalidSymbol) return 0;

    int match = symbol - kFirstMatchSymbol;
    int distanceClass = match / kLengthClasses;
    int lengthClass = match % kLengthClasses;
    if (distanceClass != 0) {
      int extra = distanceClass - 1;
      distance = (1u << extra) + bits.Take(extra);
    }
    if (lengthClass != 0) {
      int extra = lengthClass - 1;
      lengthValue = (1u << extra) + bits.Take(extra);
    }
    uint32_t copy = lengthValue + 2;
    if (copy > remaining) copy = remaining;
    if (copy > static_cast<size_t>(end - cursor)) return 0;
    size_t written = static_cast<size_t>(cursor - out);
    if (distance > written) {
      for (uint32_t i = 0; i < copy; ++i, ++written) {
        *cursor++ = written >= distance ? out[written - distance] : 0;
      }
    } else if (distance >= copy) {
      std::memcpy(cursor, cursor - distance, copy);
      cursor += copy;
    } else {
      const uint8_t* from = cursor - distance;
      for (uint32_t i = 0; i < copy; ++i) *cursor++ = *from++;
    }
    remaining -= copy;
  }
  d->counter = counter;
  d->outputCursor = cursor;
  d->outputEnd = end;
  return static_cast<uint32_t>(cursor - out);
}

int32_t UnpackBlob(ContainerDecoder* decoder, std::span<const uint8_t> blob,
                   std::span<const uint8_t>* data) {
  if (decoder == nullptr || blob.data() == nullptr || data == nullptr) return HT_ERR_UNPACK;
  *data = {};
  ByteReader reader(blob);
  std::span<const uint8_t> magic;
  bool clut = false;
  if (!reader.BytesAt(0, sizeof kPackedMagic, &magic) ||
      std::memcmp(magic.data(), kPackedMagic, sizeof kPackedMagic - 1) != 0 ||
      (magic[7] != kPackedMagic[7] && magic[7] != kPackedClutMagicLast)) {
    *data = blob;
    return HT_OK;
  }
  clut = magic[7] == kPackedClutMagicLast;

  uint32_t packedLength = 0;
  uint32_t unpackedSize = 0;
  if (!reader.U32At(8, &packedLength) || !reader.U32At(12, &unpackedSize)) return HT_ERR_UNPACK;
  // A packed length beyond the resource is refused rather than read as zeros: the
  // resource is cut short, and a table made of its guessed tail is no table.
  std::span<const uint8_t> stream;
  if (!reader.BytesAt(kPackedStreamOffset, packedLength, &stream)) return HT_ERR_UNPACK;
  // A size the stream cannot yield is refused before the buffer is made for it: one
  // flipped bit in the size word would otherwise ask for gigabytes.
  if (unpackedSize > MaxUnpackedSize(packedLength)) return HT_ERR_UNPACK;

  if (unpackedSize > decoder->outputCapacity) {
    if (decoder->outputHandle != 0) {
      int32_t released = HtFreeLocked(decoder->outputHandle);
      decoder->outputHandle = 0;
      decoder->output = nullptr;
      decoder->outputCapacity = 0;
      if (released != HT_OK) return released;
    }
    HtHandle handle = 0;
    int32_t status = HT_OK;
    void* buffer = HtAllocLocked(&handle, &status, unpackedSize, false);
    if (buffer == nullptr) return status;
    decoder->outputHandle = handle;
    decoder->output = static_cast<uint8_t*>(buffer);
    decoder->outputCapacity = unpackedSize;
  }

  uint32_t written = DecodeStream(decoder, stream, decoder->output, unpackedSize);
  if (written == 0 || written == packedLength - 12u) return HT_ERR_UNPACK;
  if (clut) {
    int32_t status = ClutReorder(decoder->output, written);
    if (status != HT_OK) return status;
  }
  *data = std::span<const uint8_t>(decoder->output, written);
  return HT_OK;
}

int32_t DecoderDestroy(ContainerDecoder* decoder) {
  if (decoder == nullptr) return HT_ERR_FREE;
  int32_t status = HT_OK;
  if (decoder->outputHandle != 0) {
    int32_t released = HtFreeLocked(decoder->outputHandle);
    if (released != HT_OK) status = released;
  }
  int32_t released = HtFreeLocked(decoder->selfHandle);
  if (released != HT_OK) status = released;
  return status;
}

}  // namespace dotgen
