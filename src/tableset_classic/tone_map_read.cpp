// Tone map reader (versions 1 and 2), version-1 items, and the tone stamps.
//
// The map says which of the host's tone bytes belong to which ink and dot size. A
// version-2 map selects an index part by ink-set row, bits per dot and the names of
// the job's drop set and ink set, and lays its indices out along a built-in ink list;
// a version-1 map gives per ink entry indices on an entry x micro x size grid.
#include "dotgen/dotgen.h"
#include "store/module_layout.h"
#include "store/tone_map_view.h"
#include "tableset_classic/classic_tables.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/tone_path.h"

namespace dotgen {
namespace {

using namespace tone_map;

constexpr int32_t kMaxInks = 19;
constexpr int32_t kMaxSizes = 6;
constexpr int32_t kMaxIndices = 2;      // tone-byte indices the state holds per dot size
constexpr int32_t kMaxEntryIndex = 19;  // version-1 entry indices are below this
constexpr size_t kMaxInkSetName = 14;    // characters of a version-1 ink-set name
constexpr int32_t kMaxMicroIndex = 6;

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

int32_t ReadVersion2(ToneState& tone, const ToneMapView& map) {
  ToneMapLists lists;
  if (map.Lists(&lists) != HT_OK) return HT_ERR_MODE;
  // A name missing from its list, or an empty list, gives kNoValue: only records whose
  // byte is kAnyValue match it.
  ToneMapName micro, inkSet;
  if (!map.LookUp(lists.microList, tone.microName, &micro) ||
      !map.LookUp(lists.inkSetList, tone.inkSetName, &inkSet)) {
    return HT_ERR_MODE;
  }
  uint32_t indexPart = 0;
  if (map.Select(lists, tone.layout, tone.bitsPerDot, micro.value, inkSet.value, &indexPart) !=
      HT_OK) {
    return HT_ERR_MODE;
  }
  if (indexPart == 0) return kToneMapNothing;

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
  ToneMapIndexPart part;
  if (!map.IndexPart(indexPart, &part)) return HT_ERR_MODE;
  if (part.groupCount != tone.itemTotal || part.groupSize == 0 ||
      part.groupSize > kMaxIndices) {
    return HT_ERR_MODE;
  }
  tone.groupSize = part.groupSize;
  for (int32_t& code : tone.inkCodes) code = 255;
  std::span<const uint8_t> indices;
  if (!part.Indices(&indices)) return HT_ERR_MODE;
  size_t next = 0;
  for (int32_t g = 0; g < tone.inkCount; ++g) {
    tone.inkCodes[g] = tone.groupCode[g];
    for (int32_t a = 0; a < tone.sizesPerInk[g]; ++a) {
      for (int32_t t = 0; t < tone.groupSize; ++t) tone.items[g][a][t] = indices[next++];
    }
  }
  return HT_OK;
}

// The version-1 records: axes, the one axis order and size positions this table set
// serves, the ink entries for its row and ink-set name, and its drop set's micro index.
class Version1Records {
 public:
  explicit Version1Records(ToneState& tone) : tone_(tone) {}

  int32_t Axes(const ToneMapAxes& axes) {
    tone_.entryLen = axes.entry;
    tone_.microLen = axes.micro;
    tone_.sizeLen = axes.size;
    return HT_OK;
  }

  // Entry axis fastest, then micro, then size.
  int32_t AxisOrder(const uint8_t (&order)[3]) {
    return order[0] == kAxisEntry && order[1] == kAxisMicro && order[2] == kAxisSize
               ? HT_OK
               : HT_ERR_MODE;
  }

  // Exactly sizeLen positions, each dot size at its own.
  int32_t SizePositions(std::span<const uint8_t> positions) {
    if (tone_.sizeLen > kMaxSizeAxis || positions.size() != static_cast<size_t>(tone_.sizeLen)) {
      return HT_ERR_MODE;
    }
    for (int32_t a = 0; a < tone_.sizeLen; ++a) {
      if (positions[static_cast<size_t>(a)] != a) return HT_ERR_MODE;
    }
    return HT_OK;
  }

  // The entry indices of the inks, for one ink-set row and ink-set name.
  int32_t InkEntries(ToneMapInkEntries& record) {
    if (record.layout != tone_.layout) return HT_OK;
    if (!record.named || record.name.size() > kMaxInkSetName) return HT_ERR_MODE;
    if (!record.name.empty() && !ToneMapNameIs(record.name, tone_.inkSetName)) return HT_OK;
    uint8_t entries = 0, groupSize = 0;
    if (!record.Counts(&entries, &groupSize)) return HT_ERR_MODE;
    if (entries > kMaxInks || entries > tone_.entryLen) return HT_ERR_MODE;
    tone_.inkCount = entries;
    tone_.groupSize = groupSize;
    for (int32_t& code : tone_.inkCodes) code = 255;
    for (int32_t e = 0; e < entries; ++e) {
      uint8_t code = 0, index[2] = {};
      if (!record.Next(groupSize, &code, index)) return HT_ERR_MODE;
      tone_.inkCodes[e] = code;
      for (int32_t k = 0; k < groupSize; ++k) {
        if (index[k] >= kMaxEntryIndex) return HT_ERR_MODE;
        tone_.entryValues[e][k] = index[k];
      }
    }
    return HT_OK;
  }

  // The micro-axis index and the one-bit dot size of the job's drop set.
  int32_t MicroName(const ToneMapMicroName& micro) {
    if (!micro.found) return HT_ERR_MODE;  // the job's drop set is not in the list
    if (micro.value == kAnyValue) return kToneMapNothing;
    if ((micro.value & 0x0F) > kMaxMicroIndex) return HT_ERR_MODE;
    tone_.microIndex = micro.value & 0x0F;
    tone_.selectedGroup = micro.value >> 4;
    return HT_OK;
  }

 private:
  ToneState& tone_;
};

int32_t ReadVersion1(ToneState& tone, const ToneMapView& map) {
  Version1Records records(tone);
  const int32_t status = map.WalkRecords(tone.microName, records);
  if (status != HT_OK) return status;
  if (tone.entryLen < 1 || tone.entryLen > kMaxInks || tone.microLen < 1 ||
      tone.microLen > kMaxSizes || tone.sizeLen < 1 || tone.sizeLen > kMaxSizes ||
      tone.microIndex >= tone.microLen) {
    return HT_ERR_MODE;
  }
  return HT_OK;
}

}  // namespace

int32_t ToneMapReadClassic(ToneState& tone, std::span<const uint8_t> bytes) {
  ToneMapView map;
  if (map.Open(bytes) != HT_OK) return HT_ERR_MODE;
  tone.groupSize = 0;
  tone.mapVersion = map.version();
  return map.version() == kVersionLists ? ReadVersion2(tone, map) : ReadVersion1(tone, map);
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
