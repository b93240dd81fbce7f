// One bounds-checked walk over the tone map: head, name lists, selection records,
// index parts and version-1 records.
#include "store/tone_map_view.h"

#include <cstring>

#include "dotgen/dotgen.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

using namespace tone_map;

// The stored name that starts at the reader's cursor, up to its zero byte; the cursor
// moves past the zero byte. False when no zero byte follows.
[[nodiscard]] bool TakeName(ByteReader& in, std::span<const uint8_t>* name) {
  const std::span<const uint8_t> rest = in.bytes().subspan(in.pos());
  const auto* end = static_cast<const uint8_t*>(std::memchr(rest.data(), 0, rest.size()));
  if (end == nullptr) return false;
  const size_t length = static_cast<size_t>(end - rest.data());
  *name = rest.first(length);
  // The extra one steps over the zero byte: for "AB" the length is 2 and the cursor moves 3.
  return in.Skip(length + 1);
}

// The version-1 record at the reader's cursor: its whole length (at least the head),
// tag and data; the cursor moves past it. False when it runs past the bytes.
[[nodiscard]] bool TakeRecord(ByteReader& in, uint16_t* length, uint8_t* tag, ByteReader* data) {
  ByteReader record;
  // The length must cover the head before the record is cut, since the tag is read at byte 2 and
  // the data starts after the head. Sub runs before Skip because both count from the record's
  // start.
  return in.U16At(in.pos(), length) && *length >= kRecordHead &&
         in.Sub(in.pos(), *length, &record) && in.Skip(*length) && record.U8At(2, tag) &&
         record.Tail(kRecordHead, data);
}

// Tag 3 up to its name. False when the record has no layout byte.
[[nodiscard]] bool InkEntriesOf(ByteReader data, ToneMapInkEntries* entries) {
  if (!data.U8(&entries->layout)) return false;
  entries->name = {};
  // A missing zero byte is recorded rather than refused, leaving the decision to the reader. The
  // cursor has not moved in that case, so rest starts right after the layout byte.
  entries->named = TakeName(data, &entries->name);
  entries->rest = data;
  return true;
}

// Tag 4: the first entry named `text`. False when the count is missing or above 255,
// or an entry before the match runs past the record.
[[nodiscard]] bool FindMicro(ByteReader data, const char (&text)[kToneMapNameField],
                             ToneMapMicroName* micro) {
  micro->found = false;
  micro->value = 0;
  if (!data.U16(&micro->count) || micro->count > kMaxMicroNames) return false;
  for (uint32_t e = 0; e < micro->count; ++e) {
    std::span<const uint8_t> name;
    uint8_t value = 0;
    // Entries have no stored length, so each one must be read through to find the next. Entries
    // after the match are not examined.
    if (!TakeName(data, &name) || !data.U8(&value)) return false;
    if (!ToneMapNameIs(name, text)) continue;
    micro->found = true;
    micro->value = value;
    return true;
  }
  return true;
}

}  // namespace

bool ToneMapNameIs(std::span<const uint8_t> name, const char (&field)[kToneMapNameField]) {
  // The field may fill all 16 bytes with no zero, hence the bound. Comparing lengths as well keeps
  // a stored "ABC" from matching the field "AB".
  size_t n = 0;
  while (n < kToneMapNameField && field[n] != '\0') ++n;
  // An empty name may have no data pointer at all; memcmp is not given it.
  return name.size() == n && (n == 0 || std::memcmp(name.data(), field, n) == 0);
}

bool ToneMapIndexPart::Indices(std::span<const uint8_t>* out) {
  return rest.Bytes(size_t{groupCount} * groupSize, out);
}

bool ToneMapInkEntries::Counts(uint8_t* entries, uint8_t* groupSize) {
  // Reads E and G from the cursor, so it has to run once, before the first Next.
  return rest.U8(entries) && rest.U8(groupSize) && *groupSize >= 1 &&
         *groupSize <= kMaxGroupSize;
}

bool ToneMapInkEntries::Next(uint8_t groupSize, uint8_t* code, uint8_t indices[2]) {
  // The size test guards the two-element indices array. An entry takes 1 + groupSize bytes, and
  // outputs may be partly written when it returns false.
  if (groupSize > kMaxGroupSize || !rest.U8(code)) return false;
  for (uint8_t t = 0; t < groupSize; ++t) {
    if (!rest.U8(&indices[t])) return false;
  }
  return true;
}

int32_t ToneMapView::Open(std::span<const uint8_t> block) {
  block_ = ByteReader(block);
  // Cleared first so that a failed Open leaves version 0 rather than that of an earlier block.
  version_ = 0;
  uint16_t version = 0;
  if (!HasMagicAt(block, 0, kToneMapMagic) || !block_.U16At(kVersion, &version) ||
      (version != kVersionRecords && version != kVersionLists)) {
    return HT_ERR_MODE;
  }
  version_ = version;
  return HT_OK;
}

int32_t ToneMapView::Lists(ToneMapLists* lists) const {
  if (!block_.U32At(kLength, &lists->length) || lists->length < kMinLength ||
      !block_.U32At(kMicroList, &lists->microList) ||
      !block_.U32At(kInkSetList, &lists->inkSetList) ||
      !block_.U32At(kSelection, &lists->selection)) {
    return HT_ERR_MODE;
  }
  // Offsets are held against the stored length L only; the later reads through block_ do their own
  // bounds checks.
  for (uint32_t offset : {lists->microList, lists->inkSetList, lists->selection}) {
    if (offset == 0 || offset > lists->length) return HT_ERR_MODE;
  }
  return HT_OK;
}

