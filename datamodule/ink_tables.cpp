// Ink blocks of the extended module: per-ink limits, the ink amount table that
// turns one gray input level into amounts of 8 or 10 inks, and the toning data.
//
// The ink amount table, row r for input level r (255 = white), amounts in 1/65280
// of a full dot. With darkness d = 1 - r / 255 and rise(d, a, b) the smooth step
// from 0 at a to 1 at b (3t^2 - 2t^3):
//   black (0)       rise(d, 0.45, 1): none in the light half, a full dot at level 0;
//   light grey (11) 0.50 rise(d, 0, 0.35) (1 - 0.6 rise(d, 0.35, 1)): carries the
//                   highlights and keeps 0.20 under the black;
//   grey (7)        0.60 rise(d, 0.2, 0.7) (1 - 0.5 rise(d, 0.7, 1)): the midtones,
//                   0.30 at level 0;
//   composite       cyan, magenta, yellow, light cyan, light magenta in the shadows,
//                   rise(d, 0.55, 1) times x for cyan, magenta and yellow at gains
//                   against cyan, and half of cyan and magenta for the light inks; x
//                   is chosen so the composite takes 85 % of the room between the
//                   greys and black and the medium's total ink limit. The gains are
//                   solved under the ink model (ink_model.h) through the row's dot
//                   table, so that the row at darkness 0.8, where the composite is
//                   about half in, prints neutral (a* = b* = 0 relative to the paper);
//                   the greys and black are neutral by themselves.
//   inks 14 and 15  0 (the ten-ink table carries them only as columns).
// Level 255 is therefore all 0, level 0 holds black at 65280, and the densest row
// stays within 65280 x inkd[20] / 255 (the generator checks it and that the row
// carries yellow and both light inks, which the ink limit would lower first).
//
// "inkd" lists every channel's code at 255 and code 20, the total limit, at
// total ink % x 255 / 100. "ctcn" (form 4, mode 1) gives every toning ink a factor
// of 1 at the neutral point and 0.8 to 1.2 at the rim: coordinates -50, 0, 25, 50
// with coefficients in percent along the line 20 t / 75.
#include "ink_tables.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "printed_colour.h"
#include "require.h"

