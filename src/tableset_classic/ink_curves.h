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
// HT_ERR_PARAM for a shift outside 0..8.
int32_t CurveListApply(const CurveList& list, DotTables& area);

// Reads the host's curve blob (key 560) and composes it into the records.
int32_t HostCurvesRead(DotTables& area, const void* blob);

struct ToneState;

// Weights of the dot sizes: 65536 is the dot amount as the table gives it.
inline constexpr int32_t kNominalWeight = 65536;
inline constexpr int32_t kMaxWeightSizes = 6;

// Weight of dot size j for an averaged tone byte, from the record's response (form 0
// level table or form 1 line, clamped to 32768..98048); -1 for no usable response.
int64_t ResponseWeight(int32_t j, int32_t avg, const InkRecord& record);

// Weighted dot amount of level v through the record's curve: the sum over the dot
// sizes of (W[k] * dot value >> 8) * size value.
int64_t DotAmount(int32_t v, const int64_t* weights, const InkRecord& record, const DotBlock& block);

// The curve (levels * 256) that gives under weights A the dot amount that each level
// gives under weights B.
void CurveSolve(const int64_t* a, const int64_t* b, const InkRecord& record,
                const DotBlock& block, int32_t* curve);

// One tone curve per record in use from the averaged tone bytes and the response,
// into the state's curve list. 0 or HT_ERR_MODE.
int32_t ToneCurvesBuild(ToneState& tone);

// With exactly one of the black codes 12 and 13 in the tone map, its curve also
// serves code 0. 0 or HT_ERR_MODE.
int32_t BlackCurveCopy(ToneState& tone);

}  // namespace dotgen
