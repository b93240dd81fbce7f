// Engine V2's tone map reader: which of the host's tone bytes belong to which channel
// position and dot size, and their averages.
//
// A version-2 map picks an index part by layout, bits per dot and the job's micro and
// ink-set names; the part lists index groups along the layout's ink list. A version-1
// map gives per ink entry indices on an entry x micro x size grid of tone bytes.
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v2/ink_description.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"
#include "store/tone_map_format.h"

namespace dotgen {
namespace {

using namespace tone_map;

constexpr uint8_t kNoIndex = 255;       // an index byte that names no tone byte
constexpr int32_t kMaxEntryIndex = 32;  // version-1 entry indices
constexpr int32_t kMaxMicroIndex = 6;
constexpr int32_t kMaxSizePos = 2;
constexpr int32_t kMaxSizes = 3;
constexpr uint16_t kMaxMicroNames = 255;
constexpr int32_t kNoWord = -1;  // an inkEntries word not yet set

constexpr int32_t kLayout9Inks[8] = {0, 1, 2, 3, 4, 5, 7, 11};
constexpr int32_t kLayout16Inks[10] = {0, 1, 2, 3, 4, 5, 7, 11, 14, 15};

// Axis codes of a version-1 map.
constexpr int32_t kAxisMicro = 0;
constexpr int32_t kAxisSize = 1;
constexpr int32_t kAxisEntry = 2;

// Index groups per ink: one with one bit per dot, one per dot size with two.
int32_t GroupsPerInk(int32_t bitsPerDot) { return bitsPerDot == 1 ? 1 : bitsPerDot == 2 ? 3 : 0; }

// A name list's value for the text: 255 for an empty list. False when the list is
// malformed or does not hold the text.
bool ListValue(const ByteReader& map, uint32_t offset, const char (&text)[kExtNameBytes],
               uint8_t* value) {
  uint8_t entries = 0;
  if (!ToneMapNameLookup(map, offset, text, value, &entries)) return false;
  if (entries == 0) *value = kAnyValue;
  return *value != kNoValue;
}

// The index part of the first selection record that serves the job; 0 for none.
int32_t SelectIndexPart(const ByteReader& map, uint32_t selection, const InkDescription& d,
                        uint8_t microValue, uint8_t inkSetValue, uint32_t* indexPart) {
  *indexPart = 0;
  ByteReader in;
  uint8_t records = 0;
  if (!map.Tail(selection, &in) || !in.U8(&records)) return HT_ERR_MODE;
  for (uint32_t r = 0; r < records; ++r) {
    uint8_t layout = 0, bits = 0, micro = 0, inkSet = 0;
    uint32_t offset = 0;
    if (!in.U8(&layout) || !in.U8(&bits) || !in.U8(&micro) || !in.U8(&inkSet) || !in.U32(&offset))
      return HT_ERR_MODE;
    if (micro == kNoValue || inkSet == kNoValue) return HT_ERR_MODE;
    if (layout == d.layout && bits == d.bitsPerDot && (micro == kAnyValue || micro == microValue) &&
        (inkSet == kAnyValue || inkSet == inkSetValue)) {
      *indexPart = offset;
      return HT_OK;
    }
  }
  return HT_OK;
}

int32_t ReadVersion2(const ByteReader& map, InkDescription* d, bool* partRead) {
  uint32_t length = 0, microList = 0, inkSetList = 0, selection = 0;
  if (!map.U32At(kLength, &length) || length < kMinLength || !map.U32At(kMicroList, &microList) ||
      !map.U32At(kInkSetList, &inkSetList) || !map.U32At(kSelection, &selection))
    return HT_ERR_MODE;
  for (uint32_t offset : {microList, inkSetList, selection})
    if (offset == 0 || offset > length) return HT_ERR_MODE;
  uint8_t microValue = 0, inkSetValue = 0;
  if (!ListValue(map, microList, d->microName, &microValue) ||
      !ListValue(map, inkSetList, d->inkSetName, &inkSetValue))
    return HT_ERR_MODE;
  uint32_t indexPart = 0;
  int32_t status = SelectIndexPart(map, selection, *d, microValue, inkSetValue, &indexPart);
  if (status != HT_OK || indexPart == 0) return status;
  if (indexPart > length) return HT_ERR_MODE;

  ByteReader part;
  uint8_t groupCount = 0, groupSize = 0;
  if (!map.Tail(indexPart, &part) || !part.U8(&groupCount) || !part.U8(&groupSize))
    return HT_ERR_MODE;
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
  if (groupCount < inks * groups || !part.Bytes(size_t{groupCount} * groupSize, &indices))
    return HT_ERR_MODE;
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

// Tag 3: entry indices of the inks, used when the record names this layout and ink set.
int32_t ReadInkEntries(ByteReader data, InkDescription* d, bool* partRead) {
  uint8_t layout = 0;
  std::span<const uint8_t> name;
  if (!data.U8(&layout) || !ToneMapTakeName(data, &name)) return HT_ERR_MODE;
  if (layout != d->layout || (!name.empty() && !ToneMapNameIs(name, d->inkSetName))) return HT_OK;
  uint8_t entries = 0, groupSize = 0;
  if (!data.U8(&entries) || !data.U8(&groupSize)) return HT_ERR_MODE;
  if (groupSize == 0 || groupSize > 2 || entries > kExtInkEntries) return HT_ERR_MODE;
  d->groupSize = groupSize;
  d->entryCount = entries;
  for (int32_t e = 0; e < entries; ++e) {
    int32_t* entry = d->inkEntries[e];
    uint8_t code = 0, first = 0, second = 0;
    if (!data.U8(&code) || !data.U8(&first) || (groupSize == 2 && !data.U8(&second)))
      return HT_ERR_MODE;
    if (groupSize == 1) second = first;
    if (first > kMaxEntryIndex || second > kMaxEntryIndex) return HT_ERR_MODE;
    // A second record for the same layout and ink set may not overwrite the first.
    if (entry[0] != kNoWord || entry[1] != kNoWord || entry[2] != kNoWord) return HT_ERR_MODE;
    entry[0] = code;
    entry[1] = first;
    entry[2] = second;
  }
  *partRead = true;
  return HT_OK;
}

// Tag 4: the job's micro name gives the selected group and the micro-axis index.
int32_t ReadMicroNames(ByteReader data, InkDescription* d) {
  uint16_t count = 0;
  if (!data.U16(&count) || count > kMaxMicroNames) return HT_ERR_MODE;
  for (uint32_t e = 0; e < count; ++e) {
    std::span<const uint8_t> name;
    uint8_t value = 0;
    if (!ToneMapTakeName(data, &name) || !data.U8(&value)) return HT_ERR_MODE;
    if (!ToneMapNameIs(name, d->microName)) continue;
    d->selectedGroup = value >> 4;
    d->microIndex = value & 0x0F;
    if (d->selectedGroup > kMaxSizePos || d->microIndex > kMaxMicroIndex) return HT_ERR_MODE;
    return HT_OK;
  }
  return count == 0 ? HT_OK : HT_ERR_MODE;
}

int32_t ReadRecords(const ByteReader& map, InkDescription* d, bool* partRead) {
  uint16_t count = 0;
  ByteReader in;
  if (!map.U16At(kRecordCount, &count) || !map.Tail(kRecords, &in)) return HT_ERR_MODE;
  for (uint32_t r = 0; r < count; ++r) {
    uint16_t length = 0;
    uint8_t tag = 0;
    ByteReader data;
    if (!ToneMapTakeRecord(in, &length, &tag, &data)) return HT_ERR_MODE;
    int32_t status = HT_OK;
    switch (tag) {
      case kTagAxes: {
        uint8_t one = 0, le = 0, lm = 0, ls = 0;
        if (length != 7 || !data.U8(&one) || one != 1 || !data.U8(&le) || !data.U8(&lm) ||
            !data.U8(&ls))
          return HT_ERR_MODE;
        d->toneDims[0] = le;
        d->toneDims[1] = lm;
        d->toneDims[2] = ls;
        break;
      }
      case kTagAxisOrder:
        if (length != 6) return HT_ERR_MODE;
        for (int32_t& code : d->axisOrder) {
          uint8_t v = 0;
          if (!data.U8(&v)) return HT_ERR_MODE;
          code = v;
        }
        break;
      case kTagSizePos:
        if (d->toneDims[2] > kMaxSizes) return HT_ERR_MODE;
        for (int32_t k = 0; k < d->toneDims[2]; ++k) {
          uint8_t v = 0;
          if (!data.U8(&v) || v > kMaxSizePos) return HT_ERR_MODE;
          d->sizePos[k] = v;
        }
        break;
      case kTagInkEntries:
        status = ReadInkEntries(data, d, partRead);
        break;
      case kTagMicroNames:
        status = ReadMicroNames(data, d);
        break;
      case kTagEnd:
        if (r + 1 != count) return HT_ERR_MODE;
        break;
      default:
        return HT_ERR_MODE;
    }
    if (status != HT_OK) return status;
  }
  return HT_OK;
}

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

int32_t ReadVersion1(const ByteReader& map, InkDescription* d, bool* partRead) {
  int32_t status = ReadRecords(map, d, partRead);
  if (status != HT_OK) return status;
  const int64_t le = d->toneDims[0], lm = d->toneDims[1], ls = d->toneDims[2];
  if (d->tonePresent != 0 && le * lm * ls != d->toneCount) return HT_ERR_MODE;
  if (ls > kMaxSizes) return HT_ERR_MODE;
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

int32_t readToneMap(std::span<const uint8_t> block, InkDescription* desc) {
  const ByteReader map(block);
  uint16_t version = 0;
  if (!HasMagicAt(block, 0, kToneMapMagic) || !map.U16At(kVersion, &version) ||
      (version != 1 && version != 2))
    return HT_ERR_MODE;
  desc->selectedGroup = 0;
  bool partRead = false;
  const int32_t status =
      version == 2 ? ReadVersion2(map, desc, &partRead) : ReadVersion1(map, desc, &partRead);
  if (status != HT_OK) return status;
  // Only a map that gave this job its index groups, with tone bytes to average, can
  // ask for reshaping.
  if (!partRead || desc->tonePresent == 0) desc->toneFlag = 0;
  return HT_OK;
}

}  // namespace dotgen
