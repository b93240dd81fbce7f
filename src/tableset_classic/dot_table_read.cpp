// Classic dot table reader: dispatch on the stored form, and the headerless, -1, 0, 2, 3
// and 4 forms. The stored layout comes from the dot-table view; what this table set
// accepts (at most 8 dot sizes a block, 19 blocks, 20 records, scale forms 0 and 1) and
// which status it gives is decided here. Nothing outside the area is written.
#include <cstring>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "store/dot_table_view.h"
#include "store/module_layout.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/dot_table_internal.h"

namespace dotgen {

using dot_table_internal::kMaxDotSizes;
using dot_table_internal::ReadDotValues;
namespace layout = dot_table;

namespace {

constexpr int32_t kHeaderlessMaxByte3 = 20;
constexpr int32_t kMaxStoredBlocks = 18;   // version 4: n + 1 must not exceed 19
constexpr int32_t kMaxScaleExponent = 23;  // 255 << 23 and 2^31 - 1 still fit in 31 bits

// Fresh area state: curves at level * 256 and no size values.
void PrepareArea(DotTables* area) {
  for (DotBlock& block : area->blocks) std::memset(block.sizeValues, 0, sizeof block.sizeValues);
  for (InkRecord& record : area->records) {
    for (int32_t v = 0; v < kLevels; ++v) record.curve[v] = v * 256;
  }
}

// Scale of a full dot from form f and exponent e: 255 * 2^e or 2^(8 + e) - 1.
bool ScaleFromForm(uint16_t form, uint16_t exponent, int32_t* scale) {
  if (exponent > kMaxScaleExponent) return false;
  if (form == 0) {
    *scale = 255 << exponent;
  } else if (form == 1) {
    *scale = static_cast<int32_t>((int64_t{1} << (8 + exponent)) - 1);
  } else {
    return false;
  }
  return true;
}

void SetRecord(DotTables* area, int32_t index, int32_t inkCode, int32_t blockIndex) {
  area->records[index].inkCode = inkCode;
  area->records[index].blockIndex = blockIndex;
}

// Values stored level by level from `at`: `sizes` values of `width` bytes per position.
bool ReadLevelValues(const ByteReader& in, size_t at, uint32_t sizes, uint32_t perSize,
                     uint32_t width, DotBlock* block) {
  return ReadDotValues(DotValues(in, at, sizes, perSize, width, false), block);
}

// The headerless form and version -1: one wildcard record, one block of 3 sizes at
// scale 255 whose 256 rows of 3 bytes start at byte 0.
int32_t ReadRowsOfThree(const ByteReader& in, DotTables* area) {
  area->blockCount = 1;
  area->recordCount = 1;
  SetRecord(area, 0, kWildcardInk, 0);
  DotBlock* block = &area->blocks[0];
  block->scale = 255;
  block->sizeCount = 3;
  return ReadLevelValues(in, 0, 3, kLevels, 1, block) ? HT_OK : HT_ERR_MODE;
}

// Versions 0 and 3: one wildcard record and one block read level by level, followed by
// its size values, kept as stored. Version 0 has byte values at scale 255; version 3
// gives width and scale in its head.
int32_t ReadVersion0Or3(const DotTableView& view, DotTables* area) {
  DotTableHead head;
  if (!view.Head(&head)) return HT_ERR_MODE;
  int32_t scale = 255;
  if (view.version() == 3) {
    if ((head.widthBits != 8 && head.widthBits != 16) ||
        !ScaleFromForm(head.form, head.exponent, &scale)) {
      return HT_ERR_MODE;
    }
  }
  if (head.sizeCount > kMaxDotSizes) return HT_ERR_MODE;
  area->blockCount = 1;
  area->recordCount = 1;
  SetRecord(area, 0, kWildcardInk, 0);
  DotBlock* block = &area->blocks[0];
  block->scale = scale;
  block->sizeCount = head.sizeCount;
  if (!ReadDotValues(view.PlainValues(head), block)) return HT_ERR_MODE;
  for (uint32_t s = 0; s < head.sizeCount; ++s) {
    uint16_t value = 0;
    if (!view.PlainSizeValue(head, s, &value)) return HT_ERR_MODE;
    block->sizeValues[s] = value;
  }
  return HT_OK;
}

// Version 2: record 0 is ink code 0 on block 0, record 1 the wildcard on block 1. Block 1's
// values come first, from byte 32, block 0's right after them; level by level.
int32_t ReadVersion2(const ByteReader& in, DotTables* area) {
  uint8_t sizes1 = 0, sizes0 = 0, width1 = 0, width0 = 0;
  uint16_t perSize = 0;
  if (!in.U8At(layout::kSizeCount1, &sizes1) || !in.U8At(layout::kSizeCount0, &sizes0) ||
      !in.U16At(layout::kPerSize, &perSize) || !in.U8At(layout::kWidth1, &width1) ||
      !in.U8At(layout::kWidth0, &width0)) {
    return HT_ERR_MODE;
  }
  if (sizes1 < sizes0 || sizes1 > kMaxDotSizes) return HT_ERR_MODE;
  if ((width0 != 1 && width0 != 2) || (width1 != 1 && width1 != 2)) return HT_ERR_MODE;
  area->blockCount = 2;
  area->recordCount = 2;
  SetRecord(area, 0, 0, 0);
  SetRecord(area, 1, kWildcardInk, 1);
  DotBlock* block0 = &area->blocks[0];
  DotBlock* block1 = &area->blocks[1];
  block0->scale = width0 == 1 ? 255 : 65535;
  block1->scale = width1 == 1 ? 255 : 65535;
  block0->sizeCount = sizes0;
  block1->sizeCount = sizes1;
  const size_t block0At = layout::kPlainValues + size_t{sizes1} * width1 * perSize;
  if (!ReadLevelValues(in, layout::kPlainValues, sizes1, perSize, width1, block1) ||
      !ReadLevelValues(in, block0At, sizes0, perSize, width0, block0)) {
    return HT_ERR_MODE;
  }
  return HT_OK;
}

// Version 4: ink entries name dot blocks by offset; blocks are numbered in order of first
// appearance. Record m after the entries is the wildcard on block 0.
int32_t ReadVersion4(const DotTableView& view, DotTables* area) {
  DotTableHead head;
  if (!view.Head(&head)) return HT_ERR_MODE;
  int32_t scale = 0;
  if (!ScaleFromForm(head.form, head.exponent, &scale) ||
      (head.widthBits != 8 && head.widthBits != 16) || head.blockCount > kMaxStoredBlocks) {
    return HT_ERR_MODE;
  }
  // The wildcard after the entries needs a record of its own.
  if (head.entryCount > kInkRecords - 1) return HT_ERR_MODE;
  const uint32_t width = head.widthBits / 8u;
  area->blockCount = head.blockCount;
  area->recordCount = head.entryCount;

  uint32_t offsets[kDotBlocks] = {};
  int32_t distinct = 0;
  for (int32_t k = 0; k < head.entryCount; ++k) {
    uint8_t code = 0;
    uint32_t offset = 0;
    if (!view.Entry(static_cast<uint32_t>(k), &code, &offset)) return HT_ERR_MODE;
    int32_t index = 0;
    while (index < distinct && offsets[index] != offset) ++index;
    if (index == distinct) {
      if (distinct == kDotBlocks) return HT_ERR_MODE;
      DotTableBlock stored;
      uint16_t sizes = 0;
      if (!view.Block(offset, &stored) || !stored.SizeCount(&sizes) || sizes > kMaxDotSizes) {
        return HT_ERR_MODE;
      }
      DotBlock* block = &area->blocks[index];
      block->scale = scale;
      block->sizeCount = sizes;
      for (uint32_t s = 0; s < sizes; ++s) {
        uint16_t sizeValue = 0;
        if (!stored.SizeValue(s, &sizeValue)) return HT_ERR_MODE;
        block->sizeValues[s] = sizeValue / 10;  // stored in tenths
      }
      offsets[distinct++] = offset;
    }
    SetRecord(area, k, InkCodeNormalize(code), index);
  }
  SetRecord(area, head.entryCount, kWildcardInk, 0);

  // Every declared block must be one that an entry names.
  if (distinct < head.blockCount) return HT_ERR_MODE;
  for (int32_t b = 0; b < head.blockCount; ++b) {
    DotTableBlock stored;
    DotBlock* block = &area->blocks[b];
    if (!view.Block(offsets[b], &stored) ||
        !ReadDotValues(stored.Values(static_cast<uint32_t>(block->sizeCount), head.perSize, width),
                       block)) {
      return HT_ERR_MODE;
    }
  }
  return HT_OK;
}

}  // namespace

namespace dot_table_internal {

bool ReadDotValues(const DotValues& values, DotBlock* block) {
  if (!values.StartsInside() || values.sizes() > static_cast<uint32_t>(kMaxDotSizes)) {
    return false;
  }
  // 512 stored values for 256 levels.
  const uint32_t step = values.perSize() == layout::kSkippingPerSize ? 2 : 1;
  for (uint32_t s = 0; s < values.sizes(); ++s) {
    for (uint32_t v = 0; v < static_cast<uint32_t>(kLevels); ++v) {
      uint32_t value = 0;
      if (!values.At(s, v * step, &value)) return false;
      block->values[v][s] = static_cast<int32_t>(value);
    }
  }
  return true;
}

}  // namespace dot_table_internal

int32_t DotTableRead(DotTables* area, std::span<const uint8_t> table) {
  if (area == nullptr) return HT_ERR_PARAM;
  PrepareArea(area);
  area->edgeMode = 0;
  DotTableView view;
  if (!HasMagicAt(table, kLengthWordMagicOffset, kDotTableMagic)) {
    const ByteReader in(table);
    uint8_t head[4] = {};
    for (size_t i = 0; i < 4; ++i) {
      if (!in.U8At(i, &head[i])) return HT_ERR_DOT_FORM;
    }
    if (head[0] != 0 || head[1] != 0 || head[2] != 0 || head[3] > kHeaderlessMaxByte3) {
      return HT_ERR_DOT_FORM;
    }
    return ReadRowsOfThree(in, area);
  }
  if (!view.Open(table)) return HT_ERR_MODE;  // magic but a cut-off head
  switch (view.version()) {
    case -1:
      return ReadRowsOfThree(view.table(), area);
    case 0:
    case 3:
      return ReadVersion0Or3(view, area);
    case 2:
      return ReadVersion2(view.table(), area);
    case 4:
      return ReadVersion4(view, area);
    case 5:
      return dot_table_internal::ReadVersion5(view, area);
    default:
      return HT_ERR_DOT_FORM;
  }
}

}  // namespace dotgen
