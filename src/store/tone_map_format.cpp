// Names, name lists and version-1 records of the tone map.
#include "store/tone_map_format.h"

#include <cstring>

#include "store/module_layout.h"

namespace dotgen {

// Compares, extracts and looks up tone map names, and cuts out version-1 records. The readers work
// on a caller's cursor and return spans into its bytes, so the block must outlive the results. A
// name list is scanned entry by entry and the scan stops at the first match, leaving later entries
// unchecked.
bool ToneMapNameIs(std::span<const uint8_t> name, const char (&field)[kToneMapNameField]) {
  size_t n = 0;
  while (n < kToneMapNameField && field[n] != '\0') ++n;
  return name.size() == n && std::memcmp(name.data(), field, n) == 0;
}

bool ToneMapTakeName(ByteReader& in, std::span<const uint8_t>* name) {
  const std::span<const uint8_t> rest = in.bytes().subspan(in.pos());
  const auto* end = static_cast<const uint8_t*>(std::memchr(rest.data(), 0, rest.size()));
  if (end == nullptr) return false;
  const size_t length = static_cast<size_t>(end - rest.data());
  *name = rest.first(length);
  return in.Skip(length + 1);
}

bool ToneMapNameLookup(const ByteReader& map, uint32_t offset,
                       const char (&text)[kToneMapNameField], uint8_t* value, uint8_t* entries) {
  *value = tone_map::kNoValue;
  *entries = 0;
  ByteReader in;
  uint8_t n = 0;
  if (!map.Tail(offset, &in) || !in.U8(&n)) return false;
  *entries = n;
  for (uint32_t e = 0; e < n; ++e) {
    uint8_t m = 0, v = 0;
    std::span<const uint8_t> stored;
    if (!in.U8(&m) || !in.Bytes(m, &stored) || !in.U8(&v)) return false;
    const auto* end = static_cast<const uint8_t*>(std::memchr(stored.data(), 0, stored.size()));
    // Checked before the comparison, so a reserved value fails the lookup even in the matching
    // entry.
    if (end == nullptr || v == tone_map::kNoValue || v == tone_map::kAnyValue) return false;
    if (ToneMapNameIs(stored.first(static_cast<size_t>(end - stored.data())), text)) {
      *value = v;
      return true;
    }
  }
  // A well-formed list without the name is a success; the caller sees kNoValue.
  return true;
}

bool ToneMapTakeRecord(ByteReader& in, uint16_t* length, uint8_t* tag, ByteReader* data) {
  ByteReader record;
  // The length includes the head, so the record is cut out at the old position before the cursor
  // skips it.
  return in.U16At(in.pos(), length) && *length >= tone_map::kRecordHead &&
         in.Sub(in.pos(), *length, &record) && in.Skip(*length) && record.U8At(2, tag) &&
         record.Tail(tone_map::kRecordHead, data);
}

}  // namespace dotgen
