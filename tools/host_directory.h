// The host's keyed tables for a table set: the measured ink weights (key 512) that
// --ink-measurements gives, in the list form the library reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"

namespace dotgen::host {

// Parses "[ID:]W,W,...[/W,...]": up to four records of the same number of weights
// (1 to 20, each 0 to 127), separated by '/', with the printer id (0 to 253, 1 when
// left out) that every record carries. On success `list` holds the records as
// 'C' 'W' ':' id, the weights and 254 each, then 255.
bool ParseInkMeasurements(const std::string& text, std::vector<uint8_t>* list, std::string* error);

// A keyed directory with room for a few entries; the values must outlive it.
class HostDirectory {
 public:
  static constexpr intptr_t kMaxEntries = 4;
  // False when the directory is full.
  bool Add(intptr_t key, const void* value);
  // Null when nothing was added.
  const KeyedDirectory* get() const;

 private:
  // The layout of KeyedDirectory: the count, the entries, the zero key that ends them.
  struct Storage {
    intptr_t count;
    HtKeyedEntry entry[kMaxEntries + 1];
  } storage_{};
};

}  // namespace dotgen::host
