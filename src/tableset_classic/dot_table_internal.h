// Helpers shared by the dot-table readers of the plain and the sectioned forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_reader.h"
#include "tableset_classic/classic_tables.h"

namespace dotgen::dot_table_internal {

// Dot sizes a block row can hold (values[v][0..7], sizeValues[0..7]).
inline constexpr int32_t kMaxDotSizes = 8;

// Where the 256 levels of a block's dot values are stored.
struct ValueLayout {
  int32_t sizes;     // dot sizes stored, 0..8
  uint32_t perSize;  // L: values stored per dot size; 512 keeps every second one
  uint32_t width;    // bytes per value, 1 or 2
  bool sizeBySize;   // all L values of size 0, then size 1, ...; else level by level
};

// Reads the values of one block from `in` (positioned at the first value byte) into
// block->values[v][s]. False when any value lies outside `in`.
bool ReadDotValues(const ByteReader& in, const ValueLayout& layout, DotBlock* block);

// The sectioned form (version 5); 0 or 768.
int32_t ReadSectionedTable(const ByteReader& in, DotTables* area);

}  // namespace dotgen::dot_table_internal
