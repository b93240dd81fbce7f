// Ink curve composition and the host curve blob.
#include "tableset_classic/ink_curves.h"

#include <cstring>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "platform/memory.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/follow_up.h"

namespace dotgen {
namespace {

constexpr size_t kBlobHeaderBytes = 32;
constexpr size_t kCurveBytes = 512;  // 256 values of 16 bits, levels * 16

constexpr int64_t kMinWeight = 32768;
constexpr int64_t kMaxWeight = 98048;
constexpr int32_t kNoIndex = 255;    // an item that names no tone byte
constexpr int64_t kWideSpan = 0xFF8000;  // spans above this lose 8 bits instead of
                                         // the rise gaining them
constexpr int32_t kToneCurveShift = 8;

// Average of the tone bytes that dot size j of the record names; 0 when it names none,
// -1 for an index past the tone bytes.
int32_t AverageTone(const ToneState& tone, const InkRecord& record, int32_t j) {
  const int32_t* stamp = record.toneStamps;
  const int32_t groupSize = stamp[kStampGroupSize] < 0   ? 0
                            : stamp[kStampGroupSize] > 2 ? 2
                                                         : stamp[kStampGroupSize];
  int32_t k = 0, sum = 0;
  for (int32_t t = 0; t < groupSize; ++t) {
    const int32_t x = stamp[kStampItems + 2 * j + t];
    if (x == kNoIndex) continue;
    if (x < 0 || x >= tone.toneCount) return -1;
    sum += tone.tone[x];
    ++k;
  }
  return k == 0 ? 0 : (sum + k / 2) / k;
}

}  // namespace

int32_t CurveListApply(const CurveList& list, DotTables& area) {
  if (list.shift < 0 || list.shift > 8) return HT_ERR_PARAM;
  const int32_t shift = list.shift;
  const int32_t mask = (1 << shift) - 1;
  const int32_t records = area.recordCount < kInkRecords ? area.recordCount : kInkRecords;
  const int32_t count = list.count < kCurveListCurves ? list.count : kCurveListCurves;
  for (int32_t e = 0; e < count; ++e) {
    InkRecord* record = nullptr;
    for (int32_t r = 0; r < records && record == nullptr; ++r) {
      if (area.records[r].inkCode == list.inkCode[e]) record = &area.records[r];
    }
    if (record == nullptr) continue;
    int32_t s[kLevels];
    std::memcpy(s, record->curve, sizeof s);
    for (int32_t i = 0; i < kLevels; ++i) {
      const int32_t x = list.curves[e][i];
      int32_t j = x >> shift;
      const int32_t f = (x & mask) << (8 - shift);
      if (j >= 256) j = 255;
      if (j < 0) j = 0;  // a negative host value reads level 0, never before the curve
      int32_t value = s[j];
      if (j < 255 && s[j + 1] != s[j] && f != 0) {
        value = s[j] + static_cast<int32_t>((int64_t{s[j + 1]} - s[j]) * f / 256);
      }
      record->curve[i] = value;
    }
  }
  return HT_OK;
}

int32_t HostCurvesRead(DotTables& area, const void* blob) {
  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* list = HtNewZeroed<CurveList>(&handle, &status);
  if (list == nullptr) return kHostCurvesMemory;

  // The blob declares its own length; nothing past it is read.
  uint32_t length = 0, marker = 0, levels = 0, layout = 0, n = 0;
  int32_t result = kHostCurvesAccepted;
  if (blob == nullptr || !ByteReader(blob, 4).U32At(0, &length) || length < kBlobHeaderBytes) {
    result = kHostCurvesBadMagic;
  }
  ByteReader in(blob, result == kHostCurvesAccepted ? length : 0);
  if (result == kHostCurvesAccepted) {
    if (!in.U32At(8, &marker) || marker != 400) {
      result = kHostCurvesBadMagic;
    } else if (!in.U32At(16, &levels) || !in.U32At(24, &n) || levels != 256 ||
               n > kCurveListCurves) {
      result = kHostCurvesBadLayout;
    } else if (length < kCurveBytes * n + 128) {
      result = kHostCurvesBadMagic;
    } else if (!in.U32At(20, &layout) || layout != 12) {
      result = kHostCurvesBadLayout;
    }
  }
  if (result == kHostCurvesAccepted) {
    list->count = static_cast<int32_t>(n);
    list->shift = 4;
    for (uint32_t e = 0; e < n && result == kHostCurvesAccepted; ++e) {
      uint32_t offset = 0, code = 0;
      ByteReader curve;
      if (!in.U32At(kBlobHeaderBytes + 8 * e, &offset) ||
          !in.U32At(kBlobHeaderBytes + 8 * e + 4, &code) ||
          !in.Sub(offset, kCurveBytes, &curve)) {
        result = kHostCurvesBadLayout;  // an entry outside the blob
        break;
      }
      list->inkCode[e] = static_cast<int32_t>(code);
      for (int32_t i = 0; i < kLevels; ++i) {
        uint16_t v = 0;
        if (!curve.U16(&v)) result = kHostCurvesBadLayout;
        list->curves[e][i] = v;
      }
    }
  }
  if (result == kHostCurvesAccepted) {
    CurveListApply(*list, area);
    const int32_t records = area.recordCount < kInkRecords ? area.recordCount : kInkRecords;
    for (int32_t r = 0; r < records; ++r) {
      InkRecord& record = area.records[r];
      record.curveSet = 1;
      std::memcpy(record.suppliedCurve, record.curve, sizeof record.curve);
    }
  }
  if (HtFreeLocked(handle) != HT_OK) return kHostCurvesMemory;
  return result;
}

}  // namespace dotgen

