// Lookup of table resources in a resource image, bounds-checked against the image.
#include "platform/resources.h"

#include <cstring>

#include "platform/byte_reader.h"

namespace dotgen {
namespace {

// Entry count of an image header, or false when the header is not an image.
bool ReadHeader(const ByteReader& image, uint32_t* count) {
  std::span<const uint8_t> magic;
  uint32_t zero = 1;
  if (!image.BytesAt(0, 8, &magic) || std::memcmp(magic.data(), kImageMagic, 8) != 0) {
    return false;
  }
  if (!image.U32At(8, count) || !image.U32At(12, &zero) || zero != 0) return false;
  return image.InBounds(kImageHeaderBytes, size_t{*count} * kImageEntryBytes);
}

}  // namespace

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
  uint64_t directoryEnd = kImageHeaderBytes + uint64_t{count} * kImageEntryBytes;
  if (directoryEnd > SIZE_MAX) return 0;
  ByteReader directory(module, static_cast<size_t>(directoryEnd));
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

bool ResourceImageValid(std::span<const uint8_t> bytes) {
  ByteReader image(bytes);
  uint32_t count = 0;
  if (!ReadHeader(image, &count)) return false;
  uint64_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
    uint32_t type = 0, name = 0, offset = 0, size = 0;
    if (!image.U32At(at, &type) || !image.U32At(at + 4, &name) ||
        !image.U32At(at + 8, &offset) || !image.U32At(at + 12, &size)) {
      return false;
    }
    uint64_t key = (uint64_t{type} << 32) | name;
    if (i > 0 && key <= previous) return false;
    previous = key;
    if (!image.InBounds(offset, size)) return false;
  }
  return true;
}

std::span<const uint8_t> ResourceImageFind(std::span<const uint8_t> bytes, uint32_t type,
                                           uint32_t name) {
  ByteReader image(bytes);
  uint32_t count = 0;
  if (!ReadHeader(image, &count)) return {};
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
    return resource;
  }
  return {};
}

std::span<const uint8_t> HtResLoad(const void* module, int32_t index) {
  if (module == nullptr) return {};
  size_t extent = ResourceImageExtent(module);
  if (extent == 0) return {};
  std::span<const uint8_t> image(static_cast<const uint8_t*>(module), extent);
  return ResourceImageFind(image, kTableResourceType, ResourceNameOf(index));
}

void HtResRelease(const void*, const uint8_t*) {}

}  // namespace dotgen
