// The ink model: what the printer's inks look like on each medium and how dots of
// several inks combine into one colour. The colour tables, the output profiles and
// the host's soft proof all take their colours from here.
//
// Colours are CIE 1931 XYZ under D50 (Y = 1 for a perfect white), given as CIELAB
// (D50) because that is how inks and papers are measured; LabToXyz converts exactly.
//
// Light is followed in three broad bands, the linear components of the ROMM primaries
// (red, green, blue; kBandToXyz turns band values into XYZ and a perfect white is 1
// in every band). An ink is a filter: in each band it passes the fraction t of the
// light, t = band value of the ink on a perfect white / 1. Its colour is fixed for
// the reference medium (kInks, a large dot at full coverage); on another medium the
// ink's optical density is scaled by the medium's `inkDensity` (ink soaks into plain
// paper and shows less), t_medium = t^inkDensity, and the paper's own colour
// multiplies every band.
//
// Dot sizes. A dot of size s carries the ink layer of a full dot thinned to
// kSizeThickness[s] (the drop volume over the large drop's), so by Beer's law it
// passes t^kSizeThickness[s].
//
// Combining rule. Within a pixel, the dots of different inks fall independently of
// one another (every ink has its own screen offset), so the area splits into the
// Demichel fractions of every overlap; overlapping ink layers multiply their
// transmittances. Summed over the Demichel fractions this is exactly the product,
// over the inks, of each ink's own mean transmittance. Light scattering in the paper
// (optical dot gain) is taken in by the Yule-Nielsen exponent n of the medium: each
// ink's mean is taken over t^(1/n) and raised to n:
//
//   R_band = paper_band * prod_inks (1 - sum_s f_s + sum_s f_s * t_s^(1/n))^n
//
// with f_s the area fraction the ink covers with dots of size s. Multiplying
// transmittances in linear light (rather than mixing colours) is what makes equal
// amounts of cyan, magenta and yellow able to print a neutral, and what keeps the
// proof's dark colours dark.
//
// The numbers are those of a photo printer with dye inks: inks as measured on a
// glossy photo paper, papers with their optical brighteners as seen under D50.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace dotgen::inkmodel {

struct Lab {
  double L, a, b;
};
struct Xyz {
  double X, Y, Z;
};
using Bands = std::array<double, 3>;  // red, green, blue

inline constexpr Xyz kD50{0.96422, 1.0, 0.82521};

// Band values (linear ROMM RGB) to XYZ, D50.
inline constexpr double kBandToXyz[3][3] = {{0.7976749, 0.1351917, 0.0313534},
                                            {0.2880402, 0.7118741, 0.0000857},
                                            {0.0000000, 0.0000000, 0.8252100}};

inline Xyz LabToXyz(const Lab& lab, const Xyz& white = kD50) {
  auto f = [](double t) {
    constexpr double d = 6.0 / 29.0;
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
  };
  const double fy = (lab.L + 16) / 116;
  return {white.X * f(fy + lab.a / 500), white.Y * f(fy), white.Z * f(fy - lab.b / 200)};
}

