// Tone map reader (versions 1 and 2), version-1 items, and the tone stamps.
//
// The map says which of the host's tone bytes belong to which ink and dot size. A
// version-2 map selects an index part by ink-set row, bits per dot and the names of
// the job's drop set and ink set, and lays its indices out along a built-in ink list;
// a version-1 map gives per ink entry indices on an entry x micro x size grid.
#include <cstring>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"
#include "store/tone_map_format.h"
#include "tableset_classic/classic_tables.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/tone_path.h"

namespace dotgen {
namespace {

using namespace tone_map;

constexpr int32_t kMaxInks = 19;
constexpr int32_t kMaxSizes = 6;
constexpr int32_t kMaxGroupSize = 2;
constexpr int32_t kMaxEntryIndex = 19;  // version-1 entry indices are below this
constexpr size_t kMaxInkSetName = 14;    // characters of a version-1 ink-set name
constexpr int32_t kMaxMicroIndex = 6;
constexpr uint32_t kMaxMicroNames = 255;

// Built-in ink lists of the version-2 map, by ink-set row.
struct LayoutInks {
  int32_t count;
  uint8_t codes[10];
};
constexpr LayoutInks kLayoutInkList[] = {
    {1, {0}},
    {4, {0, 1, 2, 3}},
    {3, {1, 2, 3}},
    {6, {0, 1, 2, 3, 4, 5}},
    {7, {0, 1, 2, 3, 4, 5, 6}},
    {4, {0, 1, 2, 3}},
    {7, {0, 1, 2, 3, 4, 5, 7}},
    {7, {0, 1, 2, 3, 8, 9, 10}},
    {6, {0, 1, 2, 3, 8, 9}},
    {8, {0, 1, 2, 3, 4, 5, 7, 11}},
    {8, {12, 1, 2, 3, 8, 9, 10, 13}},
    {4, {0, 1, 2, 3}},
    {7, {0, 1, 2, 3, 8, 14, 10}},
    {6, {0, 1, 2, 3, 8, 14}},
    {8, {12, 1, 2, 3, 8, 14, 10, 13}},
    {8, {0, 1, 2, 3, 4, 5, 14, 15}},
    {10, {0, 1, 2, 3, 4, 5, 7, 11, 14, 15}},
    {7, {0, 1, 2, 3, 15, 14, 10}},
    {5, {12, 1, 2, 3, 13}},
    {8, {12, 1, 2, 3, 15, 14, 13, 0}},
    {9, {0, 1, 2, 3, 4, 5, 14, 15, 16}},
    {9, {128, 129, 130, 131, 132, 133, 142, 143, 144}},
    {5, {128, 132, 133, 131, 144}},
};
constexpr int32_t kLayoutRows = sizeof kLayoutInkList / sizeof kLayoutInkList[0];

// The special group row: ink-set row 11 with the bits-per-dot value 35 has its own
// dot-size counts.
constexpr int32_t kSpecialLayout = 11;
constexpr int32_t kSpecialBits = 35;
constexpr uint8_t kSpecialCodes[4] = {0, 1, 2, 3};
constexpr int32_t kSpecialSizes[4] = {3, 5, 5, 3};

int32_t ReadVersion2(ToneState& tone, const ByteReader& map) {
  uint32_t length = 0, microList = 0, inkSetList = 0, selection = 0;
  if (!map.U32At(kLength, &length) || length < kMinLength || !map.U32At(kMicroList, &microList) ||
      !map.U32At(kInkSetList, &inkSetList) || !map.U32At(kSelection, &selection)) {
    return HT_ERR_MODE;
  }
  for (uint32_t offset : {microList, inkSetList, selection}) {
    if (offset == 0 || offset > length) return HT_ERR_MODE;
  }
  uint8_t microValue = 0, inkSetValue = 0, entries = 0;
  if (!ToneMapNameLookup(map, microList, tone.microName, &microValue, &entries) ||
      !ToneMapNameLookup(map, inkSetList, tone.inkSetName, &inkSetValue, &entries)) {
    return HT_ERR_MODE;
  }

  // The first selection record for the row, bits per dot and names.
  ByteReader in;
  uint8_t records = 0;
  if (!map.Tail(selection, &in) || !in.U8(&records)) return HT_ERR_MODE;
  uint32_t indexPart = 0;
  bool found = false;
  for (uint32_t r = 0; r < records && !found; ++r) {
    uint8_t layout = 0, bits = 0, micro = 0, inkSet = 0;
    uint32_t offset = 0;
    if (!in.U8(&layout) || !in.U8(&bits) || !in.U8(&micro) || !in.U8(&inkSet) ||
        !in.U32(&offset)) {
      return HT_ERR_MODE;
    }
    if (micro == kNoValue || inkSet == kNoValue) return HT_ERR_MODE;
    found = layout == tone.layout && bits == tone.bitsPerDot &&
            (micro == kAnyValue || micro == microValue) &&
            (inkSet == kAnyValue || inkSet == inkSetValue);
    indexPart = offset;
  }
  if (!found || indexPart == 0) return kToneMapNothing;
  if (indexPart > length) return HT_ERR_MODE;

  // Built-in groups: the row's inks, each with its number of dot sizes.
  const uint8_t* codes = nullptr;
  const bool special = tone.layout == kSpecialLayout && tone.bitsPerDot == kSpecialBits;
  if (special) {
    tone.inkCount = 4;
    codes = kSpecialCodes;
  } else {
    if (tone.layout < 0 || tone.layout >= kLayoutRows) return kToneMapNothing;
    // Bits per dot other than 1 and 2 give no dot-size count.
    if (tone.bitsPerDot != 1 && tone.bitsPerDot != 2) return HT_ERR_MODE;
    tone.inkCount = kLayoutInkList[tone.layout].count;
    codes = kLayoutInkList[tone.layout].codes;
  }
  if (tone.inkCount > kMaxInks) return HT_ERR_MODE;
  tone.sizeLen = 0;
  tone.itemTotal = 0;
  for (int32_t g = 0; g < tone.inkCount; ++g) {
    tone.groupCode[g] = codes[g];
    tone.sizesPerInk[g] = special ? kSpecialSizes[g] : (1 << tone.bitsPerDot) - 1;
    if (tone.sizesPerInk[g] > kMaxSizes) return HT_ERR_MODE;
    if (tone.sizesPerInk[g] > tone.sizeLen) tone.sizeLen = tone.sizesPerInk[g];
    tone.itemTotal += tone.sizesPerInk[g];
  }
  tone.microIndex = 0;
  tone.microLen = 1;

  // Index part: one group of indices per ink and dot size, in list order.
  uint8_t groupCount = 0, groupSize = 0;
  if (!map.Tail(indexPart, &in) || !in.U8(&groupCount) || !in.U8(&groupSize)) {
    return HT_ERR_MODE;
  }
  if (groupCount != tone.itemTotal || groupSize == 0 || groupSize > kMaxGroupSize) {
    return HT_ERR_MODE;
  }
  tone.groupSize = groupSize;
  for (int32_t& code : tone.inkCodes) code = 255;
  for (int32_t g = 0; g < tone.inkCount; ++g) {
    tone.inkCodes[g] = tone.groupCode[g];
    for (int32_t a = 0; a < tone.sizesPerInk[g]; ++a) {
      for (int32_t t = 0; t < tone.groupSize; ++t) {
        uint8_t index = 0;
        if (!in.U8(&index)) return HT_ERR_MODE;
        tone.items[g][a][t] = index;
      }
    }
  }
  return HT_OK;
}

// Tag 3: the entry indices of the inks, for one ink-set row and ink-set name.
int32_t ReadInkEntries(ToneState& tone, ByteReader data) {
  uint8_t layout = 0;
  if (!data.U8(&layout)) return HT_ERR_MODE;
  if (layout != tone.layout) return HT_OK;
  const std::span<const uint8_t> rest = data.bytes().subspan(data.pos());
  const auto* end = static_cast<const uint8_t*>(std::memchr(rest.data(), 0, rest.size()));
  if (end == nullptr) return HT_ERR_MODE;
  const size_t nameLength = static_cast<size_t>(end - rest.data());
  if (nameLength > kMaxInkSetName) return HT_ERR_MODE;
  if (nameLength != 0 && !ToneMapNameIs(rest.first(nameLength), tone.inkSetName)) return HT_OK;
  uint8_t entries = 0, groupSize = 0;
  if (!data.Skip(nameLength + 1) || !data.U8(&entries) || !data.U8(&groupSize)) {
    return HT_ERR_MODE;
  }
  if (entries > kMaxInks || entries > tone.entryLen) return HT_ERR_MODE;
  if (groupSize != 1 && groupSize != 2) return HT_ERR_MODE;
  tone.inkCount = entries;
  tone.groupSize = groupSize;
  for (int32_t& code : tone.inkCodes) code = 255;
  for (int32_t e = 0; e < entries; ++e) {
    uint8_t code = 0;
    if (!data.U8(&code)) return HT_ERR_MODE;
    tone.inkCodes[e] = code;
    for (int32_t k = 0; k < groupSize; ++k) {
      uint8_t index = 0;
      if (!data.U8(&index) || index >= kMaxEntryIndex) return HT_ERR_MODE;
      tone.entryValues[e][k] = index;
    }
  }
  return HT_OK;
}

// Tag 4: the micro-axis index and the one-bit dot size of the job's drop set.
int32_t ReadMicroNames(ToneState& tone, ByteReader data) {
  uint16_t count = 0;
  if (!data.U16(&count) || count > kMaxMicroNames) return HT_ERR_MODE;
  for (uint32_t e = 0; e < count; ++e) {
    const std::span<const uint8_t> rest = data.bytes().subspan(data.pos());
    const auto* end = static_cast<const uint8_t*>(std::memchr(rest.data(), 0, rest.size()));
    if (end == nullptr) return HT_ERR_MODE;
    const size_t nameLength = static_cast<size_t>(end - rest.data());
    uint8_t value = 0;
    if (!data.Skip(nameLength + 1) || !data.U8(&value)) return HT_ERR_MODE;
    if (!ToneMapNameIs(rest.first(nameLength), tone.microName)) continue;
    if (value == 255) return kToneMapNothing;
    if ((value & 0x0F) > kMaxMicroIndex) return HT_ERR_MODE;
    tone.microIndex = value & 0x0F;
    tone.selectedGroup = value >> 4;
    return HT_OK;
  }
  return HT_ERR_MODE;  // the job's drop set is not in the list
}

int32_t ReadVersion1(ToneState& tone, const ByteReader& map) {
  uint16_t count = 0;
  ByteReader in;
  if (!map.U16At(kRecordCount, &count) || !map.Tail(kRecords, &in)) return HT_ERR_MODE;
  for (uint32_t r = 0; r < count; ++r) {
    uint16_t length = 0;
    uint8_t tag = 0;
    ByteReader data;
    if (!ToneMapTakeRecord(in, &length, &tag, &data)) return HT_ERR_MODE;
    const std::span<const uint8_t> d = data.bytes();
    int32_t status = HT_OK;
    switch (tag) {
      case kTagAxes:
        if (length != 7 || d[0] != 1) return HT_ERR_MODE;
        tone.entryLen = d[1];
        tone.microLen = d[2];
        tone.sizeLen = d[3];
        break;
      case kTagAxisOrder:
        // Entry axis fastest, then micro, then size.
        if (length != 6 || d[0] != 2 || d[1] != 0 || d[2] != 1) return HT_ERR_MODE;
        break;
      case kTagSizePos:
        if (tone.sizeLen > 3 || length != tone.sizeLen + kRecordHead) return HT_ERR_MODE;
        for (int32_t a = 0; a < tone.sizeLen; ++a) {
          if (d[static_cast<size_t>(a)] != a) return HT_ERR_MODE;
        }
        break;
      case kTagInkEntries:
        status = ReadInkEntries(tone, data);
        break;
      case kTagMicroNames:
        status = ReadMicroNames(tone, data);
        break;
      case kTagEnd:
        if (r + 1 != count) return HT_ERR_MODE;
        break;
      default:
        return HT_ERR_MODE;
    }
    if (status != HT_OK) return status;
  }
  if (tone.entryLen < 1 || tone.entryLen > kMaxInks || tone.microLen < 1 ||
      tone.microLen > kMaxSizes || tone.sizeLen < 1 || tone.sizeLen > kMaxSizes ||
      tone.microIndex >= tone.microLen) {
    return HT_ERR_MODE;
  }
  return HT_OK;
}

}  // namespace

int32_t ToneMapRead(ToneState& tone, std::span<const uint8_t> bytes) {
  const ByteReader map(bytes);
  uint16_t version = 0;
  if (!HasMagicAt(bytes, 0, kToneMapMagic)) return HT_ERR_MODE;
  tone.groupSize = 0;
  if (!map.U16At(kVersion, &version) || (version != 1 && version != 2)) return HT_ERR_MODE;
  tone.mapVersion = version;
  return version == 2 ? ReadVersion2(tone, map) : ReadVersion1(tone, map);
}

int32_t ToneItemsV1(ToneState& tone) {
  // Only a context that turns tone bytes into curves needs one byte per grid point;
  // the E3 S-LUT hands the indices out without tone bytes.
  if (tone.modeFlag == 0 && tone.entryLen * tone.microLen * tone.sizeLen != tone.toneCount) {
    return HT_ERR_MODE;
  }
  if (tone.bitsPerDot == 1 && tone.selectedGroup >= tone.sizeLen) return HT_ERR_MODE;
  for (int32_t g = 0; g < tone.inkCount; ++g) {
    for (int32_t a = 0; a < tone.sizeLen; ++a) {
      const int32_t size = tone.bitsPerDot == 1 ? tone.selectedGroup : a;
      for (int32_t t = 0; t < tone.groupSize; ++t) {
        tone.items[g][a][t] =
            tone.entryValues[g][t] + (size * tone.microLen + tone.microIndex) * tone.entryLen;
      }
    }
  }
  return HT_OK;
}

void StampToneItems(ToneState& tone) {
  DotTables& dots = tone.tables->dots;
  for (int32_t g = 0; g < tone.inkCount; ++g) {
    InkRecord* record = DotRecordFind(&dots, tone.inkCodes[g]);
    if (record == nullptr) continue;
    int32_t* stamp = record->toneStamps;
    stamp[kStampSet] = 1;
    stamp[kStampInkCode] = tone.inkCodes[g];
    stamp[kStampGroupSize] = tone.groupSize;
    for (int32_t a = 0; a < tone.sizeLen; ++a) {
      for (int32_t t = 0; t < tone.groupSize; ++t) {
        stamp[kStampItems + 2 * a + t] = tone.items[g][a][t];
      }
    }
  }
}

}  // namespace dotgen
