// Engine V2's dot-table readers: versions 3, 4 and 5 all end as 512 triples per slot
// on the 4080 scale, three slot scales, the number of dot sizes, and the own curves of
// a version-5 table.
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v2/dot_tables.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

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

bool ReadValue(const ByteReader& r, size_t at, int32_t widthBits, uint32_t* v) {
  if (widthBits == 8) {
    uint8_t b;
    if (!r.U8At(at, &b)) return false;
    *v = b;
    return true;
  }
  uint16_t w;
  if (!r.U16At(at, &w)) return false;
  *v = w;
  return true;
}

// One-bit output prints the large dot only.
void LargeOnly(V2DotTable* t, int32_t slot) {
  for (ToneTriple& e : t->rawDots[slot]) e.small = e.medium = e.large;
  int32_t* s = t->slotScales[slot];
  s[0] = s[1] = s[2];
}

// ---- Versions 3 and 4 ----

int32_t ReadVersion3(const ByteReader& r, const V2DotSettings& set, V2DotTable* t) {
  uint16_t d, perSize, width, e, f;
  if (!r.U16At(16, &d) || !r.U16At(18, &perSize) || !r.U16At(20, &width) || !r.U16At(22, &e) ||
      !r.U16At(24, &f))
    return HT_ERR_MODE;
  if (perSize != kV2DotEntries || (width != 8 && width != 16) || d < 1 || d > 3) return HT_ERR_MODE;
  const size_t bytes = width / 8;
  for (int32_t i = 0; i < kV2DotEntries; ++i) {
    for (int32_t s = 0; s < d; ++s) {
      uint32_t v;
      int32_t out;
      if (!ReadValue(r, 32 + (size_t{static_cast<uint32_t>(i)} * d + s) * bytes, width, &v) ||
          !V2ConvertStoredValue(v, f, e, &out))
        return HT_ERR_MODE;
      SetComponent(t->rawDots[0][i], s, out);
    }
  }
  if (!SumsFit(t->rawDots[0], kV2DotEntries, set.bitsPerDot)) return HT_ERR_MODE;
  const size_t scalesAt = 36 + size_t{64} * d * width;
  for (int32_t s = 0; s < 3; ++s) {
    uint16_t v;
    if (!r.U16At(scalesAt + 2 * s, &v)) return HT_ERR_MODE;
    t->slotScales[0][s] = v;
  }
  if (set.bitsPerDot == 1) LargeOnly(t, 0);
  for (int32_t slot = 1; slot < set.channelCount && slot < kV2Slots; ++slot) {
    std::memcpy(t->rawDots[slot], t->rawDots[0], sizeof(t->rawDots[0]));
    std::memcpy(t->slotScales[slot], t->slotScales[0], sizeof(t->slotScales[0]));
  }
  return HT_OK;
}

int32_t ReadVersion4Entry(const ByteReader& r, uint32_t at, int32_t code, uint16_t width,
                          uint16_t e, uint16_t f, const V2DotSettings& set, V2DotTable* t) {
  uint32_t d;
  uint8_t marks[3];
  if (!r.U32At(size_t{at} + 8, &d) || !r.U8At(size_t{at} + 16, &marks[0]) ||
      !r.U8At(size_t{at} + 17, &marks[1]) || !r.U8At(size_t{at} + 18, &marks[2]))
    return HT_ERR_MODE;
  if (d != 3 || marks[1] == 0 || marks[2] == 0 || (marks[0] == 0 && code != 0)) return HT_ERR_MODE;
  const int32_t slot = V2SlotOfInk(code);
  ToneTriple entries[kV2DotEntries] = {};
  const size_t bytes = width / 8;
  for (int32_t s = 0; s < 3; ++s) {
    if (marks[s] == 0) continue;
    const size_t array = size_t{at} + 96 + size_t{static_cast<uint32_t>(s)} * kV2DotEntries * bytes;
    for (int32_t i = 0; i < kV2DotEntries; ++i) {
      uint32_t v;
      int32_t out;
      if (!ReadValue(r, array + size_t{static_cast<uint32_t>(i)} * bytes, width, &v) ||
          !V2ConvertStoredValue(v, f, e, &out))
        return HT_ERR_MODE;
      SetComponent(entries[i], s, out);
    }
  }
  if (!SumsFit(entries, kV2DotEntries, set.bitsPerDot)) return HT_ERR_MODE;
  int32_t scales[3];
  for (int32_t s = 0; s < 3; ++s) {
    uint16_t v;
    if (!r.U16At(size_t{at} + 32 + 4 * s, &v)) return HT_ERR_MODE;
    scales[s] = v / 10;
  }
  std::memcpy(t->rawDots[slot], entries, sizeof(entries));
  std::memcpy(t->slotScales[slot], scales, sizeof(scales));
  return HT_OK;
}

