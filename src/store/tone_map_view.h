// The tone map's stored layout, walked once for every reader of it.
//
// Head: "HL<c", uint32 total length L at 4, uint16 version (1 or 2) at 8.
// Version 2: uint32 offsets of the micro name list (16), the ink-set name list (20)
// and the selection table (24), none of them 0 or past L. A name list is
// {n, n entries {m, m name bytes ending in a zero byte, value}}; the selection table
// {n, n records {layout, bits per dot, micro value, ink-set value, uint32 offset of
// an index part}}; an index part {groupCount, groupSize, groupCount x groupSize
// index bytes}.
// Version 1: uint16 record count at 10, then from 12 records {uint16 length of the
// whole record, tag, data}: 0 axis lengths, 1 axis order, 2 size positions, 3 ink
// entries, 4 micro names, 255 the end (the last record only).
//
// The view refuses only what breaks the layout itself. Which rows, names, counts and
// sizes a reader serves, and the status that a refusal gives, stay with the reader.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"

namespace dotgen {

// The readers' micro and ink-set texts: up to 16 bytes, ending at the first zero byte.
inline constexpr size_t kToneMapNameField = 16;

// True when the stored name (without its zero byte) equals the text of the field.
bool ToneMapNameIs(std::span<const uint8_t> name, const char (&field)[kToneMapNameField]);

// The version-2 head: the total length and the three offsets.
struct ToneMapLists {
  uint32_t length;
  uint32_t microList;
  uint32_t inkSetList;
  uint32_t selection;
};

// A name looked up in a name list.
struct ToneMapName {
  uint8_t entries;  // the list's entry count
  uint8_t value;    // of the first entry with the name; tone_map::kNoValue when none
};

// An index part: its head, and a reader from its first index byte to the block end.
struct ToneMapIndexPart {
  uint8_t groupCount;
  uint8_t groupSize;
  ByteReader rest;

  // The groupCount x groupSize index bytes of the head; false when they run past the
  // block.
  [[nodiscard]] bool Indices(std::span<const uint8_t>* out);
};

// Tag 0: the lengths of the entry, micro and size axes.
struct ToneMapAxes {
  uint8_t entry;
  uint8_t micro;
  uint8_t size;
};

// Tag 3: the layout byte, the ink-set name, then the entry count E, the group size G
// and E entries {ink code, G entry indices}.
struct ToneMapInkEntries {
  uint8_t layout;
  bool named;                     // false when the name has no zero byte in the record
  std::span<const uint8_t> name;  // without its zero byte
  ByteReader rest;                // after the name

  // E and G; false when the record ends before them or G is not 1 or 2.
  [[nodiscard]] bool Counts(uint8_t* entries, uint8_t* groupSize);
  // The next entry's code and its groupSize (1 or 2) indices; false when the record
  // ends first.
  [[nodiscard]] bool Next(uint8_t groupSize, uint8_t* code, uint8_t indices[2]);
};

// Tag 4: uint16 count (at most 255), then count entries {name ending in a zero byte,
// value: high four bits selected group, low four bits micro index}.
struct ToneMapMicroName {
  uint16_t count;
  bool found;
  uint8_t value;  // of the first entry with the name
};

// One version-1 record as the walk hands it over; only the part of its tag is set.
struct ToneMapRecord {
  uint8_t tag;
  ToneMapAxes axes;                    // tag 0
  uint8_t order[3];                    // tag 1
  std::span<const uint8_t> positions;  // tag 2
  ToneMapInkEntries entries;           // tag 3
  ToneMapMicroName micro;              // tag 4
};

// What a reader does with the version-1 records, in stored order. Each call returns 0
// to go on, or the status that ends the walk.
template <typename Sink>
concept ToneMapRecordSink =
    requires(Sink& sink, const ToneMapRecord& record, ToneMapInkEntries& entries) {
      // Tag 0 of length 7 whose first data byte is 1.
      { sink.Axes(record.axes) } -> std::same_as<int32_t>;
      // Tag 1 of length 6: the three axis codes, fastest first.
      { sink.AxisOrder(record.order) } -> std::same_as<int32_t>;
      // Tag 2: the record's data, one size position per byte.
      { sink.SizePositions(record.positions) } -> std::same_as<int32_t>;
      // Tag 3, with its layout byte read.
      { sink.InkEntries(entries) } -> std::same_as<int32_t>;
      // Tag 4: the walk's micro text looked up in the record.
      { sink.MicroName(record.micro) } -> std::same_as<int32_t>;
    };

// The version-1 records one after another.
class ToneMapRecordCursor {
 public:
  bool more() const { return taken_ < count_; }