inline Lab XyzToLab(const Xyz& xyz, const Xyz& white = kD50) {
  auto f = [](double t) {
    constexpr double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
  };
  const double fx = f(xyz.X / white.X), fy = f(xyz.Y / white.Y), fz = f(xyz.Z / white.Z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

inline Xyz BandsToXyz(const Bands& r) {
  Xyz out{};
  double* o[3] = {&out.X, &out.Y, &out.Z};
  for (int i = 0; i < 3; ++i) {
    *o[i] = kBandToXyz[i][0] * r[0] + kBandToXyz[i][1] * r[1] + kBandToXyz[i][2] * r[2];
  }
  return out;
}

// The inverse of kBandToXyz (upper triangular but for one entry, solved directly).
inline Bands XyzToBands(const Xyz& xyz) {
  const double (&m)[3][3] = kBandToXyz;
  const double blue = xyz.Z / m[2][2];
  const double x = xyz.X - m[0][2] * blue, y = xyz.Y - m[1][2] * blue;
  const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  return {(x * m[1][1] - m[0][1] * y) / det, (m[0][0] * y - m[1][0] * x) / det, blue};
}

// Every ink the modules use: a large dot at full coverage on a perfect white,
// measured on the reference (glossy) medium.
struct InkColour {
  uint8_t code;
  const char* name;
  Lab lab;
};
inline constexpr InkColour kInks[] = {
    {0, "black", {6.0, 0.0, 0.0}},
    {1, "cyan", {44.0, -24.0, -60.0}},
    {2, "magenta", {63.0, 60.0, -10.0}},
    {3, "yellow", {89.0, -3.0, 80.0}},
    {4, "light cyan", {80.0, -20.0, -25.0}},
    {5, "light magenta", {77.0, 30.0, -8.0}},
    {7, "grey", {50.0, 0.0, 0.0}},         // the extended ink blocks' grey pair
    {11, "light grey", {74.0, 0.0, 0.0}},
    {14, "grey", {50.0, 0.0, 0.0}},
    {15, "light grey", {74.0, 0.0, 0.0}},
    {16, "optimizer", {100.0, 0.0, 0.0}},  // a clear coating
};

// Ink layer of each dot size (small, medium, large) relative to a large dot: the
// standard drops of 4, 9 and 15.5 pl (the fine drops, 3, 7 and 12 pl, differ by less
// than 0.02).
inline constexpr double kSizeThickness[3] = {0.26, 0.58, 1.0};

// A medium: its paper white (D50, brighteners included), how dense the inks print on
// it, and its Yule-Nielsen exponent (1: no optical dot gain).
struct Paper {
  const char* media;  // the media name of the ID table
  Lab white;
  double inkDensity;
  double yuleNielsen;
};
inline constexpr Paper kPapers[] = {
    {"PlainPaper", {93.0, 1.0, -4.0}, 0.62, 2.2},
    {"BrightWhite", {95.5, 2.0, -8.0}, 0.70, 2.0},
    {"MatteHeavy", {94.0, 0.5, -2.5}, 0.85, 1.8},
    {"PhotoGlossy", {95.0, 0.5, -3.5}, 1.00, 1.6},
    {"PhotoSemiGloss", {94.5, 0.5, -3.0}, 0.97, 1.6},
    {"FineArtCotton", {95.0, 0.0, 2.5}, 0.88, 1.8},
    {"ClearFilm", {96.0, 0.0, 0.0}, 0.92, 1.4},
};

// The paper of a media name; the glossy paper for a name the model does not know.
inline const Paper& PaperOf(std::string_view media) {
  for (const Paper& p : kPapers) {
    if (media == p.media) return p;
  }
  return kPapers[3];
}

// The colour of a medium's paper, and of one ink's dots on it, in bands.
inline Bands PaperBands(const Paper& paper) { return XyzToBands(LabToXyz(paper.white)); }

// Transmittance of a full-coverage layer of large dots of ink `code` on `paper`;
// an ink the model does not know passes everything.
inline Bands InkTransmittance(uint8_t code, const Paper& paper) {
  for (const InkColour& ink : kInks) {
    if (ink.code != (code & 0x7F)) continue;
    const Bands t = XyzToBands(LabToXyz(ink.lab));
    return {std::pow(t[0], paper.inkDensity), std::pow(t[1], paper.inkDensity),
            std::pow(t[2], paper.inkDensity)};
  }
  return {1.0, 1.0, 1.0};
}

// One ink on one medium, ready for the combining rule: per dot size and band the
// Yule-Nielsen term t_s^(1/n).
class InkLayer {
 public:
  InkLayer() = default;
  InkLayer(uint8_t code, const Paper& paper) : n_(paper.yuleNielsen) {
    const Bands t = InkTransmittance(code, paper);
    for (int s = 0; s < 3; ++s) {
      for (int b = 0; b < 3; ++b) root_[s][b] = std::pow(t[b], kSizeThickness[s] / n_);
    }
  }
  // Multiplies `light` (n-th roots so far, one per band) by this ink's mean term for
  // the area fractions of small, medium and large dots.
  void Apply(const double fractions[3], Bands* roots) const {
    const double bare = 1 - fractions[0] - fractions[1] - fractions[2];
    for (int b = 0; b < 3; ++b) {
      (*roots)[b] *= bare + fractions[0] * root_[0][b] + fractions[1] * root_[1][b] +
                     fractions[2] * root_[2][b];
    }
  }
  double n() const { return n_; }

 private:
  double n_ = 1;
  double root_[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
};

// The reflectance of the paper under the inks whose terms `roots` collected (start
// from {1, 1, 1}), as XYZ.
inline Xyz Reflected(const Paper& paper, const Bands& roots, double n) {
  const Bands white = PaperBands(paper);
  return BandsToXyz({white[0] * std::pow(roots[0], n), white[1] * std::pow(roots[1], n),
                     white[2] * std::pow(roots[2], n)});
}

}  // namespace dotgen::inkmodel
