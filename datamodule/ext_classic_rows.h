// Classic rows of the extended module (document type BASE, sub-types 1 to 3) and the
// colour block that only they use.
//
//   sub-type 1: the plain-paper modes with the grid-only source profile (index 40)
//               over colour block 11;
//   sub-type 2: the same modes over colour block 11 stored again as 1011: the ink
//               path then finds its grade tables at inkId + 1000, while the tone path
//               still reads the ink response at inkId;
//   sub-type 3: the same modes over the three-input (RGB) block 31, the first with
//               the RGB-to-RGB source profile (index 44). The engine takes no
//               three-input table, so these rows serve table-set checks only.
#pragma once

#include <cstdint>
#include <span>

#include "byte_writer.h"
#include "print_modes.h"

namespace dotgen::datamodule {

inline constexpr int32_t kPlainPaperCmmId = 11;  // the four-input block of the rows
inline constexpr int32_t kGradedCmmId = 1000 + kPlainPaperCmmId;
inline constexpr int32_t kRgbCmmId = 31;

struct ClassicExtRow {
  int32_t subType;
  int32_t mode;  // index into PrintModes()
  int32_t cmmId;
  int32_t srcProfId;  // -1: none
};
std::span<const ClassicExtRow> ClassicExtRows();

// The three-input block: RGB to the eight inks of `cmykBlock` (a block made by
// CmmBlock), 17 points per input at the same positions. Each node is the four-input
// table at C, M, Y = 255 - R, G, B with black = grey^2 / 255 taken out of them
// (grey the smallest of the three), interpolated between the table's nodes. Chunks:
// "cdbg" 381/127, "gama" 150, "encd" 1, 1, 1, 1, "cgry" (the grey axis of the table:
// node (i, i, i) for each grid point i) and "clut".
Bytes RgbCmmBlock(const Bytes& cmykBlock);

}  // namespace dotgen::datamodule
