// The ink path's tables: ink order, short-form reference text and grade rows.
//
// The short form (first byte 1) selects a row as (measured - reference + 20) / 2,
// limited to 0..20: equal weights take row 10. Row r bends the tone by the power
// 1 + (r - 10) * 0.04 (0.6 to 1.4), which keeps paper white and the full dot and
// moves the midtones most: a heavier ink (r above 10) gets less of itself in every
// node, a lighter one more.
#include "ink_path_tables.h"

#include <cmath>

#include "require.h"

namespace dotgen::datamodule {
namespace {

constexpr double kExponentStep = 0.04;

}  // namespace

Bytes InkOrderTable() {
  ByteWriter w;
  w.U8(kMeasurementId);
  for (int32_t i = 0; i < kGradedInks; ++i) w.U8(static_cast<uint32_t>(i));
  w.U8(254);
  w.U8(255);
  return w.Take();
}

Bytes InkPathText() {
  ByteWriter w;
  w.U8(1);  // form 1: the weights follow
  for (int32_t i = 0; i < kGradedInks; ++i) w.U8(kReferenceWeight);
  return w.Take();
}

Bytes GradeTable() {
  ByteWriter w;
  for (int32_t r = 0; r < kGradeRows; ++r) {
    const double exponent = 1 + (r - kGradeIdentityRow) * kExponentStep;
    int32_t previous = 0;
    for (int32_t v = 0; v < 256; ++v) {
      const int32_t out =
          r == kGradeIdentityRow
              ? v
              : static_cast<int32_t>(std::lround(255.0 * std::pow(v / 255.0, exponent)));
      Require(out >= previous && out <= 255, "a grade row must rise within 0..255");
      Require(v != 0 || out == 0, "a grade row keeps paper white");
      Require(v != 255 || out == 255, "a grade row keeps the full dot");
      Require(r <= kGradeIdentityRow || out <= v, "a row for a heavier ink gives no more ink");
      Require(r >= kGradeIdentityRow || out >= v, "a row for a lighter ink gives no less ink");
      w.U8(static_cast<uint32_t>(out));
      previous = out;
    }
  }
  return w.Take();
}

}  // namespace dotgen::datamodule
