// Reader of the colour-conversion block into ClassicTables and the table set.
#pragma once

#include <cstdint>
#include <span>

#include "tableset_classic/classic_table_set.h"

namespace dotgen {

// Reads the block's LUT, grid, plane codes and corrections. 0; HT_ERR_PARAM for a null
// object or block, or a non-zero TableSetParams word 11; HT_ERR_MODE for a missing or
// malformed chunk; HT_ERR_ALLOC / HT_ERR_LOCK for memory. What was allocated stays in the object.
int32_t CmmBlockRead(ClassicTableSet* set, std::span<const uint8_t> block);

}  // namespace dotgen
