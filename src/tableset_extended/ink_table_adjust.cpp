// Reshaping of the extended ink table: the host's tone curve resamples the rows,
// toning scales inks 1 to 5 by factors taken from the "ctcn" records, and the ink
// limit lowers inks 1 to 5 until no row's sum exceeds the total limit.
//
// The curve and the factors are doubles; every amount stored back is truncated.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

#include "tableset_extended/extended_readers.h"

namespace dotgen {
namespace {

using Curve = double[kExtRows];

constexpr double kTiny = 0.000001;
constexpr int32_t kMaxAmount = 65535;

double Clamp(double v) {
  if (v > 1) v = 1;
  if (v < 0) v = 0;
  return v;
}

// Blends each entry toward a cubic with weight |p| / 25 and reports whether the curve was touched.
// The two signs mirror each other about y = x: at x = 0.2 the cubic for positive p gives 0.3828,
// so p = 10 yields 0.2731 and p = -10 yields 0.1269.
bool MidBend(int32_t p, Curve& curve) {
  if (p == 0) return false;
  for (double& x : curve) {
    double y;
    if (p > 0) {
      y = x <= 0.502 ? ((0.3422 - 1.5101 * x) * x + 1.9059) * x
                     : ((1.3267 * x - 3.7487) * x + 3.6008) * x - 0.1787;
      x = Clamp(x + (y - x) * p / 25);
    } else {
      y = x <= 0.502 ? ((1.5101 * x - 0.3422) * x + 0.0941) * x
                     : ((3.7487 - 1.3267 * x) * x - 1.6008) * x + 0.1787;
      // Dividing by -25 turns the negative p into a positive weight.
      x = Clamp(x + (y - x) * p / -25);
    }
  }
  return true;
}

bool ContrastBend(int32_t p, Curve& curve) {
  if (p == 0) return false;
  constexpr double kTwoOverPi = 2 / std::numbers::pi;
  for (double& x : curve) {
    if (p > 0) {
      const double w = 1 - x;
      // The upper half is the lower one turned about (0.5, 0.5), so 0.25 maps to 0.0885 and 0.75
      // to 0.9115 before blending.
      const double y = x <= 0.5 ? ((2.9941 * x + 0.3343) * x + 0.0833) * x
                                : (-2.9941 * w - 0.3343) * (w * w) + 0.0833 * x + 0.9167;
      x = Clamp(x + (y - x) * p / 25);
      continue;
    }
    const double b = x < kTiny ? 0 : (x <= 1 - kTiny ? 0.5 * x + 0.251 : 1);
    const double v = x + (b - x) * p / -25;
    double y = v;
    if (x > kTiny && x < 0.2) {
      // The flat line misses 0 and 1 at the ends, so the outer fifths are eased back. t runs from
      // 1 at x = 0 to 0 at x = 0.2, where the eased part meets v. At x = 0.1, t is 1/3, so v is
      // multiplied by 8/9. The easing does not depend on the size of p.
      const double t = std::asin(1 - 5 * x) * kTwoOverPi;
      y = v * (1 - t * t);
    } else if (x > 0.8 && x < 1 - kTiny) {
      const double t = std::asin(5 * x - 4) * kTwoOverPi;
      y = t * t + (1 - t * t) * v;
    }
    x = Clamp(y);
  }
  return true;
}

bool ShadowBend(int32_t p, Curve& curve) {
  if (p == 0) return false;
  // Only rows before the first entry that reaches 60/255 are bent; if none does, all are.
  int32_t n = kExtRows;
  for (int32_t i = 0; i < kExtRows; ++i) {
    if (curve[i] >= 60.0 / 255) {
      n = i;
      break;
    }
  }
  const int32_t amount = p < 0 ? -p : p;
  for (int32_t i = 0; i < n; ++i) {
    // Stretches 0 .. 60/255 to 0 .. 1 for the cubic, and the result is shrunk back below. With p =
    // 25, 30/255 gives u = 0.5, r = 0.6041 and ends at 36.2/255. The clamp keeps the bent part
    // from passing 60/255.
    const double u = curve[i] * 4.25;
    const double y = p > 0 ? ((0.9631 * u - 1.8606) * u + 1.8977) * u
                           : ((1.8544 - 0.9551 * u) * u + 0.1006) * u;
    const double r = Clamp(u + (y - u) * amount / 25);
    curve[i] = r * 60 / 255;
  }
  return true;
}

bool HighlightBend(int32_t p, Curve& curve) {
  if (p == 0) return false;
  constexpr double kFoot = 192.0 / 255;
  int32_t n = kExtRows;
  for (int32_t i = 0; i < kExtRows - 1; ++i) {
    if (curve[i] > kFoot) {
      n = i;
      break;
    }
  }
  for (int32_t i = n; i < kExtRows; ++i) {
    // Stretches 192/255 .. 1 to 0 .. 1, the counterpart of the shadow section. With p = 25,
    // 223.5/255 gives u = 0.5, r = 0.7026 and ends at 236.3/255.
    const double u = (curve[i] - kFoot) * 255 / 63;
    double r;
    if (p > 0) {
      const double y = u <= 0.6349 ? ((0.9372 - 1.0175 * u) * u + 1.1909) * u
                                   : ((4.3528 * u - 11.956) * u + 11.02) * u - 2.4163;
      r = Clamp(u + (y - u) * p / 25);
    } else {
      const double y = u <= 0.6349 ? ((0.9806 * u - 0.8906) * u + 0.8059) * u
                                   : ((16.601 - 6.2314 * u) * u - 12.807) * u + 3.4372;
      r = Clamp(u + (y - u) * p / -25);
    }
    curve[i] = r * 63 / 255 + kFoot;
  }
  return true;
}

bool DarkLimit(int32_t p, Curve& curve) {
  if (p == 0) return false;
  for (double& x : curve) {
    // The target lifts 0 to 0.7232 and leaves 1 in place after clamping, so the low end moves
    // most: at p = -25 entry 0 becomes 0.3616 and row 0 then reads near row 92.
    const double y = ((0.3291 - 0.0824 * x) * x + 0.0303) * x + 0.7232;
    x = Clamp(x + (y - x) * p / -50);
  }
  return true;
}

bool WhiteCut(int32_t flag, Curve& curve) {
  if (flag != 1) return false;
  // The top entry falls to 0.9608, so row 255 reads at about row 245 and the densest rows drop out
  // of use.
  for (double& x : curve) x *= 0.9608;
  return true;
}

bool Gamma(int32_t gamma, int32_t tableGamma, Curve& curve) {
  // The "mnch" reader keeps the table gamma positive; a table without one has none.
  if (gamma == tableGamma || tableGamma <= 0) return false;
  // Only the ratio counts: a gamma twice the table's squares each entry, turning 0.5 into 0.25.
  const double power = static_cast<double>(gamma) / tableGamma;
  for (double& x : curve) {
    if (x > kTiny) x = Clamp(std::pow(x, power));
  }
  return true;
}

// Rows r of the table take the amounts interpolated at curve[r] x 255.
void Resample(const Curve& curve, ExtendedTables* t) {
  const int32_t rows = t->inkHeader.rowCount, n = t->inkHeader.channelCount;
  for (int32_t r = 0; r < rows; ++r) {
    const double f = curve[r] * 255;
    int32_t i = static_cast<int32_t>(f);
    int32_t j = i + 1;
    if (i > kExtRows - 1) i = kExtRows - 1;
    // At curve 1 both indices are 255; the i != j test below then copies the row instead of
    // dividing by 0.
    if (j > kExtRows - 1) j = kExtRows - 1;
    for (int32_t k = 0; k < n; ++k) {
      const double lo = t->inkTable[i * n + k], hi = t->inkTable[j * n + k];
      // Between two stored amounts: 0 .. 65535.
      t->inkTableSaved[r * n + k] =
          i != j ? static_cast<uint16_t>((f - i) * (hi - lo) / (j - i) + lo)
                 : t->inkTable[i * n + k];
    }
  }
  // Results were gathered in inkTableSaved because a row may read rows before or after it; writing
  // in place would interpolate from amounts already replaced.
  std::memcpy(t->inkTable, t->inkTableSaved, sizeof(uint16_t) * static_cast<size_t>(rows * n));
}

// Factor of one axis from an ink's record and the axis's range record: six points
// sorted by x, interpolated at t.
double AxisFactor(const ToningInk& ink, const ToningRange& range, double t) {
  double x[6] = {static_cast<double>(ink.coord[2]), static_cast<double>(ink.coord[0]),
                 static_cast<double>(ink.coord[3]), static_cast<double>(ink.coord[1]),
                 static_cast<double>(range.min),    static_cast<double>(range.max)};
  double y[6] = {static_cast<double>(ink.coeff[4]), static_cast<double>(ink.coeff[2]),
                 static_cast<double>(ink.coeff[5]), static_cast<double>(ink.coeff[3]),
                 static_cast<double>(ink.coeff[1]), static_cast<double>(ink.coeff[0])};
  // Bubble sort; equal x keep their order.
  for (int32_t pass = 0; pass < 5; ++pass) {
    for (int32_t i = 0; i < 5 - pass; ++i) {
      if (x[i] > x[i + 1]) {
        std::swap(x[i], x[i + 1]);
        std::swap(y[i], y[i + 1]);
      }
    }
  }
  // Counts the points after the first that lie below t, giving the left end of the segment. For x
  // = -75, -40, -10, 20, 50, 75 and t = 30, j is 3, and y values 6 and 12 at 20 and 50 interpolate
  // to 8.
  int32_t j = 0;
  for (int32_t i = 1; i < 6; ++i) {
    if (x[i] < t) ++j;
  }
  // t lies within the range record, whose maximum is a point: j + 1 stays a point.
  if (j > 4) j = 4;
  // Points may coincide, and the slope would then divide by 0.
  if (x[j + 1] == x[j]) return y[j];
  return y[j] + (y[j + 1] - y[j]) * (t - x[j]) / (x[j + 1] - x[j]);
}

double Limit75(double v) { return v < -75 ? -75 : (v > 75 ? 75 : v); }

// Multiplies the amounts of ink `code` in every row, truncating; a toned amount
// above 65535 is stored as 65535 rather than wrapping.
void ScaleInk(ExtendedTables* t, int32_t code, double factor) {
  const int32_t c = InkChannelOf(*t, code);
  if (c < 0) return;
  const int32_t n = t->inkHeader.channelCount;
  for (int32_t r = 0; r < t->inkHeader.rowCount; ++r) {
    const double v = t->inkTable[r * n + c] * factor;
    t->inkTable[r * n + c] = v > kMaxAmount ? kMaxAmount : static_cast<uint16_t>(v);
  }
}

int32_t Tone(const ToneAdjust& adjust, ExtendedTables* t) {
  constexpr double kR0 = 75;
  const Toning& toning = t->toning;
  const double s = std::sqrt(3.0) * adjust.toneX;
  const double toneY = adjust.toneY;
  // Inside the disc that creation enforces, these reduce to -(toneY + s) / 2, (s - toneY) / 2 and
  // toneY, three directions 120 degrees apart that sum to 0. toneX = 40, toneY = 0 gives -34.64,
  // 34.64 and 0.
  const double axis[3] = {Limit75(std::fabs(toneY + s - 2 * kR0) / 2 - kR0),
                          Limit75(std::fabs(s - toneY + 2 * kR0) / 2 - kR0),
                          Limit75(std::fabs(kR0 + toneY) - kR0)};
  for (int32_t k = 0; k < 3; ++k) {
    if (axis[k] < toning.range[k].min || axis[k] > toning.range[k].max) return HT_ERR_PARAM;
  }
  // Axis a follows ink 4's record, b ink 5's, c ink 3's (records are by ink code 0 .. 5).
  constexpr int32_t kAxisInk[3] = {4, 5, 3};
  double factor[3];
  for (int32_t k = 0; k < 3; ++k) {
    factor[k] = AxisFactor(toning.ink[kAxisInk[k]], toning.range[k], axis[k]);
  }
  if (toning.mode != 1 && toning.mode != 2) return HT_ERR_MODE;
  // Coefficients are changes from 1, in hundredths or thousandths: 12 means 1.12 in mode 1 and
  // 1.012 in mode 2.
  const double unit = toning.mode == 1 ? 0.01 : 0.001;
  for (double& f : factor) {
    f = f * unit + 1;
    // All three factors are checked before the first ScaleInk, so an error never leaves only some
    // inks toned.
    if (f < 0) return HT_ERR_MODE;
  }
  ScaleInk(t, 1, factor[0]);
  ScaleInk(t, 4, factor[0]);
  ScaleInk(t, 2, factor[1]);
  ScaleInk(t, 5, factor[1]);
  ScaleInk(t, 3, factor[2]);
  return HT_OK;
}

// 1 - e x parts / 7 / A, evaluated in that order; no amount gives 0.
double ReductionFactor(double excess, int32_t parts, int32_t amount) {
  if (amount <= 0) return 0;
  // The parts used by LimitInks are 3, 3 and 1 of 7, which share out the whole excess. An excess
  // of 700 with 3 parts and amount 1000 gives 0.7, taking off 300.
  const double f = 1 - excess * parts / 7 / amount;
  return f < 0 ? 0 : f;
}

void LimitInks(int64_t limit, ExtendedTables* t) {
  const int32_t rows = t->inkHeader.rowCount, n = t->inkHeader.channelCount;
  const size_t used = sizeof(uint16_t) * static_cast<size_t>(rows * n);
  if (rows <= 0 || n <= 0) return;
  const int32_t c1 = InkChannelOf(*t, 1), c2 = InkChannelOf(*t, 2), c3 = InkChannelOf(*t, 3);
  const int32_t c4 = InkChannelOf(*t, 4), c5 = InkChannelOf(*t, 5);
  // Both tables start equal, so a table already within the limit passes the comparison below at
  // once and unscaled channels never differ.
  std::memcpy(t->inkTableSaved, t->inkTable, used);
  for (;;) {
    int64_t max = -1;
    int32_t densest = 0;
    for (int32_t r = 0; r < rows; ++r) {
      int64_t sum = 0;  // at most 10 x 65535
      for (int32_t k = 0; k < n; ++k) sum += t->inkTable[r * n + k];
      if (sum > max) {
        max = sum;
        densest = r;
      }
    }
    if (max > limit) {
      const double e = static_cast<double>(max - limit);
      const uint16_t* row = t->inkTable + densest * n;
      // Inks 1 and 2 take the factors worked out from inks 4 and 5, so the pairs stay in
      // proportion.
      const double f1 = ReductionFactor(e, 3, c4 < 0 ? 0 : row[c4]);
      const double f2 = ReductionFactor(e, 3, c5 < 0 ? 0 : row[c5]);
      const double f3 = ReductionFactor(e, 1, c3 < 0 ? 0 : row[c3]);
      const struct {
        int32_t channel;
        double factor;
      } scaled[5] = {{c1, f1}, {c4, f1}, {c2, f2}, {c5, f2}, {c3, f3}};
      // Every row is scaled, not just the densest, which keeps the rows in step with each other;
      // another row may then be the densest, hence the loop.
      for (int32_t r = 0; r < rows; ++r) {
        for (const auto& s : scaled) {
          if (s.channel < 0) continue;
          t->inkTableSaved[r * n + s.channel] =
              static_cast<uint16_t>(t->inkTable[r * n + s.channel] * s.factor);
        }
      }
    }
    // Also ends the loop when scaling changes nothing, as when inks 1 to 5 are all 0 and the other
    // inks alone exceed the limit.
    if (std::memcmp(t->inkTableSaved, t->inkTable, used) == 0) break;
    std::memcpy(t->inkTable, t->inkTableSaved, used);
  }
}

}  // namespace

int32_t adjustTables(ExtendedTableSet* set) {
  if (set == nullptr) return HT_ERR_PARAM;
  ExtendedTables& t = set->tables;
  const ToneAdjust& a = set->adjust;
  // Slot 13 counts 255 as one full-scale ink: fullScale 4095 with a slot value of 300 gives 4817
  // after truncation.
  const double f = t.inkHeader.fullScale;
  const int64_t limit =
      static_cast<int64_t>(f * t.inkLimit[kExtTotalLimitSlot] * (1.0 / 255));

  Curve curve;
  for (int32_t i = 0; i < kExtRows; ++i) curve[i] = i * (1.0 / 255);
  bool changed = false;
  // Each bend works on the result of the one before, so the order matters. |= calls every
  // function; a short-circuiting || would skip the rest after the first change.
  changed |= MidBend(a.midBend, curve);
  changed |= ContrastBend(a.contrastBend, curve);
  changed |= ShadowBend(a.shadowBend, curve);
  changed |= HighlightBend(a.highlightBend, curve);
  changed |= DarkLimit(a.darkLimit, curve);
  changed |= WhiteCut(a.whiteCut, curve);
  changed |= Gamma(a.gamma, t.inkHeader.gamma, curve);
  if (changed) Resample(curve, &t);

  // A neutral tone skips toning, so a table with toning mode 0 is accepted here and fails only
  // when a tone is asked for.
  if (a.toneX != 0 || a.toneY != 0) {
    const int32_t status = Tone(a, &t);
    if (status != HT_OK) return status;
  }
  // Last, because resampling and toning can both raise a row's sum.
  LimitInks(limit, &t);
  return HT_OK;
}

}  // namespace dotgen
