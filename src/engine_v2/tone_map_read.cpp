// Engine V2's tone map reader: which of the host's tone bytes belong to which channel
// position and dot size, and their averages.
//
// A version-2 map picks an index part by layout, bits per dot and the job's micro and
// ink-set names; the part lists index groups along the layout's ink list. A version-1
// map gives per ink entry indices on an entry x micro x size grid of tone bytes.
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v2/ink_description.h"
#include "store/module_layout.h"
#include "store/tone_map_view.h"

namespace dotgen {
namespace {

using namespace tone_map;

constexpr uint8_t kNoIndex = 255;       // an index byte that names no tone byte
constexpr int32_t kMaxEntryIndex = 32;  // version-1 entry indices
constexpr int32_t kMaxMicroIndex = 6;
constexpr int32_t kMaxSizePos = 2;
constexpr int32_t kNoWord = -1;  // an inkEntries word not yet set

constexpr int32_t kLayout9Inks[8] = {0, 1, 2, 3, 4, 5, 7, 11};
constexpr int32_t kLayout16Inks[10] = {0, 1, 2, 3, 4, 5, 7, 11, 14, 15};

// Index groups per ink: one with one bit per dot, one per dot size with two.
int32_t GroupsPerInk(int32_t bitsPerDot) { return bitsPerDot == 1 ? 1 : bitsPerDot == 2 ? 3 : 0; }

// A name list's value for the text: 255 for an empty list. False when the list is
// malformed or does not hold the text.
bool ListValue(const ToneMapView& map, uint32_t offset, const char (&text)[kExtNameBytes],
               uint8_t* value) {
  ToneMapName name;
  if (!map.LookUp(offset, text, &name)) return false;
  *value = name.entries == 0 ? kAnyValue : name.value;
  return *value != kNoValue;
}

int32_t ReadVersion2(const ToneMapView& map, InkDescription* d, bool* partRead) {
  ToneMapLists lists;
  if (map.Lists(&lists) != HT_OK) return HT_ERR_MODE;
  uint8_t microValue = 0, inkSetValue = 0;
  if (!ListValue(map, lists.microList, d->microName, &microValue) ||
      !ListValue(map, lists.inkSetList, d->inkSetName, &inkSetValue))
    return HT_ERR_MODE;
  uint32_t indexPart = 0;
  const int32_t status =
      map.Select(lists, d->layout, d->bitsPerDot, microValue, inkSetValue, &indexPart);
  if (status != HT_OK || indexPart == 0) return status;

  ToneMapIndexPart part;
  if (!map.IndexPart(indexPart, &part)) return HT_ERR_MODE;
  const uint8_t groupSize = part.groupSize;
  d->groupSize = groupSize;
  int32_t inks = 0;
  const int32_t* codes = V2LayoutInks(d->layout, &inks);
  if (codes == nullptr) return HT_ERR_PARAM;
  for (int32_t p = 0; p < inks; ++p) d->slotCode[p] = codes[p];
  const int32_t groups = GroupsPerInk(d->bitsPerDot);
  if (groups == 0) return HT_ERR_PARAM;
  if (groupSize == 0) return HT_ERR_MODE;
  // The part must hold a group for every ink and size, and every byte it declares.
  std::span<const uint8_t> indices;
  if (part.groupCount < inks * groups || !part.Indices(&indices)) return HT_ERR_MODE;
  for (int32_t p = 0; p < inks; ++p)
    std::memcpy(d->indexGroups[p], indices.data() + size_t(p) * groups * groupSize,
                size_t(groups) * groupSize);
  *partRead = true;
  if (d->tonePresent == 0) return HT_OK;

  for (uint8_t index : indices)
    if (index != kNoIndex && index >= d->toneCount) return HT_ERR_MODE;
  for (int32_t p = 0; p < inks; ++p) {
    for (int32_t k = 0; k < groups; ++k) {
      int32_t sum = 0, used = 0;
      for (int32_t t = 0; t < groupSize; ++t) {
        const uint8_t index = d->indexGroups[p][k * groupSize + t];
        if (index == kNoIndex) continue;
        sum += d->toneBytes[index];
        ++used;
      }
      d->toneAvg[p][k] = used == 0 ? 0 : (sum + used / 2) / used;
    }
  }
  return HT_OK;
}

// The version-1 records: axes, axis order and size positions as stored, the ink
// entries for this layout and ink set (a second record for them is refused), and the
// job's micro name.
class Version1Records {
 public:
  Version1Records(InkDescription* d, bool* partRead) : d_(d), partRead_(partRead) {}