namespace dotgen {

int64_t ResponseWeight(int32_t j, int32_t avg, const InkRecord& record) {
  const int32_t* stamp = record.toneStamps;
  if (j < 0 || j >= kMaxWeightSizes || avg < 0 || avg >= kLevels) return -1;
  if (stamp[kStampForm] == 0) {
    return (int64_t{stamp[kStampResponse + kLevels * j + avg]} + 128) * 256;
  }
  if (stamp[kStampForm] != 1) return -1;
  const int32_t* line = stamp + kStampResponse + 4 * j;
  const int64_t x0 = line[0], x1 = line[2];
  const int64_t y0 = (int64_t{line[1]} + 128) * 256;
  const int64_t y1 = (int64_t{line[3]} + 128) * 256;
  // A record stamped with fewer response sizes than its dot block has no line for the
  // other sizes (both points zero); it has no weight either.
  if (x1 == x0) return -1;
  int64_t w = y0 + (y1 - y0) * (avg - x0) / (x1 - x0);  // truncates toward zero
  if (w < kMinWeight) w = kMinWeight;
  if (w > kMaxWeight) w = kMaxWeight;
  return w;
}

int64_t DotAmount(int32_t v, const int64_t* weights, const InkRecord& record,
                  const DotBlock& block) {
  const int32_t q = record.curve[v];
  int32_t i = q >> 8;
  const int32_t f = q & 255;
  if (i < 0) i = 0;  // a curve outside 0..255 levels reads the end rows
  if (i > 255) i = 255;
  const int32_t sizes = block.sizeCount < 0                 ? 0
                        : block.sizeCount > kMaxWeightSizes ? kMaxWeightSizes
                                                            : block.sizeCount;
  // Wide arithmetic: weights up to 98048 times dot values and size values overflow
  // 32 bits for large tables.
  int64_t amount = 0;
  for (int32_t k = 0; k < sizes; ++k) {
    int64_t d = block.values[i][k];
    if (i < 255 && f != 0) d += ((block.values[i + 1][k] - d) * f) >> 8;  // floor
    amount += ((weights[k] * d) >> 8) * block.sizeValues[k];
  }
  return amount;
}

void CurveSolve(const int64_t* a, const int64_t* b, const InkRecord& record,
                const DotBlock& block, int32_t* curve) {
  int64_t lo = DotAmount(0, a, record, block);
  int64_t hi = DotAmount(1, a, record, block);
  int32_t u = 0;
  for (int32_t v = 0; v < kLevels; ++v) {
    const int64_t target = DotAmount(v, b, record, block);
    while (target < lo) {
      if (u < 1) {
        u = 0;
        break;
      }
      --u;
      hi = lo;
      lo = DotAmount(u, a, record, block);
    }
    while (hi < target) {
      lo = hi;
      ++u;
      if (u >= 255) {
        u = 255;
        break;
      }
      hi = DotAmount(u + 1, a, record, block);
    }
    if (target <= lo || u == 255) {
      // Equal amounts or the top level. A target below the amount of level 0 (u is 0
      // then) has no span to interpolate in and gives 0 as well.
      curve[v] = u * 256;
      continue;
    }
    int64_t span = hi - lo, rise = target - lo;
    if (span > kWideSpan) {
      span >>= 8;
    } else {
      rise <<= 8;
    }
    curve[v] = static_cast<int32_t>((span / 2 + rise) / span + int64_t{u} * 256);
  }
}

int32_t ToneCurvesBuild(ToneState& tone) {
  DotTables& dots = tone.tables->dots;
  CurveList& list = tone.curves;
  const int32_t records = DotRecordsInUse(dots);
  if (records > kCurveListCurves) return HT_ERR_MODE;  // the list holds 19 curves
  for (int32_t r = 0; r < records; ++r) {
    const InkRecord& record = dots.records[r];
    if (record.blockIndex < 0 || record.blockIndex >= kDotBlocks) return HT_ERR_MODE;
    const DotBlock& block = dots.blocks[record.blockIndex];
    if (block.sizeCount > kMaxWeightSizes) return HT_ERR_MODE;
    int64_t a[kMaxWeightSizes] = {}, b[kMaxWeightSizes] = {};
    for (int32_t j = 0; j < block.sizeCount; ++j) {
      a[j] = kNominalWeight;
      const int32_t avg = AverageTone(tone, record, j);
      if (avg < 0) return HT_ERR_MODE;
      b[j] = ResponseWeight(j, avg, record);
      if (b[j] < 0) return HT_ERR_MODE;
    }
    CurveSolve(a, b, record, block, list.curves[r]);
    list.inkCode[r] = record.inkCode;
  }
  *tone.curvesAdjusted = 1;
  list.count = records;
  list.shift = kToneCurveShift;
  return HT_OK;
}

int32_t BlackCurveCopy(ToneState& tone) {
  bool has12 = false, has13 = false;
  for (int32_t g = 0; g < tone.inkCount && g < kCurveListCurves; ++g) {
    has12 |= tone.inkCodes[g] == 12;
    has13 |= tone.inkCodes[g] == 13;
  }
  if (has12 == has13) return HT_OK;
  const int32_t found = has12 ? 12 : 13;
  CurveList& list = tone.curves;
  int32_t source = -1;
  for (int32_t e = 0; e < list.count && e < kCurveListCurves; ++e) {
    if (list.inkCode[e] == 0) return HT_OK;
    if (list.inkCode[e] == found) source = e;  // the last curve of the code
  }
  if (source < 0 || list.count >= kCurveListCurves) return HT_ERR_MODE;
  std::memcpy(list.curves[list.count], list.curves[source], sizeof list.curves[0]);
  list.inkCode[list.count] = 0;
  ++list.count;
  return HT_OK;
}

}  // namespace dotgen
