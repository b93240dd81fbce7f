// Data-module layout: where tables come from, what identifies each stored form,
// and the fixed indices of the resource chains.
//
// Every table is a resource of type 2000 named by its table index + 100 (see
// platform/resources.h). Indices come from the ID table row, or are fixed here.
//
// Chains, first table to last:
//   classic table set: ID table, source profile (when the row has one), CMM block,
//     dot table, then nothing, or the keyword table and what it asks for, or the
//     tone map and the ink response;
//   extended table set: ID table, CMM block;
//   engine V1: htId list, screen, matrix offsets (when the row has them);
//   engine V2: dot table, screen, matrix offsets (when present), tone map, ink
//     response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace dotgen {

// An ID table column that names no table.
inline constexpr int32_t kNoTable = -1;
// The chain's end marker for `next`.
inline constexpr int32_t kChainEnd = -1;

// Fixed indices.
inline constexpr int32_t kIdTableIndex = 0;         // first table of every table-set chain
inline constexpr int32_t kKeywordTableIndex = 980;  // ink path: ink-order table
inline constexpr int32_t kKeywordTextIndex = 990;   // ink path: tagged keyword text
inline constexpr int32_t kToneMapIndex = 991;       // ToneMapBlock, tone path and engine V2

// Screens used when the ID table row names none: four defaults by resolution ratio.
inline constexpr int32_t kDefaultScreenFirst = 701;  // 701..704

// Engine V1 orders its defaults by resolution ratio code 0..3; codes 4 and 5 have
// none (-1).
inline int32_t V1DefaultScreenIndex(int32_t ratioCode) {
  constexpr int32_t kByRatio[4] = {701, 704, 702, 703};
  return ratioCode >= 0 && ratioCode < 4 ? kByRatio[ratioCode] : kNoTable;
}

// Engine V2 orders its defaults by aspect code 0..3 straight; other codes have none.
inline int32_t V2DefaultScreenIndex(int32_t aspectCode) {
  return aspectCode >= 0 && aspectCode < 4 ? kDefaultScreenFirst + aspectCode : kNoTable;
}

// Magics of the stored forms. The dot table, screen and matrix offsets carry
// theirs at byte 4, after a length word; the others at byte 0.
inline constexpr size_t kLengthWordMagicOffset = 4;
inline constexpr uint8_t kDotTableMagic[4] = {0xFB, 0x69, 0xF7, 0xDC};
inline constexpr uint8_t kScreenMagic[4] = {0xCF, 0xF9, 0x2E, 0x47};
inline constexpr uint8_t kMatrixOffsetsMagic[4] = {0xE7, 0xCB, 0x0D, 0xFF};
inline constexpr uint8_t kInkResponseMagic[8] = {0xA9, 0x81, 0x55, 0x27, 0x40, 0xAA, 0x35, 0x4A};
inline constexpr uint8_t kToneMapMagic[4] = {'H', 'L', '<', 'c'};
inline constexpr uint8_t kCmmBlockMagic[2] = {'R', 'K'};

