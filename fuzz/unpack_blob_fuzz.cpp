// Fuzzes UnpackBlob over both magics, and holds the fast decoder to the plain one.
//
// Input: the blob after its 8-byte magic (packed length, size, stream); the last
// byte chooses the magic (bit 0: CLUT block) and whether a second blob reuses the
// decoder (bit 1). The packed length is taken as given, so it may lie. Inputs run to
// the real resources' sizes (the module's packed resources are the seeds). A size
// beyond what the stream can yield must be refused before anything is allocated for
// it; a size the stream could yield is folded below 4 MiB (the real tables reach
// 1 MiB), which keeps every input fast.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dotgen/dotgen.h"
#include "platform/memory.h"
#include "store/container_decoder.h"

namespace {

using namespace dotgen;

constexpr uint32_t kMaxDecoded = 1u << 22;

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
  uint32_t packed = 0;
  if (blobSize >= 16) {
    std::memcpy(&packed, blob.get() + 8, 4);
    std::memcpy(&unpacked, blob.get() + 12, 4);
    if (unpacked > kMaxDecoded && unpacked <= MaxUnpackedSize(packed)) unpacked %= kMaxDecoded;
    std::memcpy(blob.get() + 12, &unpacked, 4);
  }
  std::span<const uint8_t> bytes(blob.get(), blobSize);
  const bool refused = blobSize >= 16 && packed <= blobSize - 12 &&
                       unpacked > MaxUnpackedSize(packed);

  ContainerDecoder* decoder = nullptr;
  if (DecoderCreate(&decoder) != 0) std::abort();
  std::span<const uint8_t> data;
  HtLargestRequestReset();
  const int32_t status = UnpackBlob(decoder, bytes, &data);
  if (status == 0) Touch(data);
  // A size the stream cannot yield: the container's status, and no buffer made.
  if (refused &&
      (status != HT_ERR_UNPACK || HtLargestRequest() != 0 || decoder->outputCapacity != 0)) {
    std::abort();
  }
  if (options & 2) {
    // The same decoder again: the buffer is reused.
    if (UnpackBlob(decoder, bytes, &data) == 0) Touch(data);
  }

  // Fast and plain decoders: same result, same bytes.
  if (blobSize >= 16 && packed <= blobSize - 12 && !refused) {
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
