// Engine V2's dot-table readers: versions 3, 4 and 5 all end as 512 triples per slot
// on the 4080 scale, three slot scales, the number of dot sizes, and the own curves of
// a version-5 table. The stored layout comes from the dot-table view; this engine's
// rules are its own: L = 512 and at most 3 dot sizes, the layout's inks, the value
// conversion by scale form, sections in order with elements of at least their size.
#include <cstdint>
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v2/dot_tables.h"
#include "platform/byte_reader.h"
#include "store/dot_table_view.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

using namespace dot_table;

// Ink codes each layout must give a dot table for: 8 channels, then 10.
constexpr int32_t kLayoutInks[kV2Slots] = {0, 1, 2, 3, 4, 5, 7, 11, 14, 15};

int32_t LayoutInkCount(int32_t channelCount) { return channelCount == 10 ? 10 : 8; }

bool InLayout(int32_t code, int32_t channelCount) {
  for (int32_t k = 0; k < LayoutInkCount(channelCount); ++k)
    if (kLayoutInks[k] == code) return true;
  return false;
}

void SetComponent(ToneTriple& t, int32_t k, int32_t v) {
  (k == 0 ? t.small : (k == 1 ? t.medium : t.large)) = v;
}
int32_t Sum(const ToneTriple& t) { return t.small + t.medium + t.large; }

// Two-bit output adds the three sizes into one threshold: their sum must stay a dot.
bool SumsFit(const ToneTriple* t, int32_t n, int32_t bitsPerDot) {
  if (bitsPerDot != 2) return true;
  for (int32_t i = 0; i < n; ++i)
    if (Sum(t[i]) > kV2FullDot) return false;
  return true;
}

// One-bit output prints the large dot only.
void LargeOnly(V2DotTable* t, int32_t slot) {
  for (ToneTriple& e : t->rawDots[slot]) e.small = e.medium = e.large;
  int32_t* s = t->slotScales[slot];
  s[0] = s[1] = s[2];
}

// ---- Versions 3 and 4 ----

// Stored value i of size s into component s of *t, on the 4080 scale by the head's
// scale form; false when it is not stored or above the form's full scale.
bool ReadConverted(const DotValues& values, const DotTableHead& head, int32_t s, int32_t i,
                   ToneTriple* t) {
  uint32_t v;
  int32_t out;
  if (!values.At(static_cast<uint32_t>(s), static_cast<uint32_t>(i), &v) ||
      !V2ConvertStoredValue(v, head.form, head.exponent, &out))
    return false;
  SetComponent(*t, s, out);
  return true;
}

int32_t ReadVersion3(const DotTableView& view, const V2DotSettings& set, V2DotTable* t) {
  DotTableHead head;
  if (!view.Head(&head)) return HT_ERR_MODE;
  const uint16_t d = head.sizeCount;
  if (head.perSize != kV2DotEntries || (head.widthBits != 8 && head.widthBits != 16) || d < 1 ||
      d > 3)
    return HT_ERR_MODE;
  const DotValues values = view.PlainValues(head);
  for (int32_t i = 0; i < kV2DotEntries; ++i) {
    for (int32_t s = 0; s < d; ++s) {
      if (!ReadConverted(values, head, s, i, &t->rawDots[0][i])) return HT_ERR_MODE;
    }
  }
  if (!SumsFit(t->rawDots[0], kV2DotEntries, set.bitsPerDot)) return HT_ERR_MODE;
  // Three size values whatever d is.
  for (int32_t s = 0; s < 3; ++s) {
    uint16_t v;
    if (!view.PlainSizeValue(head, static_cast<uint32_t>(s), &v)) return HT_ERR_MODE;
    t->slotScales[0][s] = v;
  }
  if (set.bitsPerDot == 1) LargeOnly(t, 0);
  for (int32_t slot = 1; slot < set.channelCount && slot < kV2Slots; ++slot) {
    std::memcpy(t->rawDots[slot], t->rawDots[0], sizeof(t->rawDots[0]));
    std::memcpy(t->slotScales[slot], t->slotScales[0], sizeof(t->slotScales[0]));
  }
  return HT_OK;
}

