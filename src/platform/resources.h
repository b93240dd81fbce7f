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

// The checksums of an image, kept beside it (the generator writes dottab.sums next to
// dottab.res), so that the image keeps exactly its resources: "DTABSUM1", the image's
// length, the entry count n, then for each resource in directory order a record
// {type, name, size, CRC-32 of its bytes}; all little-endian uint32. The library never
// reads it; a host checks an image by it before handing it over (ResourceImageCheck).
inline constexpr char kChecksumMagic[8] = {'D', 'T', 'A', 'B', 'S', 'U', 'M', '1'};
inline constexpr size_t kChecksumHeadBytes = 16;
inline constexpr size_t kChecksumRecordBytes = 16;

// CRC-32 as zlib computes it (reflected polynomial EDB88320, all-ones start and final
// complement); `crc` is the value of the bytes before, 0 for none.
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes);

// What ResourceImageCheck found, with the resource it concerns where there is one.
enum class ImageFault : uint8_t {
  kNone,
  kHeader,        // no image magic or zero word, or the directory runs past the end
  kEntry,         // an entry out of (type, name) order or reaching past the end
  kNoChecksums,   // a well-formed image, and no checksums to check it by
  kChecksumList,  // the checksums are malformed or describe another image, or their
                  // record of the resource differs from its directory entry
  kLayout,        // a resource not where the writer puts it (the next 16-byte boundary),
                  // a padding byte that is not zero, or bytes past the last padding
  kChecksum,      // the resource's bytes do not give its recorded CRC-32
};

struct ImageCheck {
  ImageFault fault = ImageFault::kNone;
  uint32_t type = 0;  // the resource concerned (kEntry, kChecksumList, kLayout, kChecksum)
  uint32_t name = 0;
  size_t offset = 0;  // kLayout: the first byte out of place
  bool hasResource = false;  // type and name are set
};

// Checks an image against its real length: magic, zero word, directory inside the
// image, every resource inside the image, entries sorted by (type, name). With its
// checksums (not empty) the image is checked whole: a record for every resource, every
// resource on the boundary the writer puts it on, zero padding, nothing past the last
// padding, and every CRC-32.
ImageCheck ResourceImageCheck(std::span<const uint8_t> image, std::span<const uint8_t> sums);

// True when the image passes the checks that need no checksums.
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
