// Tables of the classic ink path in the extended module: the ink order (980), the
// short-form reference text (990) and the grade tables that measured ink weights
// select rows from.
#pragma once

#include <cstdint>

#include "byte_writer.h"

namespace dotgen::datamodule {

inline constexpr int32_t kInkOrderIndex = 980;
inline constexpr int32_t kInkTextIndex = 990;
// A graded row's grade table stands at its inkId plus the thousands of its cmmId.
inline constexpr int32_t kGradeIndexBase = 1000;
// The id byte a host's measurement records carry for this module's printer.
inline constexpr uint8_t kMeasurementId = 1;
// Inks that are graded: the seven of the eight-plane look-up tables before light grey.
inline constexpr int32_t kGradedInks = 7;
// Every ink's reference weight: the value a measurement of a nominal printer gives.
inline constexpr uint8_t kReferenceWeight = 50;
inline constexpr int32_t kGradeRows = 21;
inline constexpr int32_t kGradeIdentityRow = 10;

// One entry (id kMeasurementId): value i serves plane i for the graded inks.
Bytes InkOrderTable();
// Form byte 1, then the graded inks' reference weights.
Bytes InkPathText();
// kGradeRows rows of 256 bytes, row r for a measured weight about 2 (r - 10) above the
// reference: rows above 10 hold an ink back (a heavier ink needs less), rows below 10
// give more; every row keeps 0 and 255 and rises, row 10 is the identity.
Bytes GradeTable();

}  // namespace dotgen::datamodule