  int32_t Axes(const ToneMapAxes& axes) {
    d_->toneDims[0] = axes.entry;
    d_->toneDims[1] = axes.micro;
    d_->toneDims[2] = axes.size;
    return HT_OK;
  }

  int32_t AxisOrder(const uint8_t (&order)[3]) {
    for (int32_t i = 0; i < 3; ++i) d_->axisOrder[i] = order[i];
    return HT_OK;
  }

  int32_t SizePositions(std::span<const uint8_t> positions) {
    if (d_->toneDims[2] > kMaxSizeAxis) return HT_ERR_MODE;
    for (int32_t k = 0; k < d_->toneDims[2]; ++k) {
      if (size_t(k) >= positions.size() || positions[k] > kMaxSizePos) return HT_ERR_MODE;
      d_->sizePos[k] = positions[k];
    }
    return HT_OK;
  }

  int32_t InkEntries(ToneMapInkEntries& record) {
    if (!record.named) return HT_ERR_MODE;
    if (record.layout != d_->layout ||
        (!record.name.empty() && !ToneMapNameIs(record.name, d_->inkSetName)))
      return HT_OK;
    uint8_t entries = 0, groupSize = 0;
    if (!record.Counts(&entries, &groupSize) || entries > kExtInkEntries) return HT_ERR_MODE;
    d_->groupSize = groupSize;
    d_->entryCount = entries;
    for (int32_t e = 0; e < entries; ++e) {
      int32_t* entry = d_->inkEntries[e];
      uint8_t code = 0, index[2] = {};
      if (!record.Next(groupSize, &code, index)) return HT_ERR_MODE;
      if (groupSize == 1) index[1] = index[0];
      if (index[0] > kMaxEntryIndex || index[1] > kMaxEntryIndex) return HT_ERR_MODE;
      // A second record for the same layout and ink set may not overwrite the first.
      if (entry[0] != kNoWord || entry[1] != kNoWord || entry[2] != kNoWord) return HT_ERR_MODE;
      entry[0] = code;
      entry[1] = index[0];
      entry[2] = index[1];
    }
    *partRead_ = true;
    return HT_OK;
  }

  // The job's micro name gives the selected group and the micro-axis index; an empty
  // list leaves both.
  int32_t MicroName(const ToneMapMicroName& micro) {
    if (!micro.found) return micro.count == 0 ? HT_OK : HT_ERR_MODE;
    d_->selectedGroup = micro.value >> 4;
    d_->microIndex = micro.value & 0x0F;
    if (d_->selectedGroup > kMaxSizePos || d_->microIndex > kMaxMicroIndex) return HT_ERR_MODE;
    return HT_OK;
  }

