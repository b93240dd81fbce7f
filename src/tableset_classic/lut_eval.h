// Evaluation of a colour look-up table at given inputs: cell search and
// tetrahedral interpolation over inputs 0..2, linear over input 3.
#pragma once

#include <cstdint>

#include "tableset_classic/classic_table_set.h"

namespace dotgen {

// The tetrahedron of one grid cell: its four corners (0 or 1 per input) and their
// weights, which add up to the cell width of input 0. d holds the offsets within the
// cell, inputs 1 and 2 rescaled to input 0's width.
struct CellTetrahedron {
  int32_t corner[4][3];
  uint64_t weight[4];
};
CellTetrahedron TetrahedronOf(const uint64_t d[3], uint64_t width);

// Evaluates a four-input LUT at (x0, x1, x2, x3); writes planeCount bytes.
int32_t LutInterpolate4(const ClassicTables& tables, uint8_t x0, uint8_t x1, uint8_t x2,
                        uint8_t x3, uint8_t* out);

// Evaluates a three-input LUT for `count` pixels laid out by the object's channel
// map; writes planeCount bytes per pixel.
int32_t LutInterpolateRow(const ClassicTableSet& set, int32_t count, const uint8_t* pixels,
                          uint8_t* out);

}  // namespace dotgen
