// Fuzzes UnpackBlob over both magics, and holds the fast decoder to the plain one.
//
// Input: the blob after its 8-byte magic (packed length, size, stream); the last
// byte chooses the magic (bit 0: CLUT block) and whether a second blob reuses the
// decoder (bit 1). The packed length is taken as given, so it may lie.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/memory.h"
#include "store/container_decoder.h"

namespace {

using namespace dotgen;

constexpr uint32_t kMaxSize = 1u << 16;  // keeps each input fast; size is not the point

volatile uint32_t gSink;

void Touch(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  for (uint8_t b : data) sum += b;
  gSink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  uint8_t options = input[size - 1];
  size -= 1;
  int64_t live = HtLiveBlocks();

  // The blob in a block of its exact size, so that any read past it shows.
  size_t blobSize = sizeof kPackedMagic + size;
  std::unique_ptr<uint8_t[]> blob(new uint8_t[blobSize]);
  std::memcpy(blob.get(), kPackedMagic, sizeof kPackedMagic);
  if (options & 1) blob[7] = kPackedClutMagicLast;
  if (size > 0) std::memcpy(blob.get() + 8, input, size);
  uint32_t unpacked = 0;
  if (blobSize >= 16) {
    std::memcpy(&unpacked, blob.get() + 12, 4);
    unpacked %= kMaxSize;
    std::memcpy(blob.get() + 12, &unpacked, 4);
  }
  std::span<const uint8_t> bytes(blob.get(), blobSize);

  ContainerDecoder* decoder = nullptr;
  if (DecoderCreate(&decoder) != 0) std::abort();
  std::span<const uint8_t> data;
  if (UnpackBlob(decoder, bytes, &data) == 0) Touch(data);
  if (options & 2) {
    // The same decoder again: the buffer is reused.
    if (UnpackBlob(decoder, bytes, &data) == 0) Touch(data);
  }

  // Fast and plain decoders: same result, same bytes.
  uint32_t packed = 0;
  if (blobSize >= 16) std::memcpy(&packed, blob.get() + 8, 4);
  if (blobSize >= 16 && packed <= blobSize - 12) {
    std::span<const uint8_t> stream = bytes.subspan(12, packed);
    std::vector<uint8_t> fast(unpacked + 1), plain(unpacked + 1);
    uint32_t a = DecodeStream(decoder, stream, fast.data(), unpacked);
    uint32_t b = DecodeStreamReference(decoder, stream, plain.data(), unpacked);
    if (a != b || std::memcmp(fast.data(), plain.data(), a) != 0) std::abort();
  }

  if (DecoderDestroy(decoder) != 0) std::abort();
  if (HtLiveBlocks() != live) std::abort();
  return 0;
}
