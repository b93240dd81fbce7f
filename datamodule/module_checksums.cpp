// Checksums of the data modules, computed with zlib.
#include "module_checksums.h"

#include <zlib.h>

#include <cstring>

#include "platform/resources.h"

namespace dotgen::datamodule {
namespace {

// Assembles the value low byte first, so the result does not depend on the host's byte order; at()
// throws when the image ends early.
uint32_t U32At(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
         static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

// Low byte first, the order U32At reads: 0x01020304 is appended as 04 03 02 01.
void PutU32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes ImageChecksums(const Bytes& image) {
  Bytes sums(kChecksumMagic, kChecksumMagic + sizeof kChecksumMagic);
  const uint32_t count = U32At(image, 8);
  PutU32(&sums, static_cast<uint32_t>(image.size()));
  PutU32(&sums, count);
  for (uint32_t i = 0; i < count; ++i) {
    // Widened to size_t before multiplying, so the product is not limited to 32 bits where size_t
    // is wider.
    const size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
    const uint32_t offset = U32At(image, at + 8), size = U32At(image, at + 12);
    // The inner call with Z_NULL yields zlib's starting value; a resource of size 0 keeps it,
    // giving 0.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), image.data() + offset, size);
    PutU32(&sums, U32At(image, at));
    PutU32(&sums, U32At(image, at + 4));
    PutU32(&sums, size);
    PutU32(&sums, static_cast<uint32_t>(crc));
  }
  return sums;
}

}  // namespace dotgen::datamodule
