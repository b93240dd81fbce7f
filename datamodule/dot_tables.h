// Dot tables of the data module: per ink, the share of small, medium and large dots
// at every input level.
#pragma once

#include <array>
#include <cstdint>

#include "byte_writer.h"
#include "print_modes.h"
#include "store/module_layout.h"

namespace dotgen::datamodule {

inline constexpr int32_t kDotValues = 512;      // two values per level
inline constexpr int32_t kDotScale = 4080;      // a full dot
inline constexpr uint32_t kDotInkEntries = 16;  // room in the head
// Head and 16 ink entries; a block's head and its 3 x 512 values of 16 bits.
inline constexpr uint32_t kDotTableHead =
    dot_table::kEntries + dot_table::kEntryBytes * kDotInkEntries;
inline constexpr uint32_t kDotBlockBytes = dot_table::kBlockValues + 3 * kDotValues * 2;

// The area fractions of small, medium and large dots that a mode's dot table gives
// ink `code` at each level, as stored.
class DotFractionTable {
 public:
  DotFractionTable(const PrintMode& mode, uint8_t code);
  // Fractions at `level` (0..1 of a full dot), between stored entries linearly.
  std::array<double, 3> At(double level) const;

 private:
  std::array<std::array<double, 3>, kDotValues> shares_{};
};

// The version-4 dot table of a print mode.
Bytes DotTable(const PrintMode& mode);

}  // namespace dotgen::datamodule
