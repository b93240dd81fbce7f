// Lookup of table resources in a resource image, bounds-checked against the image.
#include "platform/resources.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_reader.h"

namespace dotgen {
namespace {

// Entry count of an image header, or false when the header is not an image.
bool ReadHeader(const ByteReader& image, uint32_t* count) {
  std::span<const uint8_t> magic;
  uint32_t zero = 1;
  // BytesAt comes first in the condition, so memcmp runs only once the eight magic bytes are known
  // to lie inside the image.
  if (!image.BytesAt(0, 8, &magic) || std::memcmp(magic.data(), kImageMagic, 8) != 0) {
    return false;
  }
  if (!image.U32At(8, count) || !image.U32At(12, &zero) || zero != 0) return false;
  // A count of 3 needs 48 directory bytes after the 16 header bytes, so an image under 64 bytes
  // fails here. *count may already be written when the result is false.
  return image.InBounds(kImageHeaderBytes, size_t{*count} * kImageEntryBytes);
}

}  // namespace

// Two images with resources at 48 (5 bytes) and 64 (10 bytes) show the rule: the extent is 74,
// since padding after the furthest resource is not counted.
size_t ResourceImageExtent(const void* module) {
  if (module == nullptr) return 0;
  // The header is read before the directory size is known; it is 16 bytes.
  ByteReader header(module, kImageHeaderBytes);
  std::span<const uint8_t> magic;
  uint32_t count = 0, zero = 1;
  if (!header.BytesAt(0, 8, &magic) || std::memcmp(magic.data(), kImageMagic, 8) != 0 ||
      !header.U32At(8, &count) || !header.U32At(12, &zero) || zero != 0) {
    return 0;
  }
  // A 32-bit count times 16 can need 36 bits, so the sum is done in 64 bits and compared with
  // SIZE_MAX before it is narrowed.
  uint64_t directoryEnd = kImageHeaderBytes + uint64_t{count} * kImageEntryBytes;
  if (directoryEnd > SIZE_MAX) return 0;
  ByteReader directory(module, static_cast<size_t>(directoryEnd));
  // Starting from the directory's end gives an image with no entries an extent of 16, and an entry
  // pointing back into the directory cannot shrink the result.
  uint64_t extent = directoryEnd;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0, size = 0;
    size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
    if (!directory.U32At(at + 8, &offset) || !directory.U32At(at + 12, &size)) return 0;
    uint64_t end = uint64_t{offset} + size;
    if (end > extent) extent = end;
  }
  return extent > SIZE_MAX ? 0 : static_cast<size_t>(extent);
}

namespace {

struct Entry {
  uint32_t type = 0, name = 0, offset = 0, size = 0;
};

// The reads stop at the first failure, so *e may be partly filled when this returns false.
bool ReadEntry(const ByteReader& image, uint32_t i, Entry* e) {
  const size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
  return image.U32At(at, &e->type) && image.U32At(at + 4, &e->name) &&
         image.U32At(at + 8, &e->offset) && image.U32At(at + 12, &e->size);
}

ImageCheck Fault(ImageFault fault, const Entry* e = nullptr, size_t offset = 0) {
  ImageCheck check;
  check.fault = fault;
  check.offset = offset;
  if (e != nullptr) {
    check.type = e->type;
    check.name = e->name;
    check.hasResource = true;
  }
  return check;
}

// Adding 15 and clearing the low four bits turns 53 into 64 and leaves 64 as it is.
constexpr size_t AlignUp16(size_t n) { return (n + 15) & ~size_t{15}; }

// The first byte in [from, to) that is not zero (or not in the image), or `to`.
size_t FirstNonZero(const ByteReader& image, size_t from, size_t to) {
  // An empty range returns `to` at once, so callers test for clean padding by comparing the result
  // with `to`.
  for (size_t at = from; at < to; ++at) {
    uint8_t b = 0;
    if (!image.U8At(at, &b) || b != 0) return at;
  }
  return to;
}

struct CrcTable {
  uint32_t entry[256];
  constexpr CrcTable() : entry() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Each step shifts out one bit and folds the polynomial in when that bit was 1. For n = 128,
      // seven shifts leave 1 and the eighth gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[n] = c;
    }
  }
};
constexpr CrcTable kCrcTable;

