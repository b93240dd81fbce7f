// CurveSet: creation from ink records (or identity curves), copy and release.
#include "kernels/curve_set.h"

#include <cstring>

#include "dotgen/dotgen.h"

namespace dotgen {

// Builds, copies and frees a set of 256-word tone curves held in two blocks, one for the set and
// one for its curve data. Creation fills every curve before handing the set out and gives both
// blocks back when a code has no record. Destruction takes the curve data first, since its handle
// is stored in the set.
CurveSet* CurveSetCreate(int32_t* status, const int32_t* codes, int32_t curveCount,
                         const InkRecord* records, int32_t recordCount, int32_t postValue1,
                         int32_t postValue2) {
  if (codes == nullptr) {
    *status = HT_ERR_PARAM;
    return nullptr;
  }
  if (curveCount < 1 || curveCount > kMaxCurves) return nullptr;
  *status = HT_OK;
  HtHandle selfHandle = 0;
  auto* set = HtNewZeroed<CurveSet>(&selfHandle, status);
  if (set == nullptr) return nullptr;
  set->selfHandle = selfHandle;
  set->curveData = static_cast<int32_t*>(HtAllocLocked(
      &set->curvesHandle, status, static_cast<size_t>(curveCount) * kLevels * 4, false));
  if (set->curveData == nullptr) {
    HtFreeLocked(selfHandle);
    return nullptr;
  }
  set->curveCount = curveCount;
  if (records == nullptr) recordCount = 0;
  // Records past kInkRecords are not searched, so a code found only there ends in HT_ERR_MODE.
  if (recordCount > kInkRecords) recordCount = kInkRecords;
  for (int32_t k = 0; k < curveCount; ++k) {
    set->curveInks[k] = codes[k];
    int32_t* curve = set->curveData + k * kLevels;
    if (records == nullptr) {
      // Identity in steps of 256: level 1 gives 256, level 255 gives 65280.
      for (int32_t i = 0; i < kLevels; ++i) curve[i] = i * 256;
      continue;
    }
    const InkRecord* match = nullptr;
    for (int32_t r = 0; r < recordCount && match == nullptr; ++r)
      if (records[r].inkCode == codes[k]) match = &records[r];
    if (match == nullptr) {
      *status = HT_ERR_MODE;
      CurveSetDestroy(set);
      return nullptr;
    }
    std::memcpy(curve, match->curve, sizeof(match->curve));
  }
  set->postValue1 = postValue1;
  set->postValue2 = postValue2;
  return set;
}

void CurveSetCopy(const CurveSet* set, int32_t* dest, int32_t destCurves) {
  if (set == nullptr || dest == nullptr) return;
  // With 4 curves and destCurves 2, n is 2 and 2048 bytes are copied; a negative destCurves copies
  // nothing.
  int32_t n = set->curveCount < destCurves ? set->curveCount : destCurves;
  if (n > 0) std::memcpy(dest, set->curveData, static_cast<size_t>(n) * kLevels * 4);
}

int32_t CurveSetDestroy(CurveSet* set) {
  if (set == nullptr) return HT_OK;
  // The handle is kept in a local because the set lies in the block it names and cannot be read
  // once that is freed.
  HtHandle self = set->selfHandle;
  if (self == 0) return HT_ERR_PARAM;
  HtHandle curves = set->curvesHandle;
  // First pass: curve block, then the set's own block; stop at the first refused free.
  if (curves != 0) {
    HtMemUnlock(curves);
    if (HtMemFree(curves) != 0) {
      // Second pass: whatever is still held goes, failures ignored.
      HtMemFree(curves);
      HtMemUnlock(self);
      HtMemFree(self);
      return HT_ERR_RELEASE;
    }
    set->curvesHandle = 0;
  }
  HtMemUnlock(self);
  if (HtMemFree(self) != 0) {
    HtMemFree(self);
    return HT_ERR_RELEASE;
  }
  return HT_OK;
}

}  // namespace dotgen
