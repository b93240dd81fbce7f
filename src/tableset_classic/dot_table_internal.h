// Helpers shared by the classic dot-table readers of the plain and the sectioned forms.
#pragma once

#include <cstdint>

#include "store/dot_table_view.h"
#include "tableset_classic/classic_tables.h"

namespace dotgen::dot_table_internal {

// Dot sizes a block row can hold (values[v][0..7], sizeValues[0..7]).
inline constexpr int32_t kMaxDotSizes = 8;

// Reads the 256 levels of a block's stored values into block->values[v][s]; with
// L = 512 every second stored value is passed over. False when the first value's place
// or any value lies outside the table, or the values have more sizes than a row holds.
bool ReadDotValues(const DotValues& values, DotBlock* block);

// The sectioned form (version 5); 0 or HT_ERR_MODE.
int32_t ReadVersion5(const DotTableView& view, DotTables* area);

}  // namespace dotgen::dot_table_internal
