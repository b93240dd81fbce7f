// Three-input LUT rebuilt in the colour-block stage: the document-type-2 colour
// corrections and the host's adjustments. Each node is re-evaluated at an adjusted
// colour; the first and last node (black and white input) keep their colours.
#include "tableset_classic/derived_tables.h"

#include <algorithm>
#include <cstring>

#include "tableset_classic/colour_correctors.h"
#include "tableset_classic/lut_eval.h"

namespace dotgen {
namespace {

constexpr int32_t kDocTypeTwo = 2;
constexpr int32_t kDocTypeFour = 4;
constexpr int32_t kMinIdVersion = 500;
constexpr int32_t kMaxEvalPlanes = 16;  // the evaluator's sum buffer
constexpr int32_t kMaxGrid = 64;        // the grid lists hold 64 positions
constexpr int32_t kMaxColourTablePlanes = 8;
constexpr int32_t kMaxColourTableGrid = 17;
constexpr int32_t kPixelBytes = 4;
constexpr uint8_t kGreyMapUnused = 0xFF;
constexpr int16_t kMarkBlendAlways = '3';
constexpr int16_t kMarkNoGreyRows = '1';
constexpr uint8_t kLabNeutral = 128;  // a* and b* of a neutral Lab colour, 8-bit encoded

// Work block of DerivedTables: the adjusted parameter copy and the grey pixels.
constexpr size_t kDerivedScratchBytes = 3968;
struct DerivedScratch {
  TableSetParams params;
  uint8_t greyPixels[kGreyPixelBytes];
};
static_assert(sizeof(DerivedScratch) <= kDerivedScratchBytes);

// The builders lay their pixels out as {0, input 0, input 1, input 2}; the evaluator
// reads them through this map for the scope of a build.
class BuilderChannelMap {
 public:
  explicit BuilderChannelMap(ClassicTableSet& set) : set_(set), saved_(set.channelMap) {
    set_.channelMap = ChannelMap{kPixelBytes, {1, 2, 3}};
  }
  ~BuilderChannelMap() { set_.channelMap = saved_; }
  BuilderChannelMap(const BuilderChannelMap&) = delete;
  BuilderChannelMap& operator=(const BuilderChannelMap&) = delete;

 private:
  ClassicTableSet& set_;
  ChannelMap saved_;
};

void KeepFirst(int32_t* status, int32_t result) {
  if (*status == HT_OK && result != HT_OK) *status = result;
}

// A three-input LUT the evaluator can walk.
bool ThreeInputLut(const ClassicTables& t) {
  if (t.lut == nullptr || t.planeCount < 1 || t.planeCount > kMaxEvalPlanes) return false;
  if (t.gridSize[3] != 1) return false;
  for (int32_t j = 0; j < 3; ++j) {
    if (t.gridSize[j] < 2 || t.gridSize[j] > kMaxGrid) return false;
  }
  return true;
}

size_t NodeCount(const ClassicTables& t) {
  return static_cast<size_t>(t.gridSize[0]) * static_cast<size_t>(t.gridSize[1]) *
         static_cast<size_t>(t.gridSize[2]);
}

// Puts the new LUT in place of the old one and releases the old one.
int32_t ReplaceLut(ClassicTables& t, uint8_t* lut, HtHandle* handle) {
  const HtHandle old = t.lutHandle;
  t.lut = lut;
  t.lutHandle = *handle;
  *handle = 0;
  return HtFreeLocked(old);
}

int32_t ReleaseGreyBlock(ClassicTables& t) {
  int32_t status = HT_OK;
  if (t.greyBlock != nullptr) KeepFirst(&status, HtFreeLocked(t.greyBlock->valuesHandle));
  KeepFirst(&status, HtFreeLocked(t.greyBlockHandle));
  t.greyBlock = nullptr;
  t.greyBlockHandle = 0;
  return status;
}

int32_t IndexOfPosition(const uint8_t* positions, int32_t count, uint8_t position) {
  for (int32_t i = 0; i < count; ++i) {
    if (positions[i] == position) return i;
  }
  return -1;
}

}  // namespace

int32_t GreyBlockAdjust(ClassicTableSet& set, const TableSetParams& params, int32_t mode,
                        AdjustObject* object, std::span<uint8_t> pixels) {
  if (set.block == nullptr || set.block->greyBlock == nullptr || object == nullptr) {
    return HT_ERR_PARAM;
  }
  GreyBlock& grey = *set.block->greyBlock;
  if (params.docType == kDocTypeFour || params.offset0 != 0 || params.offset1 != 0 ||
      params.offset2 != 0) {
    return kAdjustHostTables;
  }
  int32_t status = AdjustCurves(params, mode, kAdjustSelectorLut, object, grey.value);
  if (status != HT_OK) return status;

  const int32_t n = grey.levelCount;
  const int32_t k = grey.planes;
  // Each adjusted level is placed in a cell of the old levels: they must rise strictly
  // (a flat cell would divide by zero) and there must be at least one cell.
  if (n < 2 || n > kAdjustLevels || k < 0 || grey.values == nullptr) return HT_ERR_MODE;
  for (int32_t i = 1; i < n; ++i) {
    if (grey.levels[i] <= grey.levels[i - 1]) return HT_ERR_MODE;
  }
  const int32_t at = set.channelMap.inputAt[0];
  if (at < 0 || at >= kPixelBytes) return HT_ERR_MODE;
  if (pixels.size() < static_cast<size_t>(n) * kPixelBytes) return HT_ERR_PARAM;

  uint8_t* px = pixels.data();
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t level = grey.levels[i];
    px[i * kPixelBytes] = 0;
    px[i * kPixelBytes + 1] = px[i * kPixelBytes + 2] = px[i * kPixelBytes + 3] = level;
  }
  AdjustTablesApply(object, n - 2, px + kPixelBytes, px + kPixelBytes);

