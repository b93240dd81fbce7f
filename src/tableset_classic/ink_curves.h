// Ink curves: composing per-ink curves into the dot-table records, and the host's
// curve blob.
#pragma once

#include <cstdint>

#include "tableset_classic/classic_tables.h"

namespace dotgen {

inline constexpr int32_t kCurveListCurves = 19;
inline constexpr intptr_t kKeyHostCurves = 560;

struct CurveList {
  int32_t count;  // curves in use, at most 19
  int32_t shift;  // curve values are levels * 2^shift, 0..8
  int32_t inkCode[kCurveListCurves];
  int32_t curves[kCurveListCurves][kLevels];
};
static_assert(sizeof(CurveList) == 19540);

// Results of HostCurvesRead.
inline constexpr int32_t kHostCurvesAccepted = 0;
inline constexpr int32_t kHostCurvesBadMagic = 1;   // marker or length wrong
inline constexpr int32_t kHostCurvesBadLayout = 2;  // layout words or entries wrong
inline constexpr int32_t kHostCurvesMemory = 3;

// Composes each curve of the list into the first record in use with its ink code.
// 512 for a shift outside 0..8.
int32_t CurveListApply(const CurveList& list, DotTables& area);

// Reads the host's curve blob (key 560) and composes it into the records.
int32_t HostCurvesRead(DotTables& area, const void* blob);

}  // namespace dotgen