 private:
  InkDescription* d_;
  bool* partRead_;
};

// Strides of the entry, micro and size axes from the axis order, fastest first.
bool AxisStrides(const InkDescription& d, int64_t* entry, int64_t* micro, int64_t* size) {
  int64_t lengthOf[3];
  lengthOf[kAxisMicro] = d.toneDims[1];
  lengthOf[kAxisSize] = d.toneDims[2];
  lengthOf[kAxisEntry] = d.toneDims[0];
  int64_t strideOf[3] = {-1, -1, -1};
  int64_t stride = 1;
  for (int32_t axis : d.axisOrder) {
    // Each axis must be listed once, or one of them would have no stride.
    if (axis < 0 || axis > 2 || strideOf[axis] >= 0) return false;
    strideOf[axis] = stride;
    stride *= lengthOf[axis];
  }
  *entry = strideOf[kAxisEntry];
  *micro = strideOf[kAxisMicro];
  *size = strideOf[kAxisSize];
  return true;
}

// Channel position of a version-1 ink code in the layout's ink list, or -1.
int32_t PositionOf(int32_t code, const int32_t* codes, int32_t inks) {
  if (code > 15) return -1;
  for (int32_t p = 0; p < inks; ++p)
    if (codes[p] == code) return p;
  const bool sharesFirst = code == 0 || code == 12 || code == 13;
  const bool firstShared = codes[0] == 0 || codes[0] == 12 || codes[0] == 13;
  return sharesFirst && firstShared ? 0 : -1;
}

int32_t ReadVersion1(const ToneMapView& map, InkDescription* d, bool* partRead) {
  Version1Records records(d, partRead);
  const int32_t status = map.WalkRecords(d->microName, records);
  if (status != HT_OK) return status;
  const int64_t le = d->toneDims[0], lm = d->toneDims[1], ls = d->toneDims[2];
  if (d->tonePresent != 0 && le * lm * ls != d->toneCount) return HT_ERR_MODE;
  if (ls > kMaxSizeAxis) return HT_ERR_MODE;
  int64_t strideEntry = 0, strideMicro = 0, strideSize = 0;
  if (!AxisStrides(*d, &strideEntry, &strideMicro, &strideSize)) return HT_ERR_MODE;
  int32_t inks = 0;
  const int32_t* codes = V2LayoutInks(d->layout, &inks);
  if (codes == nullptr) return HT_ERR_PARAM;

  for (int32_t e = 0; e < d->entryCount; ++e) {
    const int32_t* entry = d->inkEntries[e];
    if (entry[0] == kExtNoInk) continue;
    const int32_t p = PositionOf(entry[0], codes, inks);
    if (p < 0) return HT_ERR_MODE;
    d->slotCode[p] = entry[0];
    for (int32_t k = 0; k < ls; ++k) {
      const int64_t base = k * strideSize + d->microIndex * strideMicro;
      const int64_t i1 = entry[1] * strideEntry + base;
      const int64_t i2 = entry[2] * strideEntry + base;
      if (i1 > 255 || i2 > 255) return HT_ERR_MODE;
      if (d->tonePresent != 0 && (i1 >= d->toneCount || i2 >= d->toneCount)) return HT_ERR_MODE;
      const int32_t g = d->sizePos[k];
      if (d->groupSize == 1) {
        d->indexGroups[p][g] = static_cast<uint8_t>(i1);
      } else {
        d->indexGroups[p][2 * g] = static_cast<uint8_t>(i1);
        d->indexGroups[p][2 * g + 1] = static_cast<uint8_t>(i2);
      }
      if (d->tonePresent != 0) d->toneAvg[p][g] = (d->toneBytes[i1] + d->toneBytes[i2]) / 2;
    }
    if (d->bitsPerDot == 1 && ls == 3) {
      const int32_t chosen = d->toneAvg[p][d->selectedGroup];
      for (int32_t& avg : d->toneAvg[p]) avg = chosen;
    }
  }
  return HT_OK;
}

}  // namespace

const int32_t* V2LayoutInks(int32_t layout, int32_t* count) {
  if (layout == 9) {
    *count = 8;
    return kLayout9Inks;
  }
  if (layout == 16) {
    *count = 10;
    return kLayout16Inks;
  }
  *count = 0;
  return nullptr;
}

int32_t ToneMapReadV2(std::span<const uint8_t> block, InkDescription* desc) {
  ToneMapView map;
  if (map.Open(block) != HT_OK) return HT_ERR_MODE;
  desc->selectedGroup = 0;
  bool partRead = false;
  const int32_t status = map.version() == kVersionLists ? ReadVersion2(map, desc, &partRead)
                                                        : ReadVersion1(map, desc, &partRead);
  if (status != HT_OK) return status;
  // Only a map that gave this job its index groups, with tone bytes to average, can
  // ask for reshaping.
  if (!partRead || desc->tonePresent == 0) desc->toneFlag = 0;
  return HT_OK;
}

}  // namespace dotgen