  // Cell of each adjusted level; a level outside the old ones has none.
  int32_t cell[kAdjustLevels];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = px[i * kPixelBytes + at];
    int32_t j = 1;
    while (j < n && x > grey.levels[j]) ++j;
    if (j == n || x < grey.levels[0]) return HT_ERR_MODE;
    cell[i] = j;
  }

  const size_t count = static_cast<size_t>(n) * static_cast<size_t>(k);
  HtHandle handle = 0;
  auto* values =
      static_cast<uint16_t*>(HtAllocLocked(&handle, &status, count * sizeof(uint16_t), true));
  if (values == nullptr) return status;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = cell[i];
    const int32_t x = px[i * kPixelBytes + at];
    const int32_t lo = grey.levels[j - 1], hi = grey.levels[j];
    // One division of exact integer sums, so that equal rows give the same value back.
    const double width = hi - lo;
    const uint16_t* rowLo = grey.values + static_cast<size_t>(j - 1) * k;
    const uint16_t* rowHi = grey.values + static_cast<size_t>(j) * k;
    uint16_t* row = values + static_cast<size_t>(i) * k;
    for (int32_t q = 0; q < k; ++q) {
      const double sum =
          static_cast<double>(rowLo[q]) * (hi - x) + static_cast<double>(rowHi[q]) * (x - lo);
      row[q] = static_cast<uint16_t>(sum / width);  // between the two old values
    }
  }
  const HtHandle old = grey.valuesHandle;
  grey.values = values;
  grey.valuesHandle = handle;
  return HtFreeLocked(old);
}

int32_t DerivedTables(ClassicTableSet& set) {
  if (set.block == nullptr) return HT_ERR_MODE;
  ClassicTables& t = *set.block;
  const IdSelection& s = set.selection;
  if (s.clutId != -1 || s.ecnvId != -1 || s.csmatId != -1 || s.version < kMinIdVersion) {
    return HT_ERR_MODE;
  }
  if (!ThreeInputLut(t)) return HT_ERR_MODE;
  const size_t nodes = NodeCount(t);
  const size_t lutBytes = nodes * static_cast<size_t>(t.planeCount);

  int32_t status = HT_OK;
  HtHandle scratchHandle = 0, lutHandle = 0, pixelsHandle = 0;
  auto* work = static_cast<DerivedScratch*>(
      HtAllocLocked(&scratchHandle, &status, kDerivedScratchBytes, true));
  if (work == nullptr) return status;
  auto* lut = static_cast<uint8_t*>(HtAllocLocked(&lutHandle, &status, lutBytes, true));
  uint8_t* pixels = nullptr;
  if (lut != nullptr) {
    pixels =
        static_cast<uint8_t*>(HtAllocLocked(&pixelsHandle, &status, nodes * kPixelBytes, true));
  }

  AdjustObject* adjust = nullptr;
  if (status == HT_OK) {
    work->params = set.params;
    if (set.params.docType == kDocTypeTwo && set.params.docTypeModifier == 0) {
      work->params.saturation = std::min(kAdjustLimit, work->params.saturation + set.chcn);
    }
    status = AdjustCreate(work->params, 0, kAdjustSelectorLut, &adjust, set.gammaValue);
  }
  if (status == HT_OK) {
    BuilderChannelMap map(set);
    uint8_t* p = pixels;
    for (int32_t i0 = 0; i0 < t.gridSize[0]; ++i0) {
      for (int32_t i1 = 0; i1 < t.gridSize[1]; ++i1) {
        for (int32_t i2 = 0; i2 < t.gridSize[2]; ++i2, p += kPixelBytes) {
          p[0] = 0;
          p[1] = t.gridPos[0][i0];
          p[2] = t.gridPos[1][i1];
          p[3] = t.gridPos[2][i2];
        }
      }
    }
    const int32_t count = static_cast<int32_t>(nodes);
    AdjustApply(adjust, count - 2, pixels + kPixelBytes, pixels + kPixelBytes);
    LutInterpolateRow(set, count, pixels, lut);
    if (t.greyBlock != nullptr) {
      const int32_t result =
          GreyBlockAdjust(set, work->params, 0, adjust,
                          std::span<uint8_t>(work->greyPixels, sizeof work->greyPixels));
      // The host's tables drop the grey block; any other failure, the refusal of grey
      // levels the adjustment cannot follow included, is HT_ERR_LOCK here.
      if (result == kAdjustHostTables) {
        status = ReleaseGreyBlock(t);
      } else if (result != HT_OK) {
        status = HT_ERR_LOCK;
      }
    }
  }
  if (status == HT_OK) status = ReplaceLut(t, lut, &lutHandle);

  KeepFirst(&status, AdjustRelease(adjust));
  KeepFirst(&status, HtFreeLocked(pixelsHandle));
  KeepFirst(&status, HtFreeLocked(lutHandle));  // 0 once the new LUT is in place
  KeepFirst(&status, HtFreeLocked(scratchHandle));
  return status;
}