  // The next record, decoded for its tag (tag 4 with `microText` looked up). 0, or HT_ERR_MODE
  // when it runs past the block, is shorter than its head, has an unknown tag, is an
  // end record before the last, or a tag 0, 1, 3 or 4 record breaks its layout (a
  // tag-4 entry before the match included).
  [[nodiscard]] int32_t Next(const char (&microText)[kToneMapNameField], ToneMapRecord* record);

 private:
  friend class ToneMapView;
  ByteReader in_;
  uint32_t count_ = 0;
  uint32_t taken_ = 0;
};

class ToneMapView {
 public:
  // 0, or HT_ERR_MODE when the block does not start with "HL<c" or its version is not 1 or 2.
  [[nodiscard]] int32_t Open(std::span<const uint8_t> block);

  uint16_t version() const { return version_; }

  // Version 2. 0, or HT_ERR_MODE when the head is short, L is below 12 or an offset is 0 or
  // past L.
  [[nodiscard]] int32_t Lists(ToneMapLists* lists) const;

  // The value of the first entry of the name list at offset whose name is the text.
  // False for a list that runs past the block, a name without its zero byte, or a
  // value of 254 or 255 before the match.
  [[nodiscard]] bool LookUp(uint32_t offset, const char (&text)[kToneMapNameField],
                            ToneMapName* name) const;

  // The index-part offset of the first selection record for the layout and bits per
  // dot whose micro and ink-set bytes are 255 or the given values; 0 when none is.
  // 0, or HT_ERR_MODE when the table runs past the block, a record before the match has 254
  // in its micro or ink-set byte, or the match's offset lies past L.
  [[nodiscard]] int32_t Select(const ToneMapLists& lists, int32_t layout, int32_t bitsPerDot,
                               uint8_t microValue, uint8_t inkSetValue, uint32_t* indexPart) const;

  // The index part at offset; false when its head runs past the block.
  [[nodiscard]] bool IndexPart(uint32_t offset, ToneMapIndexPart* part) const;

  // Version 1: the records from byte 12; HT_ERR_MODE when the count runs past the block.
  [[nodiscard]] int32_t Records(ToneMapRecordCursor* cursor) const;

  // Version 1: hands each record to the sink in stored order and stops at the first
  // status the sink returns. 0, the sink's status, or HT_ERR_MODE as Records and Next give it.
  template <ToneMapRecordSink Sink>
  [[nodiscard]] int32_t WalkRecords(const char (&microText)[kToneMapNameField], Sink& sink) const;

 private:
  ByteReader block_;
  uint16_t version_ = 0;
};

template <ToneMapRecordSink Sink>
int32_t ToneMapView::WalkRecords(const char (&microText)[kToneMapNameField], Sink& sink) const {
  ToneMapRecordCursor cursor;
  int32_t status = Records(&cursor);
  ToneMapRecord record{};
  while (status == HT_OK && cursor.more()) {
    status = cursor.Next(microText, &record);
    if (status != HT_OK) break;
    switch (record.tag) {
      case tone_map::kTagAxes:
        status = sink.Axes(record.axes);
        break;
      case tone_map::kTagAxisOrder:
        status = sink.AxisOrder(record.order);
        break;
      case tone_map::kTagSizePos:
        status = sink.SizePositions(record.positions);
        break;
      case tone_map::kTagInkEntries:
        status = sink.InkEntries(record.entries);
        break;
      case tone_map::kTagMicroNames:
        status = sink.MicroName(record.micro);
        break;
      default:  // the end record
        break;
    }
  }
  return status;
}

}  // namespace dotgen
