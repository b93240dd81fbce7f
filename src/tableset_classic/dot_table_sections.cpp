// Classic dot table reader, sectioned form (version 5). The view walks the directory
// and finds the records; this table set asks for exact element sizes, each known
// section at most once in any order with the types 0 to 4 present, edge modes up to 5,
// at most 19 dot blocks and 20 ink entries, and curves in 1/256 level units.
#include <cstring>

#include "dotgen/dotgen.h"
#include "store/dot_table_view.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/dot_table_internal.h"

namespace dotgen::dot_table_internal {
namespace {

using namespace dot_table;

constexpr uint8_t kMaxEdgeMode = 5;
constexpr uint8_t kMaxCurveShift = 8;
constexpr uint8_t kSectionTypes = kSectionCurves + 1;

// The known sections by type; unknown types are passed over.
struct Sections {
  const DotSectionDirectory* directory = nullptr;
  const DotSection* byType[kSectionTypes] = {};

  bool Take(const DotSectionDirectory& dir) {
    directory = &dir;
    for (uint32_t i = 0; i < dir.count(); ++i) {
      const DotSection& section = dir.section(i);
      if (section.type >= kSectionTypes) continue;
      const uint8_t expected =
          section.type == kSectionInks ? kInkElementBytes : kOffsetElementBytes;
      if (section.elementSize != expected || byType[section.type] != nullptr) return false;
      byType[section.type] = &section;
    }
    for (uint8_t type = kSectionInks; type <= kSectionCurveFormats; ++type) {
      if (byType[type] == nullptr) return false;
    }
    return true;
  }

  bool Record(uint8_t type, uint32_t index, ByteReader* out) const {
    return directory->Record(byType[type], index, out);
  }
};

bool ValidFullScale(uint16_t full) { return full == 4080 || full == 65280 || full == 65535; }

// Dot block b: q arrays of 256 16-bit values, then per dot size the index of its size
// value in the block's format record. Writes the block's format index to *format.
bool ReadBlock(const Sections& table, uint32_t b, DotBlock* block, uint8_t* format) {
  ByteReader bytes;
  DotBlockRecord record;
  DotFormatRecord formatRecord;
  DotParameterRecord parameter;
  if (!table.Record(kSectionBlocks, b, &bytes) || !record.Read(bytes) ||
      !table.Record(kSectionFormats, record.format, &bytes) || !formatRecord.Read(bytes) ||
      !table.Record(kSectionParameters, record.parameter, &bytes) || !parameter.Read(bytes)) {
    return false;
  }
  *format = record.format;
  if (formatRecord.mark != kFormatMarkValue || !ValidFullScale(formatRecord.full) ||
      record.dotCount > formatRecord.largest || record.dotCount > kMaxDotSizes ||
      parameter.mark != kParameterMarkValue) {
    return false;
  }
  block->scale = formatRecord.full;
  block->sizeCount = record.dotCount;
  if (!ReadDotValues(record.Values(), block)) return false;
  for (uint8_t s = 0; s < record.dotCount; ++s) {
    uint8_t index = 0;
    uint16_t sizeValue = 0;
    if (!record.SizeIndex(s, &index) || !formatRecord.SizeValue(index, &sizeValue)) return false;
    block->sizeValues[s] = sizeValue / 10;  // stored in tenths
  }
  return true;
}

// Curve c of an entry on block `blockIndex` (format `format`): 256 values of at most
// 255 << shift, kept in 1/256 level units.
bool ReadCurve(const Sections& table, uint8_t c, uint8_t blockIndex, uint8_t format,
               InkRecord* out) {
  ByteReader bytes;
  DotCurveRecord curve;
  DotCurveFormatRecord curveFormat;
  if (!table.Record(kSectionCurves, c, &bytes) || !curve.Read(bytes) ||
      !table.Record(kSectionCurveFormats, curve.curveFormat, &bytes) || !curveFormat.Read(bytes)) {
    return false;
  }
  if (curve.block != blockIndex || curveFormat.shift > kMaxCurveShift ||
      curveFormat.format != format) {
    return false;
  }
  const uint8_t shift = curveFormat.shift;
  int32_t values[kLevels];
  for (int32_t v = 0; v < kLevels; ++v) {
    uint16_t value = 0;
    if (!curve.Value(static_cast<uint32_t>(v), &value) || value > (255 << shift)) return false;
    values[v] = value << (kMaxCurveShift - shift);  // 0 .. 255 * 256
  }
  std::memcpy(out->curve, values, sizeof values);
  std::memcpy(out->suppliedCurve, values, sizeof values);
  out->curveSet = 1;
  return true;
}

}  // namespace

int32_t ReadVersion5(const DotTableView& view, DotTables* area) {
  DotSectionHead head;
  if (!view.SectionHead(&head) || head.levelMark != kLevels5 || head.edgeMode > kMaxEdgeMode) {
    return HT_ERR_MODE;
  }
  DotSectionDirectory directory;
  Sections table;
  if (!view.Directory(head, &directory) || !table.Take(directory)) return HT_ERR_MODE;
  const DotSection& entries = *table.byType[kSectionInks];
  const uint8_t blocks = table.byType[kSectionBlocks]->count;
  if (blocks > kDotBlocks || entries.count > kInkRecords) return HT_ERR_MODE;

  area->edgeMode = head.edgeMode;
  area->blockCount = blocks;
  area->recordCount = entries.count;
  uint8_t blockFormat[kDotBlocks] = {};
  for (uint8_t b = 0; b < blocks; ++b) {
    if (!ReadBlock(table, b, &area->blocks[b], &blockFormat[b])) return HT_ERR_MODE;
  }
  for (uint8_t k = 0; k < entries.count; ++k) {
    uint8_t code = 0;
    uint32_t offset = 0;
    ByteReader bytes;
    DotEntryRecord entry;
    if (!directory.InkEntry(entries, k, &code, &offset) || !directory.At(offset, &bytes) ||
        !entry.Read(bytes) || entry.block >= blocks) {
      return HT_ERR_MODE;
    }
    InkRecord* record = &area->records[k];
    record->inkCode = InkCodeNormalize(code);
    record->blockIndex = entry.block;
    if (entry.curve != kNoCurve &&
        !ReadCurve(table, entry.curve, entry.block, blockFormat[entry.block], record)) {
      return HT_ERR_MODE;
    }
  }
  return HT_OK;
}

}  // namespace dotgen::dot_table_internal