// The checks that need the checksums; the directory is known to be sound.
ImageCheck CheckWhole(const ByteReader& image, uint32_t count, const ByteReader& sums) {
  // The header: the magic, this image's length and entry count, one record per entry.
  std::span<const uint8_t> magic;
  uint32_t length = 0, records = 0;
  if (!sums.BytesAt(0, sizeof kChecksumMagic, &magic) ||
      std::memcmp(magic.data(), kChecksumMagic, sizeof kChecksumMagic) != 0 ||
      !sums.U32At(8, &length) || !sums.U32At(12, &records) || length != image.size() ||
      records != count ||
      sums.size() != kChecksumHeadBytes + size_t{records} * kChecksumRecordBytes) {
    return Fault(ImageFault::kChecksumList);
  }
  // Each record names its entry's type, name and size.
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    if (!ReadEntry(image, i, &e)) return Fault(ImageFault::kHeader);
    const size_t at = kChecksumHeadBytes + size_t{i} * kChecksumRecordBytes;
    uint32_t type = 0, name = 0, size = 0;
    if (!sums.U32At(at, &type) || !sums.U32At(at + 4, &name) || !sums.U32At(at + 8, &size) ||
        type != e.type || name != e.name || size != e.size) {
      return Fault(ImageFault::kChecksumList, &e);
    }
  }
  // Every resource on the next 16-byte boundary, zeros between and after them, and the
  // image ends with the last padding.
  size_t end = kImageHeaderBytes + size_t{count} * kImageEntryBytes;
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    if (!ReadEntry(image, i, &e)) return Fault(ImageFault::kHeader);
    // With two entries the directory ends at 48. A first resource of 5 bytes ends at 53, so the
    // second must start at 64 and bytes 53 to 63 must be zero. Demanding this exact offset also
    // rules out overlaps and gaps.
    const size_t aligned = AlignUp16(end);
    if (e.offset != aligned) return Fault(ImageFault::kLayout, &e, aligned);
    const size_t stray = FirstNonZero(image, end, aligned);
    if (stray != aligned) return Fault(ImageFault::kLayout, &e, stray);
    end = size_t{e.offset} + e.size;
  }
  const size_t last = AlignUp16(end);
  if (image.size() != last) {
    // The smaller value is the first byte out of place: with 80 expected, a 90-byte image reports
    // 80 and a 70-byte image reports 70.
    return Fault(ImageFault::kLayout, nullptr, std::min(image.size(), last));
  }
  const size_t stray = FirstNonZero(image, end, last);
  if (stray != last) return Fault(ImageFault::kLayout, nullptr, stray);
  // The bytes of every resource.
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    std::span<const uint8_t> resource;
    if (!ReadEntry(image, i, &e) || !image.BytesAt(e.offset, e.size, &resource)) {
      return Fault(ImageFault::kHeader);
    }
    const size_t at = kChecksumHeadBytes + size_t{i} * kChecksumRecordBytes;
    uint32_t crc = 0;
    // Contents are compared only after the layout has passed, so a misplaced resource is reported
    // as kLayout and not as kChecksum.
    if (!sums.U32At(at + 12, &crc) || Crc32(0, resource) != crc) {
      return Fault(ImageFault::kChecksum, &e);
    }
  }
  return {};
}

}  // namespace

uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes) {
  // This complement undoes the final one of the previous call, so data can be fed in pieces:
  // Crc32(Crc32(0, a), b) equals the CRC of a followed by b. An empty span returns `crc`
  // unchanged.
  uint32_t c = ~crc;
  for (uint8_t b : bytes) c = kCrcTable.entry[(c ^ b) & 0xFF] ^ (c >> 8);
  return ~c;
}

ImageCheck ResourceImageCheck(std::span<const uint8_t> bytes, std::span<const uint8_t> sums) {
  ByteReader image(bytes);
  uint32_t count = 0;
  if (!ReadHeader(image, &count)) return Fault(ImageFault::kHeader);
  uint64_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    if (!ReadEntry(image, i, &e)) return Fault(ImageFault::kHeader);
    // With the type in the high half, one comparison orders by type and then name: (1, 0xFFFFFFFF)
    // sorts before (2, 0).
    const uint64_t key = (uint64_t{e.type} << 32) | e.name;
    // The strict order refuses duplicates as well. The first entry is exempt because its key may
    // be 0, the starting value of `previous`.
    if ((i > 0 && key <= previous) || !image.InBounds(e.offset, e.size)) {
      return Fault(ImageFault::kEntry, &e);
    }
    previous = key;
  }
  if (sums.empty()) return Fault(ImageFault::kNoChecksums);
  return CheckWhole(image, count, ByteReader(sums));
}

bool ResourceImageValid(std::span<const uint8_t> bytes) {
  // Empty checksums stop the check before CheckWhole, so a well-formed image comes back as
  // kNoChecksums, which counts as valid here.
  const ImageFault fault = ResourceImageCheck(bytes, {}).fault;
  return fault == ImageFault::kNone || fault == ImageFault::kNoChecksums;
}

std::span<const uint8_t> ResourceImageFind(std::span<const uint8_t> bytes, uint32_t type,
                                           uint32_t name) {
  ByteReader image(bytes);
  uint32_t count = 0;
  if (!ReadHeader(image, &count)) return {};
  // The scan is linear and takes the first match, so it does not depend on the directory being
  // sorted.
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
    uint32_t entryType = 0, entryName = 0, offset = 0, size = 0;
    if (!image.U32At(at, &entryType) || !image.U32At(at + 4, &entryName) ||
        !image.U32At(at + 8, &offset) || !image.U32At(at + 12, &size)) {
      return {};
    }
    if (entryType != type || entryName != name) continue;
    std::span<const uint8_t> resource;
    if (!image.BytesAt(offset, size, &resource)) return {};
    // The span is a view into the image, usable only while the image's memory stays in place.
    return resource;
  }
  return {};
}

std::span<const uint8_t> HtResLoad(const void* module, int32_t index) {
  if (module == nullptr) return {};
  // The extent is worked out anew on each call, which walks the whole directory before the search
  // walks it again.
  size_t extent = ResourceImageExtent(module);
  if (extent == 0) return {};
  std::span<const uint8_t> image(static_cast<const uint8_t*>(module), extent);
  // Index 0 looks up name 100 and index -1 name 99. Indices 65536 apart share a name and so find
  // the same resource.
  return ResourceImageFind(image, kTableResourceType, ResourceNameOf(index));
}

void HtResRelease(const void*, const uint8_t*) {}

}  // namespace dotgen
