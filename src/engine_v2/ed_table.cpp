// The error-diffusion threshold table, interpolated from breakpoints that the aspect
// code and bits per dot choose (stored in units of 4; an entry is four times the
// interpolated value, rounded).
#include "engine_v2/ed_table.h"

namespace dotgen {
namespace {

struct Breakpoints {
  const int32_t* x;  // table indices, 0 first and 255 last
  const int32_t* y;  // thresholds in units of 4
  int32_t count;
};

constexpr int32_t kX0[] = {0, 1, 3, 6, 12, 13, 24, 35, 52, 53, 102, 125, 144, 160, 170, 190, 210, 255};
constexpr int32_t kY0[] = {89,  89,  148, 170, 254, 170, 238, 260, 260,
                           280, 330, 390, 410, 460, 510, 560, 550, 642};
constexpr int32_t kX1One[] = {0, 1, 2, 5, 8, 9, 14, 23, 40, 41, 48, 49, 102, 180, 255};
constexpr int32_t kY1One[] = {70, 80, 100, 183, 242, 150, 170, 190, 220, 280, 280, 290, 340, 550, 640};
constexpr int32_t kX1Two[] = {0, 1, 2, 5, 8, 14, 23, 40, 41, 48, 49, 102, 180, 255};
constexpr int32_t kY1Two[] = {70, 80, 100, 183, 242, 170, 190, 220, 280, 280, 290, 340, 550, 640};
constexpr int32_t kX2[] = {0,  5,  8,  9,  16,  17,  24,  28,  29,  38,  48,  49, 55,
                           70, 85, 100, 120, 135, 150, 165, 180, 200, 220, 230, 255};
constexpr int32_t kY2[] = {48,  127, 171, 204, 302, 208, 236, 241, 243, 271, 277, 294, 287,
                           294, 327, 341, 382, 402, 430, 482, 546, 549, 586, 605, 645};
constexpr int32_t kX3[] = {0,  5,  6,  10, 11,  16,  17,  24,  25,  29,  35, 45,
                           50, 55, 70, 85, 102, 125, 145, 160, 180, 200, 255};
constexpr int32_t kY3[] = {120, 195, 255, 292, 169, 201, 213, 237, 241, 250, 269, 295,
                           293, 286, 297, 324, 342, 390, 415, 463, 547, 550, 650};

template <int32_t N>
constexpr Breakpoints Set(const int32_t (&x)[N], const int32_t (&y)[N]) {
  return {x, y, N};
}

}  // namespace

bool BuildEdTable(int32_t aspectCode, int32_t bitsPerDot, int32_t table[kEdTableEntries]) {
  Breakpoints b;
  switch (aspectCode) {
    case 0: b = Set(kX0, kY0); break;
    case 1: b = bitsPerDot == 1 ? Set(kX1One, kY1One) : Set(kX1Two, kY1Two); break;
    case 2: b = Set(kX2, kY2); break;
    case 3: b = Set(kX3, kY3); break;
    default: return false;
  }
  // Entry i lies in the segment x[j] < i <= x[j + 1]; entry 0 in the first segment.
  int32_t j = 0;
  for (int32_t i = 0; i < kEdTableEntries; ++i) {
    while (j + 2 < b.count && i > b.x[j + 1]) ++j;
    const double y0 = 4.0 * b.y[j];
    const double y1 = 4.0 * b.y[j + 1];
    const double t = y0 + (y1 - y0) * (i - b.x[j]) / (b.x[j + 1] - b.x[j]) + 0.5;
    table[i] = static_cast<int32_t>(t);
  }
  return true;
}

}  // namespace dotgen
