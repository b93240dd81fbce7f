// Dot table reader: dispatch on the stored form, and the headerless, -1, 0, 2, 3 and 4
// forms. Every stored byte is read through ByteReader; nothing outside the table is read
// and nothing outside the area is written.
#include <cstring>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/dot_table_internal.h"

namespace dotgen {

using dot_table_internal::kMaxDotSizes;
using dot_table_internal::ValueLayout;

namespace {

constexpr int32_t kHeaderlessMaxByte3 = 20;
constexpr uint32_t kValuesStart = 32;   // first value byte of the forms 0, 2 and 3
constexpr uint32_t kEntriesStart = 48;  // first ink entry of version 4
constexpr uint32_t kEntryBytes = 8;
constexpr uint32_t kBlockValuesStart = 96;  // first value byte within a version-4 block
constexpr uint32_t kBlockSizeValues = 32;   // first size entry within a version-4 block
constexpr int32_t kMaxStoredBlocks = 18;    // version 4: n + 1 must not exceed 19
constexpr int32_t kMaxScaleExponent = 23;   // 255 << 23 and 2^31 - 1 still fit in 31 bits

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

// The headerless form and version -1: one wildcard record, one block of 3 sizes at
// scale 255 whose 256 rows of 3 bytes start at byte 0.
int32_t ReadRowsOfThree(const ByteReader& in, DotTables* area) {
  area->blockCount = 1;
  area->recordCount = 1;
  SetRecord(area, 0, kWildcardInk, 0);
  DotBlock* block = &area->blocks[0];
  block->scale = 255;
  block->sizeCount = 3;
  const ValueLayout layout{3, kLevels, 1, false};
  return ReadDotValues(in, layout, block) ? HT_OK : HT_ERR_MODE;
}

// Size values of the forms 0 and 3: d 2-byte values at `at`, kept as stored.
bool ReadPlainSizeValues(const ByteReader& in, size_t at, int32_t sizes, DotBlock* block) {
  for (int32_t s = 0; s < sizes; ++s) {
    uint16_t value = 0;
    if (!in.U16At(at + 2 * static_cast<size_t>(s), &value)) return false;
    block->sizeValues[s] = value;
  }
  return true;
}

// Versions 0 and 3: one wildcard record and one block read level by level from byte 32,
// followed after 4 bytes by the d size values. Version 0 has byte values at scale 255;
// version 3 gives width and scale in its header.
int32_t ReadSingleBlock(const ByteReader& in, int32_t version, DotTables* area) {
  uint16_t sizes = 0, perSize = 0, widthBits = 8, exponent = 0, form = 0;
  if (!in.U16At(16, &sizes) || !in.U16At(18, &perSize)) return HT_ERR_MODE;
  int32_t scale = 255;
  if (version == 3) {
    if (!in.U16At(20, &widthBits) || !in.U16At(22, &exponent) || !in.U16At(24, &form)) {
      return HT_ERR_MODE;
    }
    if ((widthBits != 8 && widthBits != 16) || !ScaleFromForm(form, exponent, &scale)) {
      return HT_ERR_MODE;
    }
  }
  if (sizes > kMaxDotSizes) return HT_ERR_MODE;
  const uint32_t width = widthBits / 8u;
  area->blockCount = 1;
  area->recordCount = 1;
  SetRecord(area, 0, kWildcardInk, 0);
  DotBlock* block = &area->blocks[0];
  block->scale = scale;
  block->sizeCount = sizes;
  ByteReader values;
  const ValueLayout layout{sizes, perSize, width, false};
  const size_t sizeValuesAt = kValuesStart + size_t{sizes} * width * perSize + 4;
  if (!in.Tail(kValuesStart, &values) || !ReadDotValues(values, layout, block) ||
      !ReadPlainSizeValues(in, sizeValuesAt, sizes, block)) {
    return HT_ERR_MODE;
  }
  return HT_OK;
}

// Version 2: record 0 is ink code 0 on block 0, record 1 the wildcard on block 1. Block 1's
// values come first, from byte 32, block 0's right after them; level by level.
int32_t ReadTwoBlocks(const ByteReader& in, DotTables* area) {
  uint8_t sizes1 = 0, sizes0 = 0, width1 = 0, width0 = 0;
  uint16_t perSize = 0;
  if (!in.U8At(16, &sizes1) || !in.U8At(17, &sizes0) || !in.U16At(18, &perSize) ||
      !in.U8At(20, &width1) || !in.U8At(21, &width0)) {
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
  const size_t block0At = kValuesStart + size_t{sizes1} * width1 * perSize;
  ByteReader values1, values0;
  if (!in.Tail(kValuesStart, &values1) ||
      !ReadDotValues(values1, ValueLayout{sizes1, perSize, width1, false}, block1) ||
      !in.Tail(block0At, &values0) ||
      !ReadDotValues(values0, ValueLayout{sizes0, perSize, width0, false}, block0)) {
    return HT_ERR_MODE;
  }
  return HT_OK;
}

// Version 4: ink entries name dot blocks by offset; blocks are numbered in order of first
// appearance. Record m after the entries is the wildcard on block 0.
int32_t ReadBlockTable(const ByteReader& in, DotTables* area) {
  uint16_t perSize = 0, widthBits = 0, exponent = 0, form = 0, blocks = 0, entries = 0;
  if (!in.U16At(18, &perSize) || !in.U16At(20, &widthBits) || !in.U16At(22, &exponent) ||
      !in.U16At(24, &form) || !in.U16At(32, &blocks) || !in.U16At(34, &entries)) {
    return HT_ERR_MODE;
  }
  int32_t scale = 0;
  if (!ScaleFromForm(form, exponent, &scale) || (widthBits != 8 && widthBits != 16) ||
      blocks > kMaxStoredBlocks) {
    return HT_ERR_MODE;
  }
  // The wildcard after the entries needs a record of its own.
  if (entries > kInkRecords - 1) return HT_ERR_MODE;
  const uint32_t width = widthBits / 8u;
  area->blockCount = blocks;
  area->recordCount = entries;

  uint32_t offsets[kDotBlocks] = {};
  int32_t distinct = 0;
  for (int32_t k = 0; k < entries; ++k) {
    const size_t at = kEntriesStart + size_t{kEntryBytes} * static_cast<size_t>(k);
    uint8_t code = 0;
    uint32_t offset = 0;
    if (!in.U8At(at, &code) || !in.U32At(at + 1, &offset)) return HT_ERR_MODE;
    int32_t index = 0;
    while (index < distinct && offsets[index] != offset) ++index;
    if (index == distinct) {
      if (distinct == kDotBlocks) return HT_ERR_MODE;
      ByteReader stored;
      uint16_t sizes = 0;
      if (!in.Tail(offset, &stored) || !stored.U16At(8, &sizes) || sizes > kMaxDotSizes) {
        return HT_ERR_MODE;
      }
      DotBlock* block = &area->blocks[index];
      block->scale = scale;
      block->sizeCount = sizes;
      for (int32_t s = 0; s < sizes; ++s) {
        uint16_t sizeValue = 0;
        if (!stored.U16At(kBlockSizeValues + 4 * static_cast<size_t>(s), &sizeValue)) {
          return HT_ERR_MODE;
        }
        block->sizeValues[s] = sizeValue / 10;  // stored in tenths
      }
      offsets[distinct++] = offset;
    }
    SetRecord(area, k, InkCodeNormalize(code), index);
  }
  SetRecord(area, entries, kWildcardInk, 0);

  // Every declared block must be one that an entry names.
  if (distinct < blocks) return HT_ERR_MODE;
  for (int32_t b = 0; b < blocks; ++b) {
    ByteReader stored, values;
    DotBlock* block = &area->blocks[b];
    const ValueLayout layout{block->sizeCount, perSize, width, true};
    if (!in.Tail(offsets[b], &stored) || !stored.Tail(kBlockValuesStart, &values) ||
        !ReadDotValues(values, layout, block)) {
      return HT_ERR_MODE;
    }
  }
  return HT_OK;
}

}  // namespace

namespace dot_table_internal {

bool ReadDotValues(const ByteReader& in, const ValueLayout& layout, DotBlock* block) {
  if (layout.sizes < 0 || layout.sizes > kMaxDotSizes) return false;
  const size_t step = layout.perSize == 512 ? 2 : 1;  // 512 stored values for 256 levels
  const size_t sizes = static_cast<size_t>(layout.sizes);
  for (size_t s = 0; s < sizes; ++s) {
    for (size_t v = 0; v < static_cast<size_t>(kLevels); ++v) {
      // Index below 8 * 65535 + 512: no wrap even with a 32-bit size_t.
      const size_t index = layout.sizeBySize ? s * layout.perSize + v * step : v * step * sizes + s;
      const size_t at = index * layout.width;
      int32_t value = 0;
      if (layout.width == 1) {
        uint8_t byte = 0;
        if (!in.U8At(at, &byte)) return false;
        value = byte;
      } else if (layout.width == 2) {
        uint16_t word = 0;
        if (!in.U16At(at, &word)) return false;
        value = word;
      } else {
        return false;
      }
      block->values[v][s] = value;
    }
  }
  return true;
}

}  // namespace dot_table_internal

int32_t DotTableRead(DotTables* area, std::span<const uint8_t> table) {
  if (area == nullptr) return HT_ERR_PARAM;
  PrepareArea(area);
  area->edgeMode = 0;
  const ByteReader in(table);
  if (!HasMagicAt(table, kLengthWordMagicOffset, kDotTableMagic)) {
    uint8_t head[4] = {};
    for (size_t i = 0; i < 4; ++i) {
      if (!in.U8At(i, &head[i])) return HT_ERR_DOT_FORM;
    }
    if (head[0] != 0 || head[1] != 0 || head[2] != 0 || head[3] > kHeaderlessMaxByte3) {
      return HT_ERR_DOT_FORM;
    }
    return ReadRowsOfThree(in, area);
  }
  int32_t version = 0;
  if (!in.I32At(8, &version)) return HT_ERR_MODE;  // magic but a cut-off header
  switch (version) {
    case -1:
      return ReadRowsOfThree(in, area);
    case 0:
    case 3:
      return ReadSingleBlock(in, version, area);
    case 2:
      return ReadTwoBlocks(in, area);
    case 4:
      return ReadBlockTable(in, area);
    case 5:
      return dot_table_internal::ReadSectionedTable(in, area);
    default:
      return HT_ERR_DOT_FORM;
  }
}

}  // namespace dotgen