int32_t ReadVersion4(const ByteReader& r, const V2DotSettings& set, V2DotTable* t) {
  uint16_t perSize, width, e, f, m;
  if (!r.U16At(18, &perSize) || !r.U16At(20, &width) || !r.U16At(22, &e) || !r.U16At(24, &f) ||
      !r.U16At(34, &m))
    return HT_ERR_MODE;
  if (perSize != kV2DotEntries || (width != 8 && width != 16)) return HT_ERR_MODE;
  // The layout's inks must all be there, whatever the layout.
  bool seen[kV2Slots] = {};
  for (uint32_t k = 0; k < m; ++k) {
    uint8_t code;
    if (!r.U8At(48 + 8 * size_t{k}, &code)) return HT_ERR_MODE;
    for (int32_t j = 0; j < 8; ++j)
      if (kLayoutInks[j] == code) seen[j] = true;
  }
  for (int32_t j = 0; j < 8; ++j)
    if (!seen[j]) return HT_ERR_MODE;
  for (uint32_t k = 0; k < m; ++k) {
    uint8_t code;
    uint32_t at;
    if (!r.U8At(48 + 8 * size_t{k}, &code) || !r.U32At(48 + 8 * size_t{k} + 1, &at))
      return HT_ERR_MODE;
    // An ink without a channel slot (the delivered tables hold ink 16) has no place here.
    if (V2SlotOfInk(code) < 0) continue;
    const int32_t status = ReadVersion4Entry(r, at, code, width, e, f, set, t);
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

struct Section {
  int32_t count = 0;
  int32_t size = 0;
  size_t first = 0;  // offset of element 0
  bool present = false;
};

struct Version5 {
  const ByteReader* r;
  uint32_t total;
  Section sections[6];

  // The record offset of element k of section s (not section 0), checked against T.
  bool Record(int32_t s, uint32_t k, uint32_t* at) const {
    const Section& sec = sections[s];
    if (!sec.present || k >= static_cast<uint32_t>(sec.count)) return false;
    return r->U32At(sec.first + size_t{k} * sec.size, at) && *at <= total;
  }
};

int32_t ReadDirectory(Version5& v, uint32_t dirAt) {
  const ByteReader& r = *v.r;
  uint8_t n;
  if (!r.U8At(dirAt, &n) || n < 4 || n > 6) return HT_ERR_MODE;
  size_t at = size_t{dirAt} + 1;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t type, count, size;
    if (!r.U8At(at, &type) || !r.U8At(at + 1, &count) || !r.U8At(at + 2, &size)) return HT_ERR_MODE;
    if (type != i || size < (i == 0 ? 5 : 4)) return HT_ERR_MODE;
    Section& s = v.sections[i];
    s.count = count;
    s.size = size;
    s.first = at + 3;
    s.present = true;
    at = s.first + size_t{count} * size;
    if (!r.InBounds(s.first, at - s.first)) return HT_ERR_MODE;
  }
  return HT_OK;
}

// One slot's curve from section 5, checked against section 4 and the dot block.
int32_t ReadOwnCurve(const Version5& v, uint32_t curveIndex, uint8_t blockIndex,
                     uint8_t formatIndex, int32_t slot, V2DotTable* t) {
  const ByteReader& r = *v.r;
  uint32_t at, fmtAt;
  uint8_t fmtIndex, blockCheck, shift, fmtCheck;
  if (!v.Record(5, curveIndex, &at) || !r.U8At(at, &fmtIndex) ||
      !r.U8At(size_t{at} + 1, &blockCheck))
    return HT_ERR_MODE;
  if (blockCheck != blockIndex || !v.Record(4, fmtIndex, &fmtAt) ||
      !r.U8At(size_t{fmtAt} + 3, &shift) || !r.U8At(size_t{fmtAt} + 4, &fmtCheck))
    return HT_ERR_MODE;
  if (shift > 8 || fmtCheck != formatIndex) return HT_ERR_MODE;
  const uint32_t limit = uint32_t{255} << shift;
  for (int32_t i = 0; i < kV2CurveLevels; ++i) {
    uint16_t value;
    if (!r.U16At(size_t{at} + 2 + 2 * size_t{static_cast<uint32_t>(i)}, &value) || value > limit)
      return HT_ERR_MODE;
    t->ownCurves[slot][i] = value;
  }
  t->ownShift[slot] = shift;
  t->ownCurvePresent[slot] = 1;
  t->curveFlag = 1;
  return HT_OK;
}

int32_t ReadVersion5Entry(const Version5& v, uint32_t entryAt, int32_t slot,
                          const V2DotSettings& set, V2DotTable* t) {
  const ByteReader& r = *v.r;
  uint8_t blockIndex, curveIndex;
  if (!r.U8At(entryAt, &blockIndex) || !r.U8At(size_t{entryAt} + 1, &curveIndex))
    return HT_ERR_MODE;
  uint32_t blockAt, formatAt, paramAt;
  uint8_t formatIndex, q, paramIndex;
  if (!v.Record(3, blockIndex, &blockAt) || !r.U8At(size_t{blockAt} + 2, &formatIndex) ||
      !r.U8At(size_t{blockAt} + 3, &q) || !r.U8At(size_t{blockAt} + 4, &paramIndex))
    return HT_ERR_MODE;
  uint8_t formatTag, largest, paramTag;
  uint16_t full;
  if (!v.Record(1, formatIndex, &formatAt) || !r.U8At(formatAt, &formatTag) ||
      !r.U16At(size_t{formatAt} + 1, &full) || !r.U8At(size_t{formatAt} + 3, &largest))
    return HT_ERR_MODE;
  if (formatTag != 2 || (full != 4080 && full != 65280 && full != 65535) || q > largest || q > 3)
    return HT_ERR_MODE;
  if (!v.Record(2, paramIndex, &paramAt) || !r.U8At(paramAt, &paramTag) || paramTag != 1)
    return HT_ERR_MODE;

  ToneTriple triples[256] = {};
  const size_t arrays = size_t{blockAt} + 6;
  for (int32_t k = 0; k < q; ++k) {
    for (int32_t i = 0; i < 256; ++i) {
      uint16_t value;
      if (!r.U16At(arrays + (size_t{static_cast<uint32_t>(k)} * 256 + i) * 2, &value) ||
          value > full)
        return HT_ERR_MODE;
      int32_t converted = value;
      if (full != kV2FullDot)
        converted = static_cast<int32_t>((int64_t{value} * kV2FullDot + full / 2) / full);
      SetComponent(triples[i], k, converted);
    }
  }
  if (!SumsFit(triples, 256, set.bitsPerDot)) return HT_ERR_MODE;
  int32_t scales[3] = {0, 0, 0};
  const size_t sizeIndices = arrays + size_t{q} * 512;
  for (int32_t k = 0; k < q; ++k) {
    uint8_t sizeIndex;
    uint16_t sizeValue;
    if (!r.U8At(sizeIndices + k, &sizeIndex) ||
        !r.U16At(size_t{formatAt} + 4 + 6 * size_t{sizeIndex}, &sizeValue))
      return HT_ERR_MODE;
    scales[k] = sizeValue / 10;
  }
  V2StretchDots(triples, q, t->rawDots[slot]);
  t->dotCode[slot] = q;
  std::memcpy(t->slotScales[slot], scales, sizeof(scales));
  if (curveIndex != 255) {
    const int32_t status = ReadOwnCurve(v, curveIndex, blockIndex, formatIndex, slot, t);
    if (status != HT_OK) return status;
  }
  return HT_OK;
}

int32_t ReadVersion5(const ByteReader& r, const V2DotSettings& set, V2DotTable* t) {
  Version5 v{&r, 0, {}};
  uint32_t dirAt;
  uint16_t levels;
  uint8_t edge;
  if (!r.U32At(0, &v.total) || !r.U32At(12, &dirAt) || !r.U16At(16, &levels) ||
      !r.U8At(18, &edge) || dirAt > v.total || levels != 256)
    return HT_ERR_MODE;
  int32_t status = ReadDirectory(v, dirAt);
  if (status != HT_OK) return status;
  t->edgeMode = edge;
  t->curveFlag = 0;
  bool seen[kV2Slots] = {};
  const Section& entries = v.sections[0];
  for (int32_t k = 0; k < entries.count; ++k) {
    const size_t at = entries.first + size_t{static_cast<uint32_t>(k)} * entries.size;
    uint8_t code;
    uint32_t entryAt;
    if (!r.U8At(at, &code) || !r.U32At(at + 1, &entryAt)) return HT_ERR_MODE;
    if (!InLayout(code, set.channelCount)) continue;
    if (entryAt > v.total) return HT_ERR_MODE;
    status = ReadVersion5Entry(v, entryAt, V2SlotOfInk(code), set, t);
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
  // Full scale (256 << e) - 1; a scale beyond 32 bits is not served.
  if (exponent > 23) return false;
  const int64_t m = (int64_t{256} << exponent) - 1;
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
  const ByteReader r(data);
  uint32_t version;
  if (!HasMagicAt(data, kLengthWordMagicOffset, kDotTableMagic) || !r.U32At(8, &version))
    return HT_ERR_MODE;
  if (set.channelCount != 8 && set.channelCount != 10) return HT_ERR_PARAM;
  int32_t status;
  switch (version) {
    case 3:
      status = ReadVersion3(r, set, out);
      if (status == HT_OK) status = SettleVersion34(3, set, out);
      break;
    case 4:
      status = ReadVersion4(r, set, out);
      if (status == HT_OK) status = SettleVersion34(4, set, out);
      break;
    case 5:
      status = ReadVersion5(r, set, out);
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
