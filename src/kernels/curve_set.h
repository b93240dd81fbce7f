// CurveSet: the per-ink tone curves that both engines apply to their body tone tables.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "tableset_classic/classic_tables.h"

namespace dotgen {

inline constexpr int32_t kMaxCurves = 16;

struct CurveSet {
  HtHandle selfHandle;
  int32_t postValue1;
  int32_t postValue2;
  HtHandle curvesHandle;
  int32_t* curveData;  // curveCount x 256 words; curve k at words 256k..256k + 255
  int32_t curveInks[kMaxCurves];
  int32_t curveCount;
};

// A new set of curveCount curves (1..16), curve k taken from the first of the recordCount records
// whose code equals codes[k]; identity curves when records is null. *status: 0,
// HT_ERR_ALLOC/HT_ERR_LOCK (allocation), HT_ERR_MODE (a code without a record), HT_ERR_PARAM (null
// codes). A curveCount outside 1..16 gives null and leaves *status unchanged.
CurveSet* CurveSetCreate(int32_t* status, const int32_t* codes, int32_t curveCount,
                         const InkRecord* records, int32_t recordCount, int32_t postValue1,
                         int32_t postValue2);

// Copies the curves in order to dest, at most destCurves of them; null copies nothing.
void CurveSetCopy(const CurveSet* set, int32_t* dest, int32_t destCurves);

// 0; -1 when a free was refused (every block is still released); HT_ERR_PARAM for a set
// without its own handle; 0 for null.
int32_t CurveSetDestroy(CurveSet* set);

}  // namespace dotgen
