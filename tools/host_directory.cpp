// Measurement lists from the command line and the directory that carries them.
#include "host_directory.h"

#include <cstdlib>

namespace dotgen::host {
namespace {

// ParseInkMeasurements checks its text against these limits, and its error messages repeat the
// numbers as plain text, so both change together.
constexpr size_t kMaxRecords = 4;
constexpr size_t kMaxWeights = 20;
constexpr long kMaxWeight = 127;
constexpr long kMaxId = 253;  // 254 and 255 end records and the list
constexpr uint8_t kDefaultId = 1;

// A whole decimal number from `low` to `high`.
bool Number(const std::string& text, long low, long high, long* out) {
  // Digits only, so a sign, a space or an empty text is refused. The cap of six characters keeps
  // strtol far from overflow, and it counts leading zeros too: "007" reads as 7, "0000007" is
  // refused.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 6) {
    return false;
  }
  *out = std::strtol(text.c_str(), nullptr, 10);
  return *out >= low && *out <= high;
}

// The result has at least one part, and neighbouring separators give empty parts: "1,,2" becomes
// "1", "" and "2". Number then refuses the empty weight.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

bool ParseInkMeasurements(const std::string& text, std::vector<uint8_t>* list, std::string* error) {
  list->clear();
  std::string records = text;
  long id = kDefaultId;
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    if (!Number(text.substr(0, colon), 0, kMaxId, &id)) {
      *error = "--ink-measurements: the id before ':' must be a number from 0 to 253";
      return false;
    }
    records = text.substr(colon + 1);
  }
  const std::vector<std::string> parts = Split(records, '/');
  if (parts.size() > kMaxRecords) {
    *error = "--ink-measurements takes at most 4 records separated by '/'";
    return false;
  }
  // Zero means no record has been read yet. Split returns at least one part, so after the first
  // record the count is 1 or more and binds the later ones.
  size_t count = 0;
  for (const std::string& record : parts) {
    const std::vector<std::string> weights = Split(record, ',');
    if (weights.size() > kMaxWeights) {
      *error = "--ink-measurements takes at most 20 weights per record";
      return false;
    }
    if (count != 0 && weights.size() != count) {
      *error = "--ink-measurements: every record needs the same number of weights";
      return false;
    }
    count = weights.size();
    // Ids and weights stay below 254, so the end marks can't be mistaken for data. "5:10,20/30,40"
    // becomes C W : 5 10 20 254 C W : 5 30 40 254 255.
    list->insert(list->end(), {'C', 'W', ':', static_cast<uint8_t>(id)});
    for (const std::string& w : weights) {
      long value = 0;
      if (!Number(w, 0, kMaxWeight, &value)) {
        *error = "--ink-measurements: '" + w + "' is not a weight from 0 to 127";
        list->clear();
        return false;
      }
      list->push_back(static_cast<uint8_t>(value));
    }
    list->push_back(254);
  }
  list->push_back(255);
  return true;
}

bool HostDirectory::Add(intptr_t key, const void* value) {
  // The array has one entry more than this limit, so the zero entry written after the fourth value
  // still fits.
  if (storage_.count >= kMaxEntries) return false;
  storage_.entry[storage_.count++] = HtKeyedEntry{key, value};
  storage_.entry[storage_.count] = HtKeyedEntry{0, nullptr};
  return true;
}

const KeyedDirectory* HostDirectory::get() const {
  // The pointer leads into this object, which must therefore outlive its use.
  return storage_.count == 0 ? nullptr : reinterpret_cast<const KeyedDirectory*>(&storage_);
}

}  // namespace dotgen::host
