// Data-module resources: read-only byte blocks found by type and table index.
//
// A data module is a resource image (all numbers little-endian uint32):
//   "DTABRES1", entry count n, a zero word,
//   n entries {type, name, offset, size} sorted by type then name,
//   then the resource bytes, each starting on a 16-byte boundary.
// Offsets count from the image start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dotgen {

inline constexpr uint32_t kTableResourceType = 2000;
inline constexpr size_t kImageHeaderBytes = 16;
inline constexpr size_t kImageEntryBytes = 16;
inline constexpr char kImageMagic[8] = {'D', 'T', 'A', 'B', 'R', 'E', 'S', '1'};

// Resource name of a table index: (index + 100) truncated to 16 bits.
inline uint32_t ResourceNameOf(int32_t index) {
  return (static_cast<uint32_t>(index) + 100u) & 0xFFFFu;
}

// The extent an image at `module` declares for itself: its header, its directory
// and the end of its furthest resource. 0 when the header is not a resource image
// or an entry's offset and size overflow. The caller vouches for that many bytes.
size_t ResourceImageExtent(const void* module);

// Checks an image against its real length: magic, zero word, directory inside the
// image, every resource inside the image, entries sorted by (type, name).
bool ResourceImageValid(std::span<const uint8_t> image);

// Finds a resource of an image whose length is known. Empty span with a null data
// pointer when absent or when the directory points outside the image.
std::span<const uint8_t> ResourceImageFind(std::span<const uint8_t> image, uint32_t type,
                                           uint32_t name);

// Fetches table `index` from the data module; null data when absent or module is null.
std::span<const uint8_t> HtResLoad(const void* module, int32_t index);

// Hands a fetched resource back. The image is read-only, so nothing is freed.
void HtResRelease(const void* module, const uint8_t* resource);

}  // namespace dotgen