namespace dotgen::datamodule {
namespace {

constexpr uint8_t kTotalLimitCode = 20;

double Rise(double d, double a, double b) {
  if (d <= a) return 0;
  if (d >= b) return 1;
  const double t = (d - a) / (b - a);
  return t * t * (3 - 2 * t);
}

// Magenta and yellow of the composite against cyan.
struct CompositeGains {
  double magenta, yellow;
};

// Amounts (0..1 of a full dot) of the ten channels of kInkTableCodes at darkness d.
void InkAmounts(const Media& media, const CompositeGains& gains, double d, double out[10]) {
  constexpr double kBlackAtFull = 1.0, kGreyAtFull = 0.30, kLightGreyAtFull = 0.20;
  const double limit = media.totalInkPercent / 100.0;
  const double composite = 0.85 * (limit - kBlackAtFull - kGreyAtFull - kLightGreyAtFull);
  Require(composite > 0, "no room for the composite under the ink limit");
  const double parts = 1.5 + gains.magenta * 1.5 + gains.yellow;
  const double x = Rise(d, 0.55, 1.0) * composite / parts;
  const double cyan = x, magenta = gains.magenta * x;
  out[0] = cyan;
  out[1] = cyan / 2;
  out[2] = magenta;
  out[3] = magenta / 2;
  out[4] = gains.yellow * x;
  out[5] = kBlackAtFull * Rise(d, 0.45, 1.0);
  out[6] = 0.60 * Rise(d, 0.2, 0.7) * (1 - 0.5 * Rise(d, 0.7, 1.0));
  out[7] = 0.50 * Rise(d, 0.0, 0.35) * (1 - 0.6 * Rise(d, 0.35, 1.0));
  out[8] = 0;
  out[9] = 0;
}

// The gains for which the row prints neutral at darkness kBalanceDarkness: Newton
// steps on (a*, b*) from the medium's grey-balance gains.
constexpr double kBalanceDarkness = 0.8;
CompositeGains BalanceComposite(const PrintMode& mode, int32_t channels) {
  const Media& media = Medias()[static_cast<size_t>(mode.media)];
  const PrintedColour colour(mode,
                             std::span<const uint8_t>(kInkTableCodes, static_cast<size_t>(channels)));
  auto tint = [&](const CompositeGains& g, double out[2]) {
    double inks[10];
    InkAmounts(media, g, kBalanceDarkness, inks);
    const inkmodel::Lab lab = colour.Relative(inks);
    out[0] = lab.a;
    out[1] = lab.b;
  };
  CompositeGains g{media.magentaGain / media.cyanGain, media.yellowGain / media.cyanGain};
  for (int iteration = 0; iteration < 30; ++iteration) {
    double r[2];
    tint(g, r);
    if (std::hypot(r[0], r[1]) < 1e-6) break;
    constexpr double h = 1e-5;
    double dm[2], dy[2];
    tint({g.magenta + h, g.yellow}, dm);
    tint({g.magenta, g.yellow + h}, dy);
    const double j[2][2] = {{(dm[0] - r[0]) / h, (dy[0] - r[0]) / h},
                            {(dm[1] - r[1]) / h, (dy[1] - r[1]) / h}};
    const double det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
    Require(std::fabs(det) > 1e-12, "composite balance: no solution");
    g.magenta -= (j[1][1] * r[0] - j[0][1] * r[1]) / det;
    g.yellow -= (j[0][0] * r[1] - j[1][0] * r[0]) / det;
    Require(g.magenta > 0 && g.yellow > 0, "composite balance: a gain fell to 0");
  }
  double r[2];
  tint(g, r);
  Require(std::hypot(r[0], r[1]) < 1e-3, "composite balance: the row does not print neutral");
  return g;
}

uint16_t Amount(double v) {
  return static_cast<uint16_t>(std::clamp(std::lround(v * kInkTableFull), 0L, long{kInkTableFull}));
}

void PutTag(ByteWriter* w, const char* tag) { w->Text(std::string_view(tag, 4)); }

}  // namespace

std::vector<uint16_t> InkAmountTable(const PrintMode& mode, int32_t channels) {
  const Media& media = Medias()[static_cast<size_t>(mode.media)];
  const CompositeGains gains = BalanceComposite(mode, channels);
  std::vector<uint16_t> table;
  for (int32_t r = 0; r < kInkTableRows; ++r) {
    double inks[10];
    InkAmounts(media, gains, 1 - r / 255.0, inks);
    for (int32_t c = 0; c < channels; ++c) table.push_back(Amount(inks[c]));
  }
  const int64_t limit = int64_t{kInkTableFull} * (media.totalInkPercent * 255 / 100) / 255;
  int64_t densest = -1;
  int32_t densestRow = 0;
  for (int32_t r = 0; r < kInkTableRows; ++r) {
    int64_t sum = 0;
    for (int32_t c = 0; c < channels; ++c) sum += table[static_cast<size_t>(r * channels + c)];
    if (sum > densest) {
      densest = sum;
      densestRow = r;
    }
  }
  Require(densest <= limit, "the densest row exceeds the total ink limit");
  for (int32_t c : {1, 3, 4}) {  // light cyan, light magenta, yellow
    Require(table[static_cast<size_t>(densestRow * channels + c)] > 0,
            "the densest row lacks an ink the ink limit lowers");
  }
  for (int32_t c = 0; c < channels; ++c)
    Require(table[static_cast<size_t>(255 * channels + c)] == 0, "white must carry no ink");
  Require(table[5] == kInkTableFull, "level 0 must hold a full black dot");
  return table;
}

Bytes InkBlock(const PrintMode& mode, int32_t channels) {
  const Media& media = Medias()[static_cast<size_t>(mode.media)];
  Require(channels == 8 || channels == 10, "an ink block has 8 or 10 channels");
  const size_t n = static_cast<size_t>(channels);
  ByteWriter w;
  w.Text("RK");
  w.Zeros(12);
  w.Text("355100");
  w.U32(3);
  const size_t directory = w.size();
  w.Zeros(3 * 8);
  auto startChunk = [&w, directory](size_t index, const char* tag) {
    w.PadTo((w.size() + 3) / 4 * 4);
    PutTag(&w, tag);
    w.bytes()[directory + 8 * index] = static_cast<uint8_t>(tag[0]);
    w.bytes()[directory + 8 * index + 1] = static_cast<uint8_t>(tag[1]);
    w.bytes()[directory + 8 * index + 2] = static_cast<uint8_t>(tag[2]);
    w.bytes()[directory + 8 * index + 3] = static_cast<uint8_t>(tag[3]);
    w.PutU32(directory + 8 * index + 4, static_cast<uint32_t>(w.size() - 4));
  };

  // "inkd": every channel's code at 255, the total limit under code 20.
  startChunk(0, "inkd");
  w.U8(0);
  w.U8(static_cast<uint32_t>(n + 1));
  for (size_t c = 0; c < n; ++c) w.U8(kInkTableCodes[c]);
  w.U8(kTotalLimitCode);
  for (size_t c = 0; c < n; ++c) w.U16(255);
  w.U16(static_cast<uint32_t>(media.totalInkPercent * 255 / 100));

  // "mnch": header, codes, the 256 levels, the amounts.
  startChunk(1, "mnch");
  w.U8(0);  // first header byte
  w.U8(static_cast<uint32_t>(n));
  w.U8(1);  // mnchCount
  w.U16(kInkTableRows);
  w.U16(kInkTableGamma);
  w.U8(0);  // second header byte
  w.U8(3);  // full scale 65280
  w.Zeros(2);
  for (size_t c = 0; c < n; ++c) w.U8(kInkTableCodes[c]);
  for (int32_t r = 0; r < kInkTableRows; ++r) w.U8(static_cast<uint32_t>(r));
  for (uint16_t v : InkAmountTable(mode, channels)) w.U16(v);

  // "ctcn": form 4, mode 1, the three range records, then per channel the
  // coordinates q0..q3 and coefficients k0..k5 (k2 = 0 in mode 1).
  startChunk(2, "ctcn");
  w.U8(static_cast<uint32_t>(n));
  w.U8(1);  // count
  w.U8(4);  // form
  w.U8(1);  // toning mode: factor = coefficient / 100 + 1
  for (size_t c = 0; c < n; ++c) w.U8(kInkTableCodes[c]);
  for (int i = 0; i < 3; ++i) {
    w.U16(75);
    w.U16(static_cast<uint32_t>(-75));
  }
  constexpr int32_t kCoords[4] = {0, 25, -50, 50};          // q0 neutral, q1, q2, q3
  constexpr int32_t kCoeffs[6] = {20, -20, 0, 7, -13, 13};  // at 75, -75, q0, q1, q2, q3
  for (size_t c = 0; c < n; ++c) {
    for (int32_t q : kCoords) w.U16(static_cast<uint32_t>(q));
  }
  for (size_t c = 0; c < n; ++c) {
    for (int32_t k : kCoeffs) w.U16(static_cast<uint32_t>(k));
  }
  return w.Take();
}

}  // namespace dotgen::datamodule
