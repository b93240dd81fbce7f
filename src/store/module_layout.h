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

// The largest table the layout allows. The largest stored form is the screen: its
// sides are int16 and its cell count a power of two, so at most 16384 x 16384 cells of
// two bytes, after a head that its int16 value offset keeps below 32 KiB.
inline constexpr uint32_t kMaxTableBytes = (uint32_t{1} << 29) + 32768;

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

// Dot table: total length T, the magic at byte 4, the version at 8 (int32), then by
// version:
//   0 and 3: one dot block stored level by level from byte 32 (version 0 in bytes,
//     version 3 in the width of its head); 4 bytes after the values, d uint16 size values;
//   2: two dot blocks level by level from byte 32, the wildcard's block first;
//   4: ink entries from byte 48 name dot blocks by offset; a block holds its size count,
//     size marks and size values in its first 96 bytes, then its values size by size;
//   5: a directory of typed sections whose elements point to records.
namespace dot_table {
inline constexpr size_t kLength = 0;               // uint32 T
inline constexpr size_t kVersion = 8;              // int32
inline constexpr size_t kSizeCount = 16;           // uint16 d, versions 0 and 3
inline constexpr size_t kPerSize = 18;             // uint16 L, values stored per dot size
inline constexpr size_t kWidthBits = 20;           // uint16 8 or 16, versions 3 and 4
inline constexpr size_t kScaleExponent = 22;       // uint16 e
inline constexpr size_t kScaleForm = 24;           // uint16 f: 0 is 255 << e, 1 is (256 << e) - 1
inline constexpr size_t kPlainValues = 32;         // first value of the versions 0, 2 and 3
inline constexpr size_t kSizeValueGap = 4;         // versions 0 and 3: values, 4 bytes, size values
inline constexpr uint16_t kSkippingPerSize = 512;  // two stored values per level

// Version 2 (byte fields): the wildcard's block is block 1, ink 0's block 0.
inline constexpr size_t kSizeCount1 = 16;
inline constexpr size_t kSizeCount0 = 17;
inline constexpr size_t kWidth1 = 20;  // bytes per value, 1 or 2
inline constexpr size_t kWidth0 = 21;

// Version 4.
inline constexpr size_t kBlockCount = 32;  // uint16 n
inline constexpr size_t kEntryCount = 34;  // uint16 m
inline constexpr size_t kEntries = 48;     // m entries {ink code, uint32 block offset, 3 bytes}
inline constexpr size_t kEntryBytes = 8;
inline constexpr size_t kEntryBlock = 1;
// A version-4 dot block, from its offset.
inline constexpr size_t kBlockSizeCount = 8;    // d: uint16, or uint32 with bytes 10, 11 zero
inline constexpr size_t kBlockMarks = 16;       // one byte per size: values present
inline constexpr size_t kBlockSizeValues = 32;  // uint16 size value of each size, in tenths
inline constexpr size_t kBlockSizeValueBytes = 4;
inline constexpr size_t kBlockValues = 96;  // L values of size 0, then of size 1, ...

// Version 5.
inline constexpr size_t kDirectory = 12;  // uint32 offset of the section directory, at most T
inline constexpr size_t kLevelMark = 16;  // uint16 kLevels5
inline constexpr uint16_t kLevels5 = 256;
inline constexpr size_t kEdgeMode = 18;  // uint8
// Directory: a section count, then per section {type, element count, element size}
// and its elements. A section-0 element is {ink code, uint32 entry offset}; every
// other element begins with the uint32 offset of its record (at most T).
inline constexpr size_t kSectionHead = 3;
inline constexpr uint8_t kMaxSections = 6;
inline constexpr uint8_t kSectionInks = 0;
inline constexpr uint8_t kSectionFormats = 1;
inline constexpr uint8_t kSectionParameters = 2;
inline constexpr uint8_t kSectionBlocks = 3;
inline constexpr uint8_t kSectionCurveFormats = 4;
inline constexpr uint8_t kSectionCurves = 5;
inline constexpr uint8_t kInkElementBytes = 5;
inline constexpr uint8_t kOffsetElementBytes = 4;
inline constexpr size_t kInkElementEntry = 1;
// Entry record: dot block index (section 3), curve index (section 5) or kNoCurve.
inline constexpr size_t kEntryRecordBlock = 0;
inline constexpr size_t kEntryRecordCurve = 1;
inline constexpr size_t kEntryRecordBytes = 2;
inline constexpr uint8_t kNoCurve = 255;
// Value format record: mark, uint16 full scale, largest dot count, 6-byte size records
// that begin with their uint16 size value (in tenths).
inline constexpr size_t kFormatMark = 0;
inline constexpr size_t kFormatFull = 1;
inline constexpr size_t kFormatLargest = 3;
inline constexpr size_t kFormatSizes = 4;
inline constexpr size_t kFormatSizeBytes = 6;
inline constexpr uint8_t kFormatMarkValue = 2;
// Parameter record: mark, two uint16 values.
inline constexpr size_t kParameterMark = 0;
inline constexpr size_t kParameterBytes = 5;
inline constexpr uint8_t kParameterMarkValue = 1;
// Dot block record: 2 bytes, format index, dot count q, parameter index, 1 byte, q
// arrays of kLevels5 uint16 values, then per dot size the index of its size record.
inline constexpr size_t kBlockRecordFormat = 2;
inline constexpr size_t kBlockRecordDotCount = 3;
inline constexpr size_t kBlockRecordParameter = 4;
inline constexpr size_t kBlockRecordValues = 6;
// Curve format record: 3 bytes, shift code, value format index.
inline constexpr size_t kCurveFormatShift = 3;
inline constexpr size_t kCurveFormatFormat = 4;
inline constexpr size_t kCurveFormatBytes = 5;
// Curve record: curve format index, dot block index, kLevels5 uint16 values.
inline constexpr size_t kCurveRecordFormat = 0;
inline constexpr size_t kCurveRecordBlock = 1;
inline constexpr size_t kCurveRecordValues = 2;
}  // namespace dot_table

}  // namespace dotgen
