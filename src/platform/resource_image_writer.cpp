// Resource image writer: the counterpart of the lookup in resources.cpp.
#include "platform/resource_image_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/resources.h"

namespace dotgen {
namespace {

// Stores v low byte first on any host. It overwrites in place, so the vector must already reach at
// + 4.
void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rounds up to a multiple of 16: 17 becomes 32, while 16 stays 16.
size_t AlignUp16(size_t n) { return (n + 15) & ~size_t{15}; }

}  // namespace

// Adding a type and name pair again replaces its bytes, so the image holds one entry for each
// pair.
void ResourceImageWriter::Add(uint32_t type, uint32_t name, std::span<const uint8_t> bytes) {
  for (Entry& e : entries_) {
    if (e.type == type && e.name == name) {
      e.bytes.assign(bytes.begin(), bytes.end());
      return;
    }
  }
  entries_.push_back(Entry{type, name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
}

void ResourceImageWriter::AddTable(int32_t index, std::span<const uint8_t> bytes) {
  Add(kTableResourceType, ResourceNameOf(index), bytes);
}

// Lays out header, directory and then payloads. Offsets are worked out first, so the image is
// allocated once at its final size.
std::vector<uint8_t> ResourceImageWriter::Finish() const {
  std::vector<const Entry*> sorted;
  for (const Entry& e : entries_) sorted.push_back(&e);
  // Ordering by type, then name makes the image independent of the order of the Add calls.
  std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
    return a->type != b->type ? a->type < b->type : a->name < b->name;
  });
  size_t offset = AlignUp16(kImageHeaderBytes + sorted.size() * kImageEntryBytes);
  std::vector<size_t> offsets;
  for (const Entry* e : sorted) {
    offsets.push_back(offset);
    // An empty entry does not advance the offset, so it shares its offset with the entry after it
    // and only its zero size tells them apart.
    offset = AlignUp16(offset + e->bytes.size());
  }
  // The zero fill also supplies the padding between payloads.
  std::vector<uint8_t> image(offset, 0);
  std::memcpy(image.data(), kImageMagic, 8);
  PutU32(&image, 8, static_cast<uint32_t>(sorted.size()));
  PutU32(&image, 12, 0);
  for (size_t i = 0; i < sorted.size(); ++i) {
    size_t at = kImageHeaderBytes + i * kImageEntryBytes;
    PutU32(&image, at, sorted[i]->type);
    PutU32(&image, at + 4, sorted[i]->name);
    PutU32(&image, at + 8, static_cast<uint32_t>(offsets[i]));
    PutU32(&image, at + 12, static_cast<uint32_t>(sorted[i]->bytes.size()));
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!sorted[i]->bytes.empty()) {
      std::memcpy(image.data() + offsets[i], sorted[i]->bytes.data(), sorted[i]->bytes.size());
    }
  }
  return image;
}

}  // namespace dotgen
