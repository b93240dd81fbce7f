// The colour correctors of a colour block's document-type-2 table.
#include "tableset_classic/colour_correctors.h"

#include <algorithm>

namespace dotgen {
namespace {

int32_t AtLeastZero(int32_t v) { return v < 0 ? 0 : v; }

// (gap * percent) / 100 rounded half away from zero; the result keeps the sign.
int32_t RoundedShare(int32_t gap, int32_t percent) {
  const int32_t product = gap * percent;
  return (product >= 0 ? product + 50 : product - 50) / 100;
}

}  // namespace

void GreyMapBlend(int32_t* x, int32_t* y, int32_t* z, const uint8_t map[256]) {
  const int32_t g = std::min({*x, *y, *z});
  for (int32_t* c : {x, y, z}) {
    const int32_t t = *c;
    if (t > 0) *c = (g * map[t] + (t - g) * t + t / 2) / t;
  }
}

void PeakReduce(int32_t* x, int32_t* y, int32_t* z, int32_t p, int32_t q, int32_t r) {
  if (*x > *y && *x > *z) {
    *x = AtLeastZero(*x - (*x - std::max(*y, *z)) * p / 100);
  } else if (*y > *x && *y > *z) {
    *y = AtLeastZero(*y - (*y - std::max(*x, *z)) * q / 100);
  } else if (*z > *x && *z > *y) {
    *z = AtLeastZero(*z - (*z - std::max(*x, *y)) * r / 100);
  }
}

void PairReduce(int32_t* x, int32_t* y, int32_t* z, int32_t p, int32_t q, int32_t r) {
  if (*x < *y && *x < *z) {
    const int32_t d = (std::min(*y, *z) - *x) * p / 100;
    *y = AtLeastZero(*y - d);
    *z = AtLeastZero(*z - d);
  } else if (*y < *x && *y < *z) {
    const int32_t d = (std::min(*x, *z) - *y) * q / 100;
    *x = AtLeastZero(*x - d);
    *z = AtLeastZero(*z - d);
  } else if (*z < *x && *z < *y) {
    const int32_t d = (std::min(*x, *y) - *z) * r / 100;
    *x = AtLeastZero(*x - d);
    *y = AtLeastZero(*y - d);
  }
}

// Three tests in turn, each on the values the one before left: a shift that takes a
// channel below another can make that one strictly the smallest for the next test.
void SignedShift(int32_t* x, int32_t* y, int32_t* z, int32_t p, int32_t q, int32_t r) {
  if (*x < *y && *x < *z) {
    const int32_t d = RoundedShare(std::min(*y, *z) - *x, p);
    if (p >= 0) {
      *y -= d;
    } else {
      *z += d;
    }
  }
  if (*y < *x && *y < *z) {
    const int32_t d = RoundedShare(std::min(*x, *z) - *y, q);
    if (q >= 0) {
      *z -= d;
    } else {
      *x += d;
    }
  }
  if (*z < *x && *z < *y) {
    const int32_t d = RoundedShare(std::min(*x, *y) - *z, r);
    if (r >= 0) {
      *x -= d;
    } else {
      *y += d;
    }
  }
  for (int32_t* c : {x, y, z}) *c = std::clamp(*c, 0, 255);
}

}  // namespace dotgen
