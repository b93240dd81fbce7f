// Dot table reader, sectioned form (version 5): a directory of typed sections whose
// elements point to ink entries, value formats, parameters, dot blocks and curves.
#include <cstring>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/dot_table_internal.h"

namespace dotgen::dot_table_internal {
namespace {

enum SectionType : uint8_t {
  kInkEntries = 0,    // {ink code, uint32 offset of an entry record}
  kValueFormats = 1,  // offsets of format records
  kParameters = 2,    // offsets of parameter records
  kBlocks = 3,        // offsets of dot block records
  kCurveFormats = 4,  // offsets of curve format records
  kCurves = 5,        // offsets of curve records
  kSectionTypes = 6,
};

constexpr uint16_t kLevelMark = 256;  // offset 16: levels per dot size
constexpr uint8_t kMaxEdgeMode = 5;
constexpr uint8_t kMaxSections = 6;
constexpr uint8_t kInkEntryBytes = 5;
constexpr uint8_t kOffsetBytes = 4;
constexpr uint8_t kFormatMark = 2;     // byte 0 of a format record
constexpr uint8_t kParameterMark = 1;  // byte 0 of a parameter record
constexpr uint8_t kNoCurve = 255;
constexpr uint8_t kMaxCurveShift = 8;
constexpr size_t kBlockValuesStart = 6;
constexpr size_t kFormatSizeRecords = 4;  // size record i at 4 + 6i
constexpr size_t kFormatSizeRecordBytes = 6;
constexpr size_t kCurveValuesStart = 2;

struct Section {
  bool present = false;
  uint8_t count = 0;
  ByteReader elements;  // count elements of the type's size
};

class SectionedTable {
 public:
  SectionedTable(const ByteReader& in, uint32_t total) : in_(in), total_(total) {}

  // Walks the directory: at most six sections, a known type at most once with its
  // element size, unknown types passed over; types 0 to 4 are required.
  bool ReadDirectory(uint32_t directoryOffset) {
    ByteReader directory;
    uint8_t count = 0;
    if (directoryOffset > total_ || !in_.Tail(directoryOffset, &directory) ||
        !directory.U8(&count) || count > kMaxSections) {
      return false;
    }
    for (uint8_t i = 0; i < count; ++i) {
      uint8_t type = 0, elements = 0, elementSize = 0;
      if (!directory.U8(&type) || !directory.U8(&elements) || !directory.U8(&elementSize)) {
        return false;
      }
      std::span<const uint8_t> bytes;
      if (!directory.Bytes(size_t{elements} * elementSize, &bytes)) return false;
      if (type >= kSectionTypes) continue;
      const uint8_t expected = type == kInkEntries ? kInkEntryBytes : kOffsetBytes;
      Section& section = sections_[type];
      if (elementSize != expected || section.present) return false;
      section.present = true;
      section.count = elements;
      section.elements = ByteReader(bytes);
    }
    for (uint8_t type = kInkEntries; type <= kCurveFormats; ++type) {
      if (!sections_[type].present) return false;
    }
    return true;
  }

  const Section& section(SectionType type) const { return sections_[type]; }

  // A reader from the record that element `index` of an offset section points to.
  bool Record(SectionType type, uint32_t index, ByteReader* out) const {
    const Section& section = sections_[type];
    uint32_t offset = 0;
    return section.present && index < section.count &&
           section.elements.U32At(size_t{index} * kOffsetBytes, &offset) && Target(offset, out);
  }

  // A reader from a stored offset, which must lie within the declared total length.
  bool Target(uint32_t offset, ByteReader* out) const {
    return offset <= total_ && in_.Tail(offset, out);
  }

