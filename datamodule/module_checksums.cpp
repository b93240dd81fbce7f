// Checksum resource of the data modules, computed with zlib.
#include "module_checksums.h"

#include <zlib.h>

#include "platform/resources.h"
#include "require.h"

namespace dotgen::datamodule {
namespace {

uint32_t U32At(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
         static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

void PutU32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Bytes FinishWithChecksums(ResourceImageWriter writer) {
  // The records' count is known before the image is laid out, so the resource goes in
  // at its final size and is filled in place: nothing else moves.
  const Bytes plain = writer.Finish();
  uint32_t others = 0;
  for (uint32_t i = 0, n = U32At(plain, 8); i < n; ++i) {
    const size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
    if (U32At(plain, at) != kChecksumResourceType || U32At(plain, at + 4) != kChecksumResourceName) {
      ++others;
    }
  }
  writer.Add(kChecksumResourceType, kChecksumResourceName,
             Bytes(kChecksumHeadBytes + size_t{others} * kChecksumRecordBytes, 0));
  Bytes image = writer.Finish();
  const uint32_t count = U32At(image, 8);
  size_t records = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
    if (U32At(image, at) == kChecksumResourceType && U32At(image, at + 4) == kChecksumResourceName) {
      records = U32At(image, at + 8);
    }
  }
  Require(records != 0, "the checksum resource is in the image");
  PutU32(&image, records, others);
  size_t record = records + kChecksumHeadBytes;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
    const uint32_t type = U32At(image, at), name = U32At(image, at + 4);
    const uint32_t offset = U32At(image, at + 8), size = U32At(image, at + 12);
    if (type == kChecksumResourceType && name == kChecksumResourceName) continue;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), image.data() + offset, size);
    PutU32(&image, record, type);
    PutU32(&image, record + 4, name);
    PutU32(&image, record + 8, size);
    PutU32(&image, record + 12, static_cast<uint32_t>(crc));
    record += kChecksumRecordBytes;
  }
  return image;
}

}  // namespace dotgen::datamodule
