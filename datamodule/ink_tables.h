// Ink blocks of the extended module: "RK" blocks with the chunks "inkd", "mnch"
// and "ctcn" that the extended table set reads (no look-up table).
#pragma once

#include <cstdint>
#include <vector>

#include "byte_writer.h"
#include "print_modes.h"

namespace dotgen::datamodule {

inline constexpr int32_t kInkTableRows = 256;
inline constexpr int32_t kInkTableFull = 65280;  // full-scale selector 3
inline constexpr int32_t kInkTableGamma = 100;
// Channel ink codes: cyan, light cyan, magenta, light magenta, yellow, black, grey
// (7), light grey (11), then 14 and 15 in the ten-ink table.
inline constexpr uint8_t kInkTableCodes[10] = {1, 4, 2, 5, 3, 0, 7, 11, 14, 15};

// The ink amount table of an ink block for the rows of print mode `mode` (its medium
// and dot table): 256 rows (row r for input level r, 255 = white) of `channels`
// amounts in 1/65280 of a full dot, in the channel order of kInkTableCodes, as the
// block stores them.
std::vector<uint16_t> InkAmountTable(const PrintMode& mode, int32_t channels);

// The ink block of the rows of print mode `mode` for 8 or 10 channels.
Bytes InkBlock(const PrintMode& mode, int32_t channels);

}  // namespace dotgen::datamodule
