// Ink curve composition and the host curve blob.
#include "tableset_classic/ink_curves.h"

#include <cstring>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "platform/memory.h"

namespace dotgen {
namespace {

constexpr size_t kBlobHeaderBytes = 32;
constexpr size_t kCurveBytes = 512;  // 256 values of 16 bits, levels * 16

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