// Tone map (index 991): "HL<c", total length, version; version 2 then holds three
// 32-bit offsets (micro names, ink-set names, selection table), version 1 a record
// count and tagged records {uint16 length of the whole record, tag, data}.
namespace tone_map {
inline constexpr size_t kLength = 4;        // uint32 total length L
inline constexpr size_t kVersion = 8;       // uint16: 1 or 2
inline constexpr uint32_t kMinLength = 12;  // version 2
inline constexpr size_t kMicroList = 16;    // uint32 offset, version 2
inline constexpr size_t kInkSetList = 20;   // uint32 offset, version 2
inline constexpr size_t kSelection = 24;    // uint32 offset, version 2
inline constexpr size_t kSelectionRecord = 8;  // layout, bits, micro, ink set, uint32 offset
inline constexpr size_t kRecordCount = 10;  // uint16, version 1
inline constexpr size_t kRecords = 12;      // version 1
inline constexpr size_t kRecordHead = 3;    // uint16 length, tag
inline constexpr uint8_t kTagAxes = 0;      // 1, entry, micro and size axis lengths
inline constexpr uint8_t kTagAxisOrder = 1; // axis codes, fastest first
inline constexpr uint8_t kTagSizePos = 2;   // size positions of dot sizes 0, 1, 2
inline constexpr uint8_t kTagInkEntries = 3;
inline constexpr uint8_t kTagMicroNames = 4;
inline constexpr uint8_t kTagEnd = 255;
inline constexpr uint8_t kAnyValue = 255;   // selection byte matching every name
inline constexpr uint8_t kNoValue = 254;    // a name that is not in its list
inline constexpr uint16_t kVersionRecords = 1;  // tagged records
inline constexpr uint16_t kVersionLists = 2;    // name lists, selection table, index parts
inline constexpr size_t kHeadBytes = 32;         // version 2: the lists may follow
inline constexpr size_t kSelectionLayout = 0;   // bytes of a selection record
inline constexpr size_t kSelectionBits = 1;
inline constexpr size_t kSelectionMicro = 2;
inline constexpr size_t kSelectionInkSet = 3;
inline constexpr size_t kSelectionIndexPart = 4;  // uint32 offset
inline constexpr uint8_t kMaxGroupSize = 2;     // entry indices per ink of a tag-3 record
inline constexpr uint16_t kMaxMicroNames = 255;  // entries of a tag-4 record
inline constexpr uint16_t kAxesRecordLength = 7;  // head, 1, entry, micro and size lengths
inline constexpr uint8_t kAxesMark = 1;         // first data byte of a tag-0 record
inline constexpr uint16_t kAxisOrderRecordLength = 6;
inline constexpr uint8_t kAxisMicro = 0;        // axis codes of a tag-1 record
inline constexpr uint8_t kAxisSize = 1;
inline constexpr uint8_t kAxisEntry = 2;
inline constexpr int32_t kMaxSizeAxis = 3;      // size positions a tag-2 record holds
}  // namespace tone_map

// Ink response block: magic, version 1, levels 0..255, value kind, width code 2,
// ink count, sizes per ink, form; ink records from byte 32.
namespace ink_response {
inline constexpr size_t kVersion = 8;     // uint16, 1
inline constexpr size_t kFirstLevel = 10;  // uint16, 0
inline constexpr size_t kLastLevel = 12;   // uint16, 255
inline constexpr size_t kValueKind = 14;  // uint16, 1
inline constexpr size_t kWidthCode = 16;  // uint16, 2
inline constexpr size_t kInkCount = 18;
inline constexpr size_t kSizeCount = 19;
inline constexpr size_t kForm = 20;       // 0 level table, 1 two-point line
inline constexpr size_t kRecords = 32;    // {uint16 ink code, uint16 offset per size}
inline constexpr uint8_t kFormLevels = 0;
inline constexpr uint8_t kFormLine = 1;
inline constexpr uint16_t kCurrentVersion = 1;
inline constexpr uint16_t kFirstLevelValue = 0;
inline constexpr uint16_t kLastLevelValue = 255;
inline constexpr uint16_t kValueKindLevels = 1;  // uint16 value per level
inline constexpr uint16_t kWidth16 = 2;          // 16-bit values
inline constexpr size_t kInkRecordHead = 2;      // uint16 ink code; then the offsets
inline constexpr size_t kOffsetBytes = 2;        // uint16 offset per dot size
inline constexpr size_t kValueBytes = 2;         // uint16 values at each offset
inline constexpr size_t kLinePoints = 4;         // form 1: x0, y0, x1, y1
}  // namespace ink_response

// True when the table's bytes at offset equal the magic (false when too short).
template <size_t kN>
bool HasMagicAt(std::span<const uint8_t> table, size_t offset, const uint8_t (&magic)[kN]) {
  return offset <= table.size() && kN <= table.size() - offset &&
         std::memcmp(table.data() + offset, magic, kN) == 0;
}

// The row is asked for a table only when its column names one.
inline bool NamesTable(int32_t index) { return index != kNoTable; }

}  // namespace dotgen
