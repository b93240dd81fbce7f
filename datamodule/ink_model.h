// The ink model: what the printer's inks look like on each medium and how dots of
// several inks combine into one colour. The colour tables, the output profiles and
// the host's soft proof all take their colours from here.
//
// Colours are CIE 1931 XYZ under D50 (Y = 1 for a perfect white), given as CIELAB
// (D50) because that is how inks and papers are measured; LabToXyz converts exactly.
//
// Light is followed spectrally, in 16 bands 20 nm wide from 400 to 700 nm. Each
// band's value is the fraction of the light it reflects; the CIE 1931 2-degree
// observer under D50 turns a spectrum into XYZ (BandsToXyz), scaled so that a
// perfect white gives exactly the D50 white.
//
// An ink is a dye: its optical density over the wavelengths is a sum of Gaussian
// absorption bands (kInks; a layer of large dots at full coverage on the reference,
// glossy, medium), and a layer passes t = 10^-density in each band. Light inks are
// their dark ink's dye at a lower concentration. On another medium the density is
// scaled by the medium's `inkDensity` (ink soaks into plain paper and shows less),
// and the paper's own reflectance (three smooth terms, solved to give the paper's
// measured white) multiplies every band. Following the light band by band, rather
// than in three broad primaries, is what lets two inks whose absorptions do not
// overlap (cyan and yellow) print a clean secondary (green).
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
// ink's mean is taken over t^(1/n) and raised to n, band by band:
//
//   R_band = paper_band * prod_inks (1 - sum_s f_s + sum_s f_s * t_s^(1/n))^n
//
// with f_s the area fraction the ink covers with dots of size s. Multiplying
// transmittances in linear light (rather than mixing colours) is what makes equal
// amounts of cyan, magenta and yellow able to print a neutral, and what keeps the
// proof's dark colours dark.
//
// The numbers are those of a photo printer with dye inks: full-coverage colours on
// the glossy paper, relative to its white, of about cyan L* 61 a* -55 b* -47,
// magenta 50 72 -12, yellow 94 -2 96, and secondaries green 52 -85 30, red 49 65 60,
// blue 16 27 -57 (the ink-model test holds them to these); papers with their
// optical brighteners as seen under D50.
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
inline constexpr Xyz kD50{0.96422, 1.0, 0.82521};

inline constexpr int kBandCount = 16;
inline constexpr double kFirstBandNm = 400, kBandStepNm = 20;
using Bands = std::array<double, kBandCount>;

// A spectrum that reflects everything (the start of the combining rule).
inline Bands AllLight() {
  Bands b;
  b.fill(1.0);
  return b;
}

// CIE 1931 2-degree colour matching functions (x, y, z) and the relative spectral
// power of D50 at the band centres.
inline constexpr double kObserver[kBandCount][3] = {
    {0.01431, 0.000396, 0.06785}, {0.13438, 0.004, 0.6456},   {0.34828, 0.023, 1.74706},
    {0.2908, 0.06, 1.6692},       {0.09564, 0.13902, 0.81295}, {0.0049, 0.323, 0.272},
    {0.06327, 0.71, 0.07825},     {0.2904, 0.954, 0.0203},    {0.5945, 0.995, 0.0039},
    {0.9163, 0.87, 0.00165},      {1.0622, 0.631, 0.0008},    {0.85445, 0.381, 0.00019},
    {0.4479, 0.175, 0.00002},     {0.1649, 0.061, 0.0},       {0.04677, 0.017, 0.0},
    {0.011359, 0.004102, 0.0}};
inline constexpr double kD50Power[kBandCount] = {49.31, 60.03, 74.82,  90.61,  95.11, 95.72,
                                                 97.13, 100.75, 100.0, 98.92, 97.69, 99.04,
                                                 98.86, 98.19, 99.13, 91.60};

inline double BandNm(int band) { return kFirstBandNm + kBandStepNm * band; }

// Per band, its share of X, Y and Z: observer times illuminant, each row scaled so
// that a perfect white sums to the D50 white.
struct ObserverWeights {
  double w[3][kBandCount];
  ObserverWeights() {
    const double white[3] = {kD50.X, kD50.Y, kD50.Z};
    for (int k = 0; k < 3; ++k) {
      double sum = 0;
      for (int i = 0; i < kBandCount; ++i) sum += w[k][i] = kD50Power[i] * kObserver[i][k];
      for (int i = 0; i < kBandCount; ++i) w[k][i] *= white[k] / sum;
    }
  }
};
inline const ObserverWeights& Weights() {
  static const ObserverWeights weights;
  return weights;
}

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
  const ObserverWeights& o = Weights();
  double out[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < kBandCount; ++i) out[k] += o.w[k][i] * r[static_cast<size_t>(i)];
  }
  return {out[0], out[1], out[2]};
}

// An absorption band of a dye: a Gaussian in optical density.
struct Absorption {
  double peakNm, widthNm, density;
};