bool ToneMapView::LookUp(uint32_t offset, const char (&text)[kToneMapNameField],
                         ToneMapName* name) const {
  name->value = kNoValue;
  name->entries = 0;
  ByteReader in;
  uint8_t n = 0;
  if (!block_.Tail(offset, &in) || !in.U8(&n)) return false;
  name->entries = n;
  for (uint32_t e = 0; e < n; ++e) {
    uint8_t m = 0, v = 0;
    std::span<const uint8_t> stored;
    if (!in.U8(&m) || !in.Bytes(m, &stored) || !in.U8(&v)) return false;
    // The name ends at its first zero byte, not at m: four stored bytes "AB", zero, "X" give the
    // name "AB".
    const auto* end = static_cast<const uint8_t*>(std::memchr(stored.data(), 0, stored.size()));
    // Refusing reserved values here means that kNoValue in the result can only mean that no entry
    // matched.
    if (end == nullptr || v == kNoValue || v == kAnyValue) return false;
    if (ToneMapNameIs(stored.first(static_cast<size_t>(end - stored.data())), text)) {
      name->value = v;
      return true;
    }
  }
  return true;
}

int32_t ToneMapView::Select(const ToneMapLists& lists, int32_t layout, int32_t bitsPerDot,
                            uint8_t microValue, uint8_t inkSetValue, uint32_t* indexPart) const {
  *indexPart = 0;
  ByteReader in;
  uint8_t records = 0;
  if (!block_.Tail(lists.selection, &in) || !in.U8(&records)) return HT_ERR_MODE;
  for (uint32_t r = 0; r < records; ++r) {
    uint8_t recordLayout = 0, bits = 0, micro = 0, inkSet = 0;
    uint32_t offset = 0;
    if (!in.U8(&recordLayout) || !in.U8(&bits) || !in.U8(&micro) || !in.U8(&inkSet) ||
        !in.U32(&offset)) {
      return HT_ERR_MODE;
    }
    // A failed name lookup also yields kNoValue. Without this refusal a record holding 254 would
    // match a name that is not in the list; as it is, such a name can match only a record with
    // kAnyValue.
    if (micro == kNoValue || inkSet == kNoValue) return HT_ERR_MODE;
    if (recordLayout == layout && bits == bitsPerDot &&
        (micro == kAnyValue || micro == microValue) &&
        (inkSet == kAnyValue || inkSet == inkSetValue)) {
      // Only the matching record's offset is checked. The first match wins, so a wildcard record
      // placed early hides more specific ones behind it.
      if (offset > lists.length) return HT_ERR_MODE;
      *indexPart = offset;
      return HT_OK;
    }
  }
  // No match is still HT_OK, so the caller must test indexPart for 0 before using it.
  return HT_OK;
}

bool ToneMapView::IndexPart(uint32_t offset, ToneMapIndexPart* part) const {
  // Leaves rest at the first index byte. Whether the index bytes themselves fit is checked later,
  // by Indices.
  return block_.Tail(offset, &part->rest) && part->rest.U8(&part->groupCount) &&
         part->rest.U8(&part->groupSize);
}

int32_t ToneMapView::Records(ToneMapRecordCursor* cursor) const {
  uint16_t count = 0;
  *cursor = ToneMapRecordCursor();
  if (!block_.U16At(kRecordCount, &count) || !block_.Tail(kRecords, &cursor->in_)) {
    return HT_ERR_MODE;
  }
  // Set only after both reads succeed, so on failure the cursor keeps count 0 and more() is false.
  cursor->count_ = count;
  return HT_OK;
}

int32_t ToneMapRecordCursor::Next(const char (&microText)[kToneMapNameField],
                                  ToneMapRecord* record) {
  uint16_t length = 0;
  ByteReader data;
  if (!more() || !TakeRecord(in_, &length, &record->tag, &data)) return HT_ERR_MODE;
  // Counted before the tag is handled, so more() in the end-record case asks whether anything
  // follows this record.
  ++taken_;
  const std::span<const uint8_t> d = data.bytes();
  switch (record->tag) {
    case kTagAxes:
      // The length test must come first: it guarantees the four data bytes that d[0] to d[3] read.
      if (length != kAxesRecordLength || d[0] != kAxesMark) return HT_ERR_MODE;
      record->axes = {d[1], d[2], d[3]};
      return HT_OK;
    case kTagAxisOrder:
      if (length != kAxisOrderRecordLength) return HT_ERR_MODE;
      for (size_t i = 0; i < 3; ++i) record->order[i] = d[i];
      return HT_OK;
    case kTagSizePos:
      // Passed on without a length check; a record that is only a head gives an empty span.
      record->positions = d;
      return HT_OK;
    case kTagInkEntries:
      return InkEntriesOf(data, &record->entries) ? HT_OK : HT_ERR_MODE;
    case kTagMicroNames:
      return FindMicro(data, microText, &record->micro) ? HT_OK : HT_ERR_MODE;
    case kTagEnd:
      // An end record is valid only as the last of the counted records.
      return more() ? HT_ERR_MODE : HT_OK;
    default:
      return HT_ERR_MODE;
  }
}

}  // namespace dotgen
