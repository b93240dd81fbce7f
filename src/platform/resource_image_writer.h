// Builds resource images (the data-module format) for tests and the module generator.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dotgen {

class ResourceImageWriter {
 public:
  // Adds or replaces the resource (type, name).
  void Add(uint32_t type, uint32_t name, std::span<const uint8_t> bytes);
  // Adds table `index` as resource type 2000, name (index + 100) mod 65536.
  void AddTable(int32_t index, std::span<const uint8_t> bytes);
  // The image: header, sorted directory, resources on 16-byte boundaries.
  std::vector<uint8_t> Finish() const;

 private:
  struct Entry {
    uint32_t type;
    uint32_t name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Entry> entries_;
};

}  // namespace dotgen