// The block of one version-4 entry: d (as a whole word) must be 3, the medium and large
// marks set, and the small mark too unless the ink is 0.
int32_t ReadVersion4Entry(const DotTableView& view, uint32_t at, int32_t code,
                          const DotTableHead& head, const V2DotSettings& set, V2DotTable* t) {
  DotTableBlock block;
  uint32_t d;
  uint8_t marks[3];
  if (!view.Block(at, &block) || !block.SizeCountWord(&d) || !block.Mark(0, &marks[0]) ||
      !block.Mark(1, &marks[1]) || !block.Mark(2, &marks[2]))
    return HT_ERR_MODE;
  if (d != 3 || marks[1] == 0 || marks[2] == 0 || (marks[0] == 0 && code != 0)) return HT_ERR_MODE;
  const int32_t slot = V2SlotOfInk(code);
  ToneTriple entries[kV2DotEntries] = {};
  const DotValues values = block.Values(3, kV2DotEntries, head.widthBits / 8u);
  for (int32_t s = 0; s < 3; ++s) {
    if (marks[s] == 0) continue;
    for (int32_t i = 0; i < kV2DotEntries; ++i) {
      if (!ReadConverted(values, head, s, i, &entries[i])) return HT_ERR_MODE;
    }
  }
  if (!SumsFit(entries, kV2DotEntries, set.bitsPerDot)) return HT_ERR_MODE;
  int32_t scales[3];
  for (int32_t s = 0; s < 3; ++s) {
    uint16_t v;
    if (!block.SizeValue(static_cast<uint32_t>(s), &v)) return HT_ERR_MODE;
    scales[s] = v / 10;
  }
  std::memcpy(t->rawDots[slot], entries, sizeof(entries));
  std::memcpy(t->slotScales[slot], scales, sizeof(scales));
  return HT_OK;
}

int32_t ReadVersion4(const DotTableView& view, const V2DotSettings& set, V2DotTable* t) {
  DotTableHead head;
  if (!view.Head(&head)) return HT_ERR_MODE;
  if (head.perSize != kV2DotEntries || (head.widthBits != 8 && head.widthBits != 16))
    return HT_ERR_MODE;
  const uint32_t m = head.entryCount;
  // The layout's inks must all be there, whatever the layout.
  bool seen[kV2Slots] = {};
  for (uint32_t k = 0; k < m; ++k) {
    uint8_t code;
    if (!view.EntryCode(k, &code)) return HT_ERR_MODE;
    for (int32_t j = 0; j < 8; ++j)
      if (kLayoutInks[j] == code) seen[j] = true;
  }
  for (int32_t j = 0; j < 8; ++j)
    if (!seen[j]) return HT_ERR_MODE;
  for (uint32_t k = 0; k < m; ++k) {
    uint8_t code;
    uint32_t at;
    if (!view.Entry(k, &code, &at)) return HT_ERR_MODE;
    // An ink without a channel slot (the delivered tables hold ink 16) has no place here.
    if (V2SlotOfInk(code) < 0) continue;
    const int32_t status = ReadVersion4Entry(view, at, code, head, set, t);
    if (status != HT_OK) return status;
  }
  if (set.bitsPerDot == 1)
    for (int32_t slot = 0; slot < kV2Slots; ++slot) LargeOnly(t, slot);
  return HT_OK;
}

// Slot settings of the versions 3 and 4: one or three sizes by bitsPerDot.
int32_t SettleVersion34(int32_t version, const V2DotSettings& set, V2DotTable* t) {
  int32_t code;
  if (set.bitsPerDot == 1) {
    code = 1;
  } else if (set.bitsPerDot == 2) {
    code = 3;
  } else {
    return HT_ERR_PARAM;
  }
  const int32_t slots = version == 3 ? set.channelCount : kV2Slots;
  for (int32_t slot = 0; slot < slots && slot < kV2Slots; ++slot) t->dotCode[slot] = code;
  t->edgeMode = 0;
  return HT_OK;
}

// ---- Version 5 ----

// The directory must hold the sections 0 to n - 1 in order, n from 4 to 6, with
// elements of at least their minimum size.
bool TakeSections(const DotSectionDirectory& dir, const DotSection* (&sections)[6]) {
  if (dir.count() < 4) return false;
  for (uint32_t i = 0; i < dir.count(); ++i) {
    const DotSection& s = dir.section(i);
    const uint8_t least = i == kSectionInks ? kInkElementBytes : kOffsetElementBytes;
    if (s.type != i || s.elementSize < least) return false;
    sections[i] = &s;
  }
  return true;
}

struct Version5 {
  DotSectionDirectory dir;
  const DotSection* sections[6] = {};

  bool Record(uint8_t type, uint32_t k, ByteReader* record) const {
    return dir.Record(sections[type], k, record);
  }
};

