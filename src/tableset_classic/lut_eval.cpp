// LUT evaluators. The grid lists are validated when the colour block is read:
// strictly increasing from 0 to 255, so every cell width is at least 1.
#include "tableset_classic/lut_eval.h"

namespace dotgen {
namespace {

struct Cell {
  int32_t index;   // upper grid index, 1..size-1
  uint32_t offset; // x - q[index - 1]
  uint32_t width;  // q[index] - q[index - 1]
};

// Linear search for the cell that holds x. It needs at least two grid points, since q[1] is read
// even when the loop does not run. A value on a grid point belongs to the cell below it: with q =
// 0, 128, 255, x = 128 gives index 1, offset 128, width 128, while x = 200 gives index 2, offset
// 72, width 127.
Cell FindCell(const uint8_t* q, int32_t size, uint8_t x) {
  int32_t i = 1;
  while (i < size - 1 && x > q[i]) ++i;
  uint32_t low = q[i - 1];
  uint32_t offset = x > low ? x - low : 0;
  uint32_t width = static_cast<uint32_t>(q[i]) - low;
  if (offset > width) offset = width;
  return Cell{i, offset, width};
}

// Weighted corner sums S[p] over inputs 0..2 (weights add up to cell width L0),
// with input 3 at grid index i3. S[p] is at most 255 * 255.
void TetraSums(const ClassicTables& t, const Cell c[3], int32_t i3, uint32_t* sums) {
  const int32_t g1 = t.gridSize[1], g2 = t.gridSize[2], g3 = t.gridSize[3];
  const int32_t planes = t.planeCount;
  // Offsets of inputs 1 and 2 are brought to input 0's width so that the three can be compared:
  // offset 10 of 32 becomes 5 when that width is 16. As offset never exceeds width, no result
  // exceeds c[0].width, which TetrahedronOf relies on.
  const uint64_t d[3] = {c[0].offset, c[1].offset * c[0].width / c[1].width,
                         c[2].offset * c[0].width / c[2].width};
  const CellTetrahedron tetra = TetrahedronOf(d, c[0].width);
  const uint8_t* corner[4];
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t* a = tetra.corner[k];
    // Input 0 varies slowest and input 3 fastest, with the planes of one node side by side. index
    // - 1 is the lower corner of the cell, and a adds 0 or 1 per input.
    const int32_t n = ((((c[0].index - 1 + a[0]) * g1 + (c[1].index - 1 + a[1])) * g2 +
                        (c[2].index - 1 + a[2])) * g3) + i3;
    corner[k] = t.lut + static_cast<size_t>(n) * planes;
  }
  for (int32_t p = 0; p < planes; ++p) {
    uint64_t sum = 0;
    for (int32_t k = 0; k < 4; ++k) sum += tetra.weight[k] * corner[k][p];
    sums[p] = static_cast<uint32_t>(sum);
  }
}

}  // namespace

// The corners form a path from the cell's low corner to its high one, stepping first along the
// axis with the largest offset. For d = 5, 12, 3 and width 16 the corners are 000, 010, 110, 111
// with weights 4, 7, 2, 3. No offset may exceed width, or weight[0] wraps.
CellTetrahedron TetrahedronOf(const uint64_t d[3], uint64_t width) {
  // Axes ordered by fraction, largest first; equal fractions keep input order.
  int32_t order[3] = {0, 1, 2};
  for (int a = 0; a < 2; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      if (d[order[b]] > d[order[a]]) {
        const int32_t tmp = order[a];
        order[a] = order[b];
        order[b] = tmp;
      }
    }
  }
  CellTetrahedron t{};
  t.corner[1][order[0]] = 1;
  t.corner[2][order[0]] = 1;
  t.corner[2][order[1]] = 1;
  t.corner[3][0] = t.corner[3][1] = t.corner[3][2] = 1;
  const uint64_t dMax = d[order[0]], dMid = d[order[1]], dMin = d[order[2]];
  t.weight[0] = width - dMax;
  t.weight[1] = dMax - dMid;
  t.weight[2] = dMid - dMin;
  t.weight[3] = dMin;
  return t;
}

// Both TetraSums calls use the same cell of inputs 0..2, at the upper and lower node of input 3.
// Dividing once at the end truncates only once: sums 1600 and 800, widths 16 and 10, offset 5 give
// (8000 + 4000) / 160 = 75.
int32_t LutInterpolate4(const ClassicTables& t, uint8_t x0, uint8_t x1, uint8_t x2, uint8_t x3,
                        uint8_t* out) {
  const Cell c[3] = {FindCell(t.gridPos[0], t.gridSize[0], x0),
                     FindCell(t.gridPos[1], t.gridSize[1], x1),
                     FindCell(t.gridPos[2], t.gridSize[2], x2)};
  const Cell c3 = FindCell(t.gridPos[3], t.gridSize[3], x3);
  uint32_t hi[16], lo[16];
  TetraSums(t, c, c3.index, hi);
  TetraSums(t, c, c3.index - 1, lo);
  const uint32_t divisor = c3.width * c[0].width;
  for (int32_t p = 0; p < t.planeCount; ++p) {
    // 0 .. 255 * 255 * 255
    out[p] = static_cast<uint8_t>((hi[p] * c3.offset + lo[p] * (c3.width - c3.offset)) / divisor);
  }
  return HT_OK;
}

// Input 3 is fixed at node 0, so the table must have a single point on that axis.
int32_t LutInterpolateRow(const ClassicTableSet& set, int32_t count, const uint8_t* pixels,
                          uint8_t* out) {
  const ClassicTables& t = *set.block;
  const ChannelMap& map = set.channelMap;
  uint32_t sums[16];
  for (int32_t i = 0; i < count; ++i) {
    const Cell c[3] = {FindCell(t.gridPos[0], t.gridSize[0], pixels[map.inputAt[0]]),
                       FindCell(t.gridPos[1], t.gridSize[1], pixels[map.inputAt[1]]),
                       FindCell(t.gridPos[2], t.gridSize[2], pixels[map.inputAt[2]])};
    TetraSums(t, c, 0, sums);
    for (int32_t p = 0; p < t.planeCount; ++p) out[p] = static_cast<uint8_t>(sums[p] / c[0].width);
    pixels += map.pixelBytes;
    out += t.planeCount;
  }
  return HT_OK;
}

}  // namespace dotgen
