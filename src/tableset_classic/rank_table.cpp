// The ink path's rank table: one 256-byte map per ink, taken row by row (inkMode 1)
// or level by level (inkModes 2 to 4) from the grade data, then applied to every LUT
// node and to the grey values of the grey block.
#include <algorithm>
#include <cstring>

#include "platform/byte_reader.h"
#include "tableset_classic/classic_tables.h"
#include "tableset_classic/ink_path.h"

namespace dotgen {
namespace {

constexpr size_t kRowBytes = 256;
constexpr int32_t kMinGreyShift = 8;
constexpr int32_t kMaxGreyShift = 16;

// The grade row for x: x / idStep, limited to rankUpper and then to rankLower, and
// within the grade data. False for idStep 0 or a row that the data does not hold.
bool GradeRow(const InkPathState& state, const ByteReader& grades, int64_t x,
              std::span<const uint8_t>* row) {
  if (state.idStep == 0) return false;
  int64_t r = x / state.idStep;
  if (r > state.rankUpper) r = state.rankUpper;
  if (r < state.rankLower) r = state.rankLower;
  return r >= 0 && grades.BytesAt(static_cast<size_t>(r) * kRowBytes, kRowBytes, row);
}

int32_t InkCount(const InkPathState& state) {
  return std::clamp(state.inkNum, 0, kMaxMeasureValues);
}

}  // namespace

int32_t RankTableBuild(InkPathState* state, std::span<const uint8_t> grades, bool* apply) {
  *apply = false;
  const InkPathState& s = *state;
  const int32_t inks = InkCount(s);
  // Every ink's row must be one the rank table has.
  if (s.inkNum > s.cwCount) return HT_ERR_MODE;
  for (int32_t i = 0; i < inks; ++i) {
    if (s.inkOrder[i] >= s.cwCount) return HT_ERR_MODE;
  }
  const ByteReader data(grades);
  const uint8_t* m0 = s.measured.rows[0];
  const uint8_t* r0 = s.reference.rows[0];
  std::span<const uint8_t> row;
  if (s.inkMode == kInkModeSingle) {
    bool within = true;
    for (int32_t i = 0; i < inks; ++i) {
      const int32_t difference = m0[i] - r0[i];
      within = within && (difference < 0 ? -difference : difference) < s.ncRange;
    }
    if (within) return HT_OK;  // nothing is applied at all
    for (int32_t i = 0; i < inks; ++i) {
      if (!GradeRow(s, data, int64_t{m0[i]} - r0[i] - s.idLowest + 50, &row)) return HT_ERR_MODE;
      std::memcpy(state->rankTable + s.inkOrder[i] * kRowBytes, row.data(), kRowBytes);
    }
  } else if (s.inkMode >= kInkModeDual && s.inkMode <= kInkModeRate) {
    for (int32_t v = 0; v < 256; ++v) {
      for (int32_t i = 0; i < inks; ++i) {
        int64_t x = int64_t{s.levelCurves[i][v]} - s.idLowest;
        if (s.inkMode == kInkModeDual) x += 50 - r0[i];
        if (!GradeRow(s, data, x, &row)) return HT_ERR_MODE;
        state->rankTable[s.inkOrder[i] * kRowBytes + static_cast<size_t>(v)] = row[v];
      }
    }
  } else {
    return HT_ERR_MODE;
  }
  *apply = true;
  return HT_OK;
}

int32_t RankTableApply(const InkPathState& state, ClassicTables& tables) {
  const int32_t inks = std::min(InkCount(state), state.cwCount);
  const GreyBlock* grey = tables.greyBlock;
  const bool hasGrey = tables.greyBlockHandle != 0 && grey != nullptr && grey->values != nullptr;
  if (hasGrey && (grey->shift < kMinGreyShift || grey->shift > kMaxGreyShift)) {
    return HT_ERR_MODE;
  }
  const uint8_t* rank = state.rankTable;
  if (tables.lut != nullptr && tables.planeCount > 0) {
    const size_t planes = static_cast<size_t>(tables.planeCount);
    size_t nodes = 1;
    for (int32_t g : tables.gridSize) nodes *= static_cast<size_t>(g);
    const size_t graded = static_cast<size_t>(std::min(inks, tables.planeCount));
    for (size_t node = 0; node < nodes; ++node) {
      uint8_t* values = tables.lut + node * planes;
      for (size_t p = 0; p < graded; ++p) values[p] = rank[p * kRowBytes + values[p]];
    }
  }
  if (hasGrey) {
    // Grey values carry shift - 8 fraction bits below the 8-bit level.
    const int32_t s = grey->shift - kMinGreyShift;
    const uint32_t fractionMask = (1u << s) - 1;
    const size_t k = static_cast<size_t>(grey->planes);
    const size_t graded = static_cast<size_t>(std::min(inks, grey->planes));
    for (size_t level = 0; level < static_cast<size_t>(grey->levelCount); ++level) {
      uint16_t* values = grey->values + level * k;
      for (size_t j = 0; j < graded; ++j) {
        const uint8_t* map = rank + j * kRowBytes;
        const uint32_t x = values[j] >> s;
        int32_t mapped = 0;
        if (x >= 255) {
          mapped = map[255] << s;
        } else {
          mapped = (map[x] << s) +
                   (map[x + 1] - map[x]) * static_cast<int32_t>(values[j] & fractionMask);
        }
        values[j] = static_cast<uint16_t>(mapped);
      }
    }
  }
  return HT_OK;
}

}  // namespace dotgen