 private:
  ByteReader in_;
  uint32_t total_;
  Section sections_[kSectionTypes];
};

bool ValidFullScale(uint16_t full) { return full == 4080 || full == 65280 || full == 65535; }

// Dot block b: q arrays of 256 16-bit values, then per dot size the index of its size
// value in the block's format record. Writes the block's format index to *format.
bool ReadBlock(const SectionedTable& table, uint32_t b, DotBlock* block, uint8_t* format) {
  ByteReader record, formatRecord, parameter, values;
  uint8_t sizes = 0, parameterIndex = 0, formatMark = 0, maxSizes = 0, parameterMark = 0;
  uint16_t full = 0;
  if (!table.Record(kBlocks, b, &record) || !record.U8At(2, format) || !record.U8At(3, &sizes) ||
      !record.U8At(4, &parameterIndex) || !table.Record(kValueFormats, *format, &formatRecord) ||
      !formatRecord.U8At(0, &formatMark) || !formatRecord.U16At(1, &full) ||
      !formatRecord.U8At(3, &maxSizes) || !table.Record(kParameters, parameterIndex, &parameter) ||
      !parameter.U8At(0, &parameterMark)) {
    return false;
  }
  if (formatMark != kFormatMark || !ValidFullScale(full) || sizes > maxSizes ||
      sizes > kMaxDotSizes || parameterMark != kParameterMark) {
    return false;
  }
  block->scale = full;
  block->sizeCount = sizes;
  const ValueLayout layout{sizes, kLevels, 2, true};
  if (!record.Tail(kBlockValuesStart, &values) || !ReadDotValues(values, layout, block)) {
    return false;
  }
  const size_t sizeIndexes = kBlockValuesStart + size_t{sizes} * kLevels * 2;
  for (uint8_t s = 0; s < sizes; ++s) {
    uint8_t index = 0;
    uint16_t sizeValue = 0;
    if (!record.U8At(sizeIndexes + s, &index) ||
        !formatRecord.U16At(kFormatSizeRecords + kFormatSizeRecordBytes * index, &sizeValue)) {
      return false;
    }
    block->sizeValues[s] = sizeValue / 10;  // stored in tenths
  }
  return true;
}

// Curve c of an entry on block `blockIndex` (format `format`): 256 values of at most
// 255 << shift, kept in 1/256 level units.
bool ReadCurve(const SectionedTable& table, uint8_t c, uint8_t blockIndex, uint8_t format,
               InkRecord* out) {
  ByteReader curve, curveFormat;
  uint8_t formatIndex = 0, curveBlock = 0, shift = 0, curveFormatOf = 0;
  if (!table.Record(kCurves, c, &curve) || !curve.U8At(0, &formatIndex) ||
      !curve.U8At(1, &curveBlock) || !table.Record(kCurveFormats, formatIndex, &curveFormat) ||
      !curveFormat.U8At(3, &shift) || !curveFormat.U8At(4, &curveFormatOf)) {
    return false;
  }
  if (curveBlock != blockIndex || shift > kMaxCurveShift || curveFormatOf != format) return false;
  int32_t values[kLevels];
  for (int32_t v = 0; v < kLevels; ++v) {
    uint16_t value = 0;
    if (!curve.U16At(kCurveValuesStart + 2 * static_cast<size_t>(v), &value) ||
        value > (255 << shift)) {
      return false;
    }
    values[v] = value << (kMaxCurveShift - shift);  // 0 .. 255 * 256
  }
  std::memcpy(out->curve, values, sizeof values);
  std::memcpy(out->suppliedCurve, values, sizeof values);
  out->curveSet = 1;
  return true;
}

}  // namespace

int32_t ReadSectionedTable(const ByteReader& in, DotTables* area) {
  uint32_t total = 0, directoryOffset = 0;
  uint16_t levelMark = 0;
  uint8_t edgeMode = 0;
  if (!in.U32At(0, &total) || !in.U32At(12, &directoryOffset) || !in.U16At(16, &levelMark) ||
      !in.U8At(18, &edgeMode) || levelMark != kLevelMark || edgeMode > kMaxEdgeMode) {
    return HT_ERR_MODE;
  }
  SectionedTable table(in, total);
  if (!table.ReadDirectory(directoryOffset)) return HT_ERR_MODE;
  const Section& entries = table.section(kInkEntries);
  const uint8_t blocks = table.section(kBlocks).count;
  if (blocks > kDotBlocks || entries.count > kInkRecords) return HT_ERR_MODE;

  area->edgeMode = edgeMode;
  area->blockCount = blocks;
  area->recordCount = entries.count;
  uint8_t blockFormat[kDotBlocks] = {};
  for (uint8_t b = 0; b < blocks; ++b) {
    if (!ReadBlock(table, b, &area->blocks[b], &blockFormat[b])) return HT_ERR_MODE;
  }
  for (uint8_t k = 0; k < entries.count; ++k) {
    const size_t at = size_t{k} * kInkEntryBytes;
    uint8_t code = 0, blockIndex = 0, curveIndex = 0;
    uint32_t offset = 0;
    ByteReader entry;
    if (!entries.elements.U8At(at, &code) || !entries.elements.U32At(at + 1, &offset) ||
        !table.Target(offset, &entry) || !entry.U8At(0, &blockIndex) ||
        !entry.U8At(1, &curveIndex) || blockIndex >= blocks) {
      return HT_ERR_MODE;
    }
    InkRecord* record = &area->records[k];
    record->inkCode = InkCodeNormalize(code);
    record->blockIndex = blockIndex;
    if (curveIndex != kNoCurve &&
        !ReadCurve(table, curveIndex, blockIndex, blockFormat[blockIndex], record)) {
      return HT_ERR_MODE;
    }
  }
  return HT_OK;
}

}  // namespace dotgen::dot_table_internal
