// Threshold matrices (screens) and the per-ink matrix offsets of the data module.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "byte_writer.h"

namespace dotgen::datamodule {

inline constexpr int32_t kScreenLevels = 4080;  // matrix values 0 .. 4079
inline constexpr int32_t kSlotCount = 10;
// The order in which matrix-offset records apply to the channel slots.
inline constexpr int32_t kRecordSlots[kSlotCount] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};

struct ScreenDesign {
  int32_t index;
  int32_t width, height;  // Mw x Mh, a power of two
  // Pixel pitch across and down, scaled to a pixel area of 1: the blue noise is
  // made isotropic on paper, not in pixel units, for resolutions like 1440 x 720.
  double pitchX, pitchY;
  uint64_t seed;
};

// The four screens: 714 for equal resolutions, 715 (H = 2V), 717 (H = 4V) and
// 719 (2H = V).
std::span<const ScreenDesign> ScreenDesigns();

// A threshold matrix, row-major, values 0 .. 4079.
struct Matrix {
  int32_t width = 0, height = 0;
  std::vector<int16_t> values;
  int32_t At(int32_t row, int32_t column) const { return values[row * width + column]; }
};

// The blue-noise matrix of a design, made by void-and-cluster with a Gaussian
// filter (sigma 1.5) whose distance wraps the way the kernels tile the matrix.
Matrix VoidAndCluster(const ScreenDesign& design);

// Where a slot starts in the matrix.
struct SlotOffset {
  int32_t x = 0, y = 0;
};

// The matrix value that the kernels compare at page pixel (x, y) for a slot whose
// offset is `offset` (x, y, offset >= 0, offset.y even): tiles repeat every Mh
// lines, and the tile to the right of a tile starts two lines lower.
int32_t PageValue(const Matrix& m, SlotOffset offset, int32_t x, int32_t y);

// A stored matrix-offset record: x = xNum * Mw / xDen + xAdd (xAdd alone when
// xDen is 0), y likewise with Mh.
struct OffsetRecord {
  uint8_t xNum, xDen, xAdd, yNum, yDen, yAdd;
};
SlotOffset ResolveRecord(const OffsetRecord& r, int32_t width, int32_t height);

// Overlap statistics of two slots: the largest deviation, in standard deviations
// of independent patterns, of the shared dot count from chance over the levels
// 255, 510, .. 3825 of 4080.
double OverlapDeviation(const Matrix& m, SlotOffset a, SlotOffset b);

// Distance in pixels between two slot origins on the page, the nearest of their
// repeats counted.
int32_t SlotDistance(int32_t width, int32_t height, SlotOffset a, SlotOffset b);

// Offsets for the ten slots (in record order 3, 0, 1, 2, 4 ..) shared by every
// matrix of `group` (all of one size): the first two records are fixed, the others
// are drawn at random, at least 48 pixels from every earlier slot, and the best of
// 16 candidates (the smallest largest overlap deviation against the slots before it,
// over every matrix of the group) is kept, so that no slot pair shares dot positions
// beyond chance.
std::array<OffsetRecord, kSlotCount> ChooseOffsets(std::span<const Matrix* const> group,
                                                   uint64_t seed);

// The screen resource (plain rows, header form 2, value layout 2) with the slot
// offsets of its offset table.
Bytes ScreenResource(const Matrix& m, const std::array<OffsetRecord, kSlotCount>& records);
// The matrix-offset resource (version 1, ten records).
Bytes OffsetsResource(const std::array<OffsetRecord, kSlotCount>& records);

}  // namespace dotgen::datamodule