int32_t ColourTable2(ClassicTableSet& set) {
  if (set.block == nullptr) return HT_ERR_MODE;
  ClassicTables& t = *set.block;
  const int32_t n = t.gridSize[0];
  // The walk below visits n^3 nodes of three equal inputs.
  if (t.lut == nullptr || t.planeCount < 1 || t.planeCount > kMaxColourTablePlanes ||
      t.gridSize[2] > kMaxColourTableGrid || t.gridSize[3] != 1 || n < 2 || t.gridSize[1] != n ||
      t.gridSize[2] != n) {
    return HT_ERR_MODE;
  }
  // The corrections start from 255 minus the node colour only for document type 2
  // with modifier 0; any other setting keeps the LUT as read.
  if (set.params.docType != kDocTypeTwo || set.params.docTypeModifier != 0) return HT_OK;
  const int32_t kind = set.profile.profileKind;
  if (kind != kProfileNone && kind != kProfileLab && kind != kProfileRgb) return HT_ERR_MODE;
  const bool greyRows = t.colorLut == 1 && set.cmmMark != kMarkNoGreyRows;
  if (greyRows && set.greyTable == nullptr) return HT_ERR_MODE;

  const size_t planes = static_cast<size_t>(t.planeCount);
  const size_t lutBytes = NodeCount(t) * planes;
  int32_t status = HT_OK;
  HtHandle lutHandle = 0;
  auto* lut = static_cast<uint8_t*>(HtAllocLocked(&lutHandle, &status, lutBytes, true));
  if (lut == nullptr) return status;

  const bool blend = set.cmmMark == kMarkBlendAlways || set.greyMap[0] != kGreyMapUnused;
  // The pair-reduction words: no block carries them, so they are 0.
  const int32_t pair[3] = {0, 0, 0};
  {
    BuilderChannelMap map(set);
    uint8_t row[kMaxColourTableGrid * kPixelBytes];
    uint8_t* out = lut;
    for (int32_t i0 = 0; i0 < n; ++i0) {
      for (int32_t i1 = 0; i1 < n; ++i1) {
        for (int32_t i2 = 0; i2 < n; ++i2) {
          int32_t x = 255 - t.gridPos[0][i0];
          int32_t y = 255 - t.gridPos[1][i1];
          int32_t z = 255 - t.gridPos[2][i2];
          if (blend) GreyMapBlend(&x, &y, &z, set.greyMap);
          PeakReduce(&x, &y, &z, set.dncn[0], set.dncn[1], set.dncn[2]);
          PairReduce(&x, &y, &z, pair[0], pair[1], pair[2]);
          SignedShift(&x, &y, &z, set.hucn[0], set.hucn[1], set.hucn[2]);  // ends in 0..255
          uint8_t* p = row + i2 * kPixelBytes;
          p[0] = 0;
          p[1] = static_cast<uint8_t>(255 - x);
          p[2] = static_cast<uint8_t>(255 - y);
          p[3] = static_cast<uint8_t>(255 - z);
        }
        LutInterpolateRow(set, n, row, out);
        out += static_cast<size_t>(n) * planes;
      }
    }
  }

  if (greyRows) {
    auto nodeAt = [&](int32_t i0, int32_t i1, int32_t i2) {
      return lut + ((static_cast<size_t>(i0) * n + i1) * n + i2) * planes;
    };
    if (kind == kProfileLab) {
      // A Lab input's neutral axis runs along input 0 where inputs 1 and 2 are at 128;
      // without that grid position there is no node on the axis to take the rows.
      const int32_t m1 = IndexOfPosition(t.gridPos[1], n, kLabNeutral);
      const int32_t m2 = IndexOfPosition(t.gridPos[2], n, kLabNeutral);
      if (m1 >= 0 && m2 >= 0) {
        for (int32_t i = 0; i < n; ++i) {
          std::memcpy(nodeAt(i, m1, m2), set.greyTable + static_cast<size_t>(i) * planes, planes);
        }
      }
    } else {
      for (int32_t i = 0; i < n; ++i) {
        std::memcpy(nodeAt(i, i, i), set.greyTable + static_cast<size_t>(i) * planes, planes);
      }
    }
  }
  return ReplaceLut(t, lut, &lutHandle);
}

}  // namespace dotgen