// Every ink the modules use: its dye's absorption bands at the strength of a layer
// of large dots at full coverage on the reference (glossy) medium, and the dye's
// concentration in this ink (light inks carry their dark ink's dye diluted).
struct InkColour {
  uint8_t code;
  const char* name;
  Absorption dye[3];
  double concentration;
};
inline constexpr Absorption kCyanDye[3] = {{600, 40, 1.0}, {655, 45, 1.5}, {430, 30, 0.2}};
inline constexpr Absorption kMagentaDye[3] = {{535, 42, 1.5}, {440, 30, 0.4}, {0, 1, 0}};
inline constexpr Absorption kYellowDye[3] = {{440, 40, 1.25}, {400, 30, 0.5}, {0, 1, 0}};
// A neutral pigment absorbs evenly: a band as wide as the whole spectrum.
inline constexpr Absorption kNeutral[3] = {{550, 1e9, 1.0}, {0, 1, 0}, {0, 1, 0}};
inline constexpr InkColour kInks[] = {
    {0, "black", {kNeutral[0], kNeutral[1], kNeutral[2]}, 2.2},
    {1, "cyan", {kCyanDye[0], kCyanDye[1], kCyanDye[2]}, 1.0},
    {2, "magenta", {kMagentaDye[0], kMagentaDye[1], kMagentaDye[2]}, 1.0},
    {3, "yellow", {kYellowDye[0], kYellowDye[1], kYellowDye[2]}, 1.0},
    {4, "light cyan", {kCyanDye[0], kCyanDye[1], kCyanDye[2]}, 0.28},
    {5, "light magenta", {kMagentaDye[0], kMagentaDye[1], kMagentaDye[2]}, 0.28},
    // The extended ink blocks' grey pair, and the classic blocks' grey pair.
    {7, "grey", {kNeutral[0], kNeutral[1], kNeutral[2]}, 0.735},
    {11, "light grey", {kNeutral[0], kNeutral[1], kNeutral[2]}, 0.33},
    {14, "grey", {kNeutral[0], kNeutral[1], kNeutral[2]}, 0.735},
    {15, "light grey", {kNeutral[0], kNeutral[1], kNeutral[2]}, 0.33},
    {16, "optimizer", {kNeutral[0], kNeutral[1], kNeutral[2]}, 0.0},  // a clear coating
};

// Optical density of a full layer of `ink` at wavelength `nm`.
inline double Density(const InkColour& ink, double nm) {
  double d = 0;
  for (const Absorption& a : ink.dye) {
    const double x = (nm - a.peakNm) / a.widthNm;
    d += a.density * std::exp(-0.5 * x * x);
  }
  return d * ink.concentration;
}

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

// The reflectance of a paper: a level, a tilt across the spectrum and the blue
// emission of the brighteners (a band at 440 nm), mixed to give its white exactly.
inline Bands PaperBands(const Paper& paper) {
  auto term = [](int j, int band) {
    const double nm = BandNm(band);
    if (j == 0) return 1.0;
    if (j == 1) return (nm - 550) / 150;
    const double x = (nm - 440) / 20;
    return std::exp(-0.5 * x * x);
  };
  // XYZ of each term, then the mix that gives the white (Cramer's rule).
  double m[3][3];
  for (int j = 0; j < 3; ++j) {
    Bands b;
    for (int i = 0; i < kBandCount; ++i) b[static_cast<size_t>(i)] = term(j, i);
    const Xyz x = BandsToXyz(b);
    m[0][j] = x.X;
    m[1][j] = x.Y;
    m[2][j] = x.Z;
  }
  const Xyz w = LabToXyz(paper.white);
  const double rhs[3] = {w.X, w.Y, w.Z};
  auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  double mix[3];
  for (int j = 0; j < 3; ++j) {
    double t[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) t[r][c] = c == j ? rhs[r] : m[r][c];
    }
    mix[j] = det(t) / d;
  }
  Bands out;
  for (int i = 0; i < kBandCount; ++i) {
    out[static_cast<size_t>(i)] = mix[0] * term(0, i) + mix[1] * term(1, i) + mix[2] * term(2, i);
  }
  return out;
}

// Transmittance of a full-coverage layer of large dots of ink `code` on `paper`;
// an ink the model does not know passes everything.
inline Bands InkTransmittance(uint8_t code, const Paper& paper) {
  Bands t = AllLight();
  for (const InkColour& ink : kInks) {
    if (ink.code != (code & 0x7F)) continue;
    for (int i = 0; i < kBandCount; ++i) {
      t[static_cast<size_t>(i)] = std::pow(10.0, -Density(ink, BandNm(i)) * paper.inkDensity);
    }
    break;
  }
  return t;
}

// One ink on one medium, ready for the combining rule: per dot size and band the
// Yule-Nielsen term t_s^(1/n).
class InkLayer {
 public:
  InkLayer(uint8_t code, const Paper& paper) : n_(paper.yuleNielsen) {
    const Bands t = InkTransmittance(code, paper);
    for (size_t s = 0; s < 3; ++s) {
      for (size_t b = 0; b < kBandCount; ++b) root_[s][b] = std::pow(t[b], kSizeThickness[s] / n_);
    }
  }
  // Multiplies `roots` (the n-th roots so far, one per band) by this ink's mean term
  // for the area fractions of small, medium and large dots.
  void Apply(const double fractions[3], Bands* roots) const {
    const double bare = 1 - fractions[0] - fractions[1] - fractions[2];
    for (size_t b = 0; b < kBandCount; ++b) {
      (*roots)[b] *= bare + fractions[0] * root_[0][b] + fractions[1] * root_[1][b] +
                     fractions[2] * root_[2][b];
    }
  }
  double n() const { return n_; }

 private:
  double n_ = 1;
  Bands root_[3];
};

// The reflectance of a paper (PaperBands) under the inks whose terms `roots`
// collected (start from AllLight()), as XYZ.
inline Xyz Reflected(const Bands& paperBands, const Bands& roots, double n) {
  Bands r;
  for (size_t b = 0; b < kBandCount; ++b) r[b] = paperBands[b] * std::pow(roots[b], n);
  return BandsToXyz(r);
}

}  // namespace dotgen::inkmodel