// One slot's curve from section 5, checked against section 4 and the dot block.
int32_t ReadOwnCurve(const Version5& v, uint32_t curveIndex, uint8_t blockIndex,
                     uint8_t formatIndex, int32_t slot, V2DotTable* t) {
  ByteReader bytes;
  DotCurveRecord curve;
  DotCurveFormatRecord format;
  if (!v.Record(kSectionCurves, curveIndex, &bytes) || !curve.Read(bytes)) return HT_ERR_MODE;
  if (curve.block != blockIndex || !v.Record(kSectionCurveFormats, curve.curveFormat, &bytes) ||
      !format.Read(bytes))
    return HT_ERR_MODE;
  if (format.shift > 8 || format.format != formatIndex) return HT_ERR_MODE;
  const uint32_t limit = uint32_t{255} << format.shift;
  for (int32_t i = 0; i < kV2CurveLevels; ++i) {
    uint16_t value;
    if (!curve.Value(static_cast<uint32_t>(i), &value) || value > limit) return HT_ERR_MODE;
    t->ownCurves[slot][i] = value;
  }
  t->ownShift[slot] = format.shift;
  t->ownCurvePresent[slot] = 1;
  t->curveFlag = 1;
  return HT_OK;
}

int32_t ReadVersion5Entry(const Version5& v, const ByteReader& entryRecord, int32_t slot,
                          const V2DotSettings& set, V2DotTable* t) {
  DotEntryRecord entry;
  if (!entry.Read(entryRecord)) return HT_ERR_MODE;
  ByteReader bytes;
  DotBlockRecord block;
  if (!v.Record(kSectionBlocks, entry.block, &bytes) || !block.Read(bytes)) return HT_ERR_MODE;
  DotFormatRecord format;
  if (!v.Record(kSectionFormats, block.format, &bytes) || !format.Read(bytes)) return HT_ERR_MODE;
  const uint8_t q = block.dotCount;
  const uint16_t full = format.full;
  if (format.mark != kFormatMarkValue || (full != 4080 && full != 65280 && full != 65535) ||
      q > format.largest || q > 3)
    return HT_ERR_MODE;
  DotParameterRecord parameter;
  if (!v.Record(kSectionParameters, block.parameter, &bytes) || !parameter.Read(bytes) ||
      parameter.mark != kParameterMarkValue)
    return HT_ERR_MODE;

  ToneTriple triples[256] = {};
  const DotValues values = block.Values();
  for (int32_t k = 0; k < q; ++k) {
    for (int32_t i = 0; i < 256; ++i) {
      uint32_t value;
      if (!values.At(static_cast<uint32_t>(k), static_cast<uint32_t>(i), &value) || value > full)
        return HT_ERR_MODE;
      int32_t converted = static_cast<int32_t>(value);
      if (full != kV2FullDot)
        converted = static_cast<int32_t>((int64_t{value} * kV2FullDot + full / 2) / full);
      SetComponent(triples[i], k, converted);
    }
  }
  if (!SumsFit(triples, 256, set.bitsPerDot)) return HT_ERR_MODE;
  int32_t scales[3] = {0, 0, 0};
  for (int32_t k = 0; k < q; ++k) {
    uint8_t sizeIndex;
    uint16_t sizeValue;
    if (!block.SizeIndex(static_cast<uint32_t>(k), &sizeIndex) ||
        !format.SizeValue(sizeIndex, &sizeValue))
      return HT_ERR_MODE;
    scales[k] = sizeValue / 10;
  }
  V2StretchDots(triples, q, t->rawDots[slot]);
  t->dotCode[slot] = q;
  std::memcpy(t->slotScales[slot], scales, sizeof(scales));
  if (entry.curve != kNoCurve) {
    const int32_t status = ReadOwnCurve(v, entry.curve, entry.block, block.format, slot, t);
    if (status != HT_OK) return status;
  }
  return HT_OK;
}

int32_t ReadVersion5(const DotTableView& view, const V2DotSettings& set, V2DotTable* t) {
  Version5 v;
  DotSectionHead head;
  if (!view.SectionHead(&head) || head.directory > head.total || head.levelMark != kLevels5)
    return HT_ERR_MODE;
  if (!view.Directory(head, &v.dir) || !TakeSections(v.dir, v.sections)) return HT_ERR_MODE;
  t->edgeMode = head.edgeMode;
  t->curveFlag = 0;
  bool seen[kV2Slots] = {};
  const DotSection& entries = *v.sections[kSectionInks];
  for (uint32_t k = 0; k < entries.count; ++k) {
    uint8_t code;
    uint32_t entryAt;
    if (!v.dir.InkEntry(entries, k, &code, &entryAt)) return HT_ERR_MODE;
    if (!InLayout(code, set.channelCount)) continue;
    ByteReader entryRecord;
    if (!v.dir.At(entryAt, &entryRecord)) return HT_ERR_MODE;
    const int32_t status = ReadVersion5Entry(v, entryRecord, V2SlotOfInk(code), set, t);
    if (status != HT_OK) return status;
    for (int32_t j = 0; j < kV2Slots; ++j)
      if (kLayoutInks[j] == code) seen[j] = true;
  }
  for (int32_t j = 0; j < LayoutInkCount(set.channelCount); ++j)
    if (!seen[j]) return HT_ERR_MODE;
  return HT_OK;
}

