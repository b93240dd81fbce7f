// Dot tables after reading: fitting to bits per dot and ink set, and per-ink lookups.
#include <cstring>

#include "store/colour_order_table.h"
#include "tableset_classic/dot_table.h"

namespace dotgen {
namespace {

constexpr int32_t kEdgeModeKeepsSizes = 5;  // this edge mode keeps every dot size at one bit
constexpr int32_t kLargestOfThree = 2;


bool HasRecordFor(const DotTables& area, int32_t inkCode) {
  const int32_t records = DotRecordsInUse(area);
  for (int32_t r = 0; r < records; ++r) {
    if (area.records[r].inkCode == inkCode) return true;
  }
  return false;
}

template <typename Area, typename Record>
Record* FindRecord(Area* area, int32_t inkCode) {
  if (area == nullptr) return nullptr;
  Record* zeroRecord = nullptr;  // the last code-0 record, for 12 and 13
  for (int32_t r = 0; r < kInkRecords; ++r) {
    Record* record = &area->records[r];
    if (record->inkCode == kWildcardInk) {
      if ((inkCode == 12 || inkCode == 13) && zeroRecord != nullptr) return zeroRecord;
      return record;
    }
    if (record->inkCode == inkCode) return record;
    if (record->inkCode == 0) zeroRecord = record;
  }
  return (inkCode == 12 || inkCode == 13) ? zeroRecord : nullptr;
}

template <typename Area, typename Block>
Block* FindBlock(Area* area, int32_t inkCode) {
  const auto* record = DotRecordFind(area, inkCode);
  if (record == nullptr || record->blockIndex < 0 || record->blockIndex >= kDotBlocks) {
    return nullptr;
  }
  return &area->blocks[record->blockIndex];
}

}  // namespace

int32_t DotTableFitBits(DotTables* area, int32_t bitsPerDot) {
  if (area == nullptr) return 0;
  if (bitsPerDot != 1 || area->edgeMode == kEdgeModeKeepsSizes) return 1;
  const int32_t blocks = DotBlocksInUse(*area);
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t sizes = area->blocks[b].sizeCount;
    if (sizes != 1 && sizes != 3) return 0;
  }
  for (int32_t b = 0; b < blocks; ++b) {
    DotBlock& block = area->blocks[b];
    if (block.sizeCount != 3) continue;
    for (int32_t v = 0; v < kLevels; ++v) {
      const int32_t largest = block.values[v][kLargestOfThree];
      std::memset(block.values[v], 0, sizeof block.values[v]);
      block.values[v][0] = largest;
    }
    const int32_t largestSize = block.sizeValues[kLargestOfThree];
    std::memset(block.sizeValues, 0, sizeof block.sizeValues);
    block.sizeValues[0] = largestSize;
    block.sizeCount = 1;
  }
  return 1;
}

int32_t DotTableFitInkSet(DotTables* area, int32_t inkSetRow) {
  if (area == nullptr || inkSetRow < 0 || inkSetRow >= kColourOrderRows) return 0;
  const int32_t records = DotRecordsInUse(*area);
  int32_t wildcard = -1;
  for (int32_t r = 0; r < records; ++r) {
    if (area->records[r].inkCode != kWildcardInk) continue;
    if (wildcard >= 0) return 0;  // two wildcards: no record says which one serves
    wildcard = r;
  }
  if (wildcard < 0) return 1;

  const ColourOrderRow& row = kColourOrder[inkSetRow];
  bool takenOver = false;
  for (int32_t i = 0; i < row.count && i < kColourOrderSlots; ++i) {
    const int32_t code = row.codes[i];
    if (HasRecordFor(*area, code)) continue;
    if (!takenOver) {
      area->records[wildcard].inkCode = code;
      takenOver = true;
      continue;
    }
    const int32_t next = DotRecordsInUse(*area);
    if (next >= kInkRecords) return 0;
    std::memcpy(&area->records[next], &area->records[wildcard], sizeof(InkRecord));
    area->records[next].inkCode = code;
    area->recordCount = next + 1;
  }
  return 1;
}

InkRecord* DotRecordFind(DotTables* area, int32_t inkCode) {
  return FindRecord<DotTables, InkRecord>(area, inkCode);
}

const InkRecord* DotRecordFind(const DotTables* area, int32_t inkCode) {
  return FindRecord<const DotTables, const InkRecord>(area, inkCode);
}

DotBlock* DotBlockFind(DotTables* area, int32_t inkCode) {
  return FindBlock<DotTables, DotBlock>(area, inkCode);
}

const DotBlock* DotBlockFind(const DotTables* area, int32_t inkCode) {
  return FindBlock<const DotTables, const DotBlock>(area, inkCode);
}

int32_t DotBlocksInUse(const DotTables& area) {
  return area.blockCount < 0 ? 0 : area.blockCount > kDotBlocks ? kDotBlocks : area.blockCount;
}

int32_t DotRecordsInUse(const DotTables& area) {
  return area.recordCount < 0 ? 0 : area.recordCount > kInkRecords ? kInkRecords : area.recordCount;
}

int32_t InkCodeNormalize(int32_t storedCode) {
  const bool known = (storedCode >= 0 && storedCode <= 16) ||
                     (storedCode >= 128 && storedCode <= 133) ||
                     (storedCode >= 142 && storedCode <= 144);
  return known ? storedCode : kWildcardInk;
}

}  // namespace dotgen