// Slot settings of version 5: scales and the dot counts each output form allows.
int32_t SettleVersion5(const V2DotSettings& set, V2DotTable* t) {
  bool countsFit = true;
  for (int32_t slot = 0; slot < set.channelCount && slot < kV2Slots; ++slot) {
    const int32_t q = t->dotCode[slot];
    int32_t* s = t->slotScales[slot];
    if (q == 1 || (q == 2 && t->edgeMode == 5)) s[1] = s[2] = s[0];
    if (set.bitsPerDot == 1) {
      if (!(q == 1 || (q == 2 && t->edgeMode != 0))) countsFit = false;
    } else if (set.bitsPerDot == 2) {
      if (q != 3) countsFit = false;
    }
  }
  if (set.bitsPerDot != 1 && set.bitsPerDot != 2) return HT_ERR_PARAM;
  return countsFit ? HT_OK : HT_ERR_MODE;
}

}  // namespace

int32_t V2SlotOfInk(int32_t code) {
  switch (code) {
    case 0:
    case 12:
      return 0;
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
    case 8:
      return 4;
    case 5:
    case 9:
      return 5;
    case 6:
    case 7:
    case 10:
      return 6;
    case 11:
    case 13:
      return 7;
    case 14:
      return 8;
    case 15:
      return 9;
    default:
      return -1;
  }
}

bool V2ConvertStoredValue(uint32_t value, int32_t form, int32_t exponent, int32_t* out) {
  if (exponent < 0) return false;
  if (form == 0) {
    // Full scale 255 << e; values are at most 16 bits, so from e = 9 on none is above it.
    if (exponent < 9 && value > (uint32_t{255} << exponent)) return false;
    if (exponent <= 4) {
      *out = static_cast<int32_t>(value << (4 - exponent));
    } else {
      *out = exponent - 4 >= 32 ? 0 : static_cast<int32_t>(value >> (exponent - 4));
    }
    return true;
  }
  // Full scale m = (256 << e) - 1, served while m * 4080 + m / 2 fits a signed 32-bit
  // word (e up to 11).
  if (exponent > 23) return false;
  const int64_t m = (int64_t{256} << exponent) - 1;
  if (m * kV2FullDot + m / 2 > INT32_MAX) return false;
  if (value > m) return false;
  *out = m == kV2FullDot ? static_cast<int32_t>(value)
                         : static_cast<int32_t>((int64_t{value} * kV2FullDot + m / 2) / m);
  return true;
}

void V2StretchDots(const ToneTriple in[256], int32_t q, ToneTriple out[kV2DotEntries]) {
  for (int32_t k = 0; k < 255; ++k) {
    const ToneTriple& a = in[k];
    const ToneTriple& b = in[k + 1];
    ToneTriple mean{(a.small + b.small) / 2, (a.medium + b.medium) / 2, (a.large + b.large) / 2};
    // Halving each size can lose a unit of ink that the whole dot keeps.
    if ((q == 2 || q == 3) && Sum(a) == Sum(mean) + 1) mean = a;
    out[2 * k] = a;
    out[2 * k + 1] = mean;
  }
  out[510] = out[511] = in[255];
  if (q == 1)
    for (int32_t i = 0; i < kV2DotEntries; ++i) out[i].medium = out[i].large = out[i].small;
}

int32_t V2ReadDotTable(std::span<const uint8_t> data, const V2DotSettings& set, V2DotTable* out) {
  std::memset(out, 0, sizeof(*out));
  DotTableView view;
  if (!view.Open(data)) return HT_ERR_MODE;
  if (set.channelCount != 8 && set.channelCount != 10) return HT_ERR_PARAM;
  int32_t status;
  switch (view.version()) {
    case 3:
      status = ReadVersion3(view, set, out);
      if (status == HT_OK) status = SettleVersion34(3, set, out);
      break;
    case 4:
      status = ReadVersion4(view, set, out);
      if (status == HT_OK) status = SettleVersion34(4, set, out);
      break;
    case 5:
      status = ReadVersion5(view, set, out);
      if (status == HT_OK) status = SettleVersion5(set, out);
      break;
    default:
      return HT_ERR_MODE;
  }
  if (status != HT_OK) return status;
  if (out->edgeMode == 5 && (set.halftoneMethod != 1 || set.bitsPerDot != 1)) return HT_ERR_MODE;
  return HT_OK;
}

}  // namespace dotgen
