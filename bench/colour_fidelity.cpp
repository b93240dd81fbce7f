// colour_fidelity: how closely the soft proof of a halftoned picture matches the
// picture. Halftones a set of pictures (the sample chart and natural-looking scenes
// this program paints itself) through the dotgen host at 720 x 720 and 1440 x 720,
// two bits, and compares each picture with its proof in CIELAB (D50):
//
// - both are averaged in linear light (XYZ) over blocks of 1 mm on paper (what the
//   eye resolves at reading distance; a single halftone cell is not a colour);
// - mean and 95th percentile CIEDE2000 over the blocks, and over the blocks whose
//   colour the output profile reaches (in:mn, in:p95);
// - chroma ratio: summed C* of the proof over that of the picture, over the blocks
//   whose colour the output profile reaches (Lab -> B2A -> A2B -> Lab within
//   CIEDE2000 2.0) and that have some colour (C* at least 10), and the share of the
//   coloured blocks that are reached (inside);
// - for the chart, the grey ramp (its top band) in 24 steps: the largest |a*| and
//   |b*| of the proof and whether L* falls strictly as ink rises.
//
// Three settings: the defaults (perceptual intent, the proof shows the paper white),
// the default intent on a media-relative proof, and the colorimetric one (relative
// intent, media-relative proof). A proof on the paper white differs from the picture
// by the paper's own tint and lightness everywhere (about CIEDE2000 3 on the glossy
// paper, whose white is L* 95, b* -3.5), which no colour management can remove: the
// eye adapts to the paper, so the media-relative proofs are the ones to judge the
// chain by.
//
//   colour_fidelity [--media N (103)] [--work DIR (/tmp/dotgen-colour-fidelity)]
//                   [--inches W,H (5,3.5)] [--quick]
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "halftone_job.h"
#include "module_loader.h"
#include "output_profiles.h"
#include "png_io.h"
#include "settings.h"

using namespace dotgen::host;

namespace {

constexpr double kBlockInches = 1.0 / 25.4;  // 1 mm

// ---- Pictures -------------------------------------------------------------------

double Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFFFF) / double(0xFFFFFF);
}

// Smooth value noise in 0..1 at scale `cell` (in the picture's unit square).
double Noise(double u, double v, double cell, int seed) {
  const double x = u / cell, y = v / cell;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  auto s = [](double t) { return t * t * (3 - 2 * t); };
  const double a = Hash(x0, y0, seed), b = Hash(x0 + 1, y0, seed);
  const double c = Hash(x0, y0 + 1, seed), d = Hash(x0 + 1, y0 + 1, seed);
  return a + (b - a) * s(fx) + (c - a) * s(fy) + (a - b - c + d) * s(fx) * s(fy);
}

double Fractal(double u, double v, int seed) {
  return 0.5 * Noise(u, v, 0.2, seed) + 0.3 * Noise(u, v, 0.07, seed + 1) +
         0.2 * Noise(u, v, 0.02, seed + 2);
}

struct Colour {
  double r, g, b;  // sRGB-encoded, 0..255
};

Colour Mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(Colour c, double k) { return {c.r * k, c.g * k, c.b * k}; }

// Scenes in the unit square (u across, v down, aspect `aspect` = width / height).
using Scene = std::function<Colour(double u, double v, double aspect)>;

Colour Landscape(double u, double v, double) {
  const double horizon = 0.45 + 0.05 * std::sin(u * 5.0);
  if (v < horizon) {
    Colour sky = Mix({60, 120, 200}, {205, 218, 232}, v / horizon);
    const double sun = std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.15) * (v - 0.15)) / 0.004);
    sky = Mix(sky, {255, 245, 210}, sun);
    const double cloud = std::clamp((Fractal(u * 1.5, v * 3, 7) - 0.55) * 4, 0.0, 0.8);
    return Mix(sky, {240, 240, 245}, cloud);
  }
  const double hills = horizon + 0.08 + 0.06 * std::sin(u * 9.0 + 1.0);
  if (v < hills) return Mix({110, 135, 150}, {90, 120, 100}, (v - horizon) / (hills - horizon));
  const double grass = Fractal(u, v, 3);
  Colour meadow = Mix({70, 120, 40}, {150, 170, 70}, grass);
  const double path = std::abs(u - 0.5 - (v - hills) * 0.6);
  if (path < 0.04 + (v - hills) * 0.15) meadow = Mix({160, 130, 95}, {120, 95, 70}, grass);
  return Scale(meadow, 0.75 + 0.35 * (v - hills));
}

Colour Portrait(double u, double v, double aspect) {
  const double x = (u - 0.5) * aspect, y = v - 0.5;
  Colour c = Mix({40, 70, 75}, {110, 130, 125}, 1 - v + 0.2 * Fractal(u, v, 11));
  const double face = (x * x) / (0.16 * 0.16) + (y + 0.05) * (y + 0.05) / (0.24 * 0.24);
  const double hair = (x * x) / (0.2 * 0.2) + (y + 0.12) * (y + 0.12) / (0.27 * 0.27);
  if (hair < 1 && (y < -0.1 || std::abs(x) > 0.13)) c = Mix({70, 45, 30}, {120, 80, 50}, Fractal(u, v * 4, 5));
  if (face < 1) {
    const double light = std::clamp(0.55 + 0.5 * std::sqrt(1 - face) - 0.6 * x, 0.3, 1.1);
    c = Scale(Mix({225, 180, 150}, {200, 140, 120}, 0.5 * Fractal(u, v, 13)), light);
    const double cheek = std::exp(-((std::abs(x) - 0.08) * (std::abs(x) - 0.08) + (y - 0.02) * (y - 0.02)) / 0.002);
    c = Mix(c, {215, 120, 110}, 0.4 * cheek);
  }
  if (y > 0.25) c = Scale(Mix({150, 35, 40}, {110, 25, 35}, Fractal(u, v, 17)), 1.0 - 0.5 * std::abs(x));
  return c;
}

Colour Fruit(double u, double v, double aspect) {
  const double x = u * aspect, y = v;
  const double grain = Fractal(u * 0.3, v * 6, 19);
  Colour c = Mix({160, 110, 65}, {110, 70, 40}, grain);  // the table
  if (v < 0.35) c = Mix({225, 220, 205}, {180, 175, 165}, v / 0.35);  // the wall
  struct Ball {
    double x, y, r;
    Colour colour;
  } const balls[] = {{0.3, 0.55, 0.16, {185, 30, 35}},  {0.62, 0.6, 0.15, {240, 140, 25}},
                     {0.9, 0.52, 0.13, {235, 215, 60}}, {1.15, 0.62, 0.12, {95, 160, 45}},
                     {1.32, 0.5, 0.1, {90, 40, 95}}};
  for (const Ball& b : balls) {
    const double dx = (x - b.x * aspect / 1.5) / b.r, dy = (y - b.y) / b.r;
    const double d2 = dx * dx + dy * dy;
    if (d2 >= 1) continue;
    const double nz = std::sqrt(1 - d2);
    const double lambert = std::clamp(0.25 + 0.8 * (-0.4 * dx - 0.5 * dy + 0.75 * nz), 0.15, 1.1);
    const double highlight = std::pow(std::clamp(-0.3 * dx - 0.4 * dy + 0.87 * nz, 0.0, 1.0), 40);
    c = Mix(Scale(b.colour, lambert), {250, 250, 245}, 0.8 * highlight);
  }
  return c;
}

// Hue from smooth noise, moderate chroma and varied lightness: a field of flowers
// seen out of focus.
Colour ColourField(double u, double v, double) {
  const double hue = 6 * Fractal(u, v, 23), light = 0.45 + 0.5 * Fractal(u, v, 29);
  const double sat = 0.25 + 0.45 * Noise(u, v, 0.15, 31);
  const int sector = static_cast<int>(hue) % 6;
  const double f = hue - std::floor(hue);
  const double p = light * (1 - sat), q = light * (1 - sat * f), t = light * (1 - sat * (1 - f));
  const double rgb[6][3] = {{light, t, p}, {q, light, p}, {p, light, t},
                            {p, q, light}, {t, p, light}, {light, p, q}};
  return {255 * rgb[sector][0], 255 * rgb[sector][1], 255 * rgb[sector][2]};
}

bool Paint(const Scene& scene, uint32_t width, uint32_t height, const std::string& path) {
  PngRowWriter writer;
  std::string error;
  if (!writer.Open(path, width, height, &error)) return false;
  std::vector<uint8_t> row(size_t{width} * 3);
  const double aspect = double(width) / height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const Colour c = scene((x + 0.5) / width, (y + 0.5) / height, aspect);
      row[3 * x] = static_cast<uint8_t>(std::clamp(c.r, 0.0, 255.0) + 0.5);
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(c.g, 0.0, 255.0) + 0.5);
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(c.b, 0.0, 255.0) + 0.5);
    }
    if (!writer.WriteRow(row.data(), &error)) return false;
  }
  return writer.Finish(&error);
}

// ---- Measuring ------------------------------------------------------------------

// An sRGB picture averaged in XYZ over blocks of `blockPixelsX` x `blockPixelsY` of
// its pixels (fractional sizes: pixel x falls into block floor(x / blockPixelsX)).
struct Blocks {
  uint32_t across = 0, down = 0;
  std::vector<cmsCIEXYZ> sum;
  std::vector<double> count;
};

bool Average(const std::string& path, double pixelsPerBlockX, double pixelsPerBlockY,
             uint32_t across, uint32_t down, Blocks* out, std::string* error) {
  PngRowReader reader;
  if (!reader.Open(path, error)) return false;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), xyz = cmsCreateXYZProfile();
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, xyz, TYPE_XYZ_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsCloseProfile(srgb);
  cmsCloseProfile(xyz);
  out->across = across;
  out->down = down;
  out->sum.assign(size_t{across} * down, cmsCIEXYZ{0, 0, 0});
  out->count.assign(size_t{across} * down, 0);
  std::vector<uint8_t> rgb(size_t{reader.width()} * 3);
  std::vector<cmsCIEXYZ> row(reader.width());
  for (uint32_t y = 0; y < reader.height(); ++y) {
    if (!reader.ReadRow(rgb.data(), error)) return false;
    const uint32_t by = static_cast<uint32_t>(y / pixelsPerBlockY);
    if (by >= down) continue;
    cmsDoTransform(t, rgb.data(), row.data(), reader.width());
    for (uint32_t x = 0; x < reader.width(); ++x) {
      const uint32_t bx = static_cast<uint32_t>(x / pixelsPerBlockX);
      if (bx >= across) continue;
      cmsCIEXYZ& s = out->sum[size_t{by} * across + bx];
      s.X += row[x].X, s.Y += row[x].Y, s.Z += row[x].Z;
      out->count[size_t{by} * across + bx] += 1;
    }
  }
  cmsDeleteTransform(t);
  return true;
}

cmsCIELab LabOfBlock(const Blocks& b, size_t i) {
  const double n = b.count[i] > 0 ? b.count[i] : 1;
  const cmsCIEXYZ mean{b.sum[i].X / n, b.sum[i].Y / n, b.sum[i].Z / n};
  cmsCIELab lab;
  cmsXYZ2Lab(cmsD50_XYZ(), &lab, &mean);
  return lab;
}

struct Figures {
  double mean = 0, p95 = 0, chromaRatio = 0, gamutShare = 0;
  double insideMean = 0, insideP95 = 0;  // over the blocks the profile reaches
  double greyA = -1, greyB = -1;  // the chart only
  bool greyFalls = false;
};

// Whether the output profile reaches each Lab (relative round trip within 2.0).
class GamutCheck {
 public:
  explicit GamutCheck(std::span<const uint8_t> profile) {
    cmsHPROFILE out = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    toDevice_ = cmsCreateTransform(lab, TYPE_Lab_DBL, out, TYPE_CMYK_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    toLab_ = cmsCreateTransform(out, TYPE_CMYK_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(out);
    cmsCloseProfile(lab);
  }
  ~GamutCheck() {
    cmsDeleteTransform(toDevice_);
    cmsDeleteTransform(toLab_);
  }
  bool Inside(const cmsCIELab& lab) const {
    uint16_t device[4];
    cmsCIELab back;
    cmsDoTransform(toDevice_, &lab, device, 1);
    cmsDoTransform(toLab_, device, &back, 1);
    return cmsCIE2000DeltaE(&lab, &back, 1, 1, 1) <= 2.0;
  }

 private:
  cmsHTRANSFORM toDevice_, toLab_;
};

Figures Compare(const Blocks& source, const Blocks& proof, const GamutCheck& gamut) {
  std::vector<double> de, insideDe;
  double chromaSource = 0, chromaProof = 0;
  size_t coloured = 0, inside = 0;
  for (size_t i = 0; i < source.sum.size(); ++i) {
    if (source.count[i] == 0 || proof.count[i] == 0) continue;
    const cmsCIELab a = LabOfBlock(source, i), b = LabOfBlock(proof, i);
    const double d = cmsCIE2000DeltaE(&a, &b, 1, 1, 1);
    de.push_back(d);
    const bool reached = gamut.Inside(a);
    if (reached) insideDe.push_back(d);
    const double ca = std::hypot(a.a, a.b);
    if (ca < 10) continue;
    ++coloured;
    if (!reached) continue;
    ++inside;
    chromaSource += ca;
    chromaProof += std::hypot(b.a, b.b);
  }
  Figures f;
  auto meanAndP95 = [](std::vector<double>& v, double* mean, double* p95) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    for (double d : v) *mean += d;
    *mean /= v.size();
    *p95 = v[std::min(v.size() - 1, static_cast<size_t>(0.95 * v.size()))];
  };
  meanAndP95(de, &f.mean, &f.p95);
  meanAndP95(insideDe, &f.insideMean, &f.insideP95);
  f.chromaRatio = chromaSource > 0 ? chromaProof / chromaSource : 0;
  f.gamutShare = coloured > 0 ? double(inside) / coloured : 0;
  return f;
}

// The chart's grey ramp: its top eighth, black at the left, white at the right.
void GreyRamp(const std::string& proofPath, Figures* f) {
  PngRowReader reader;
  std::string error;
  if (!reader.Open(proofPath, &error)) return;
  constexpr uint32_t kSteps = 24;
  const uint32_t band = reader.height() / 8;
  Blocks steps;
  std::vector<uint8_t> rgb(size_t{reader.width()} * 3);
  // Rows of the middle half of the band; each step the middle half of its width.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), xyz = cmsCreateXYZProfile();
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, xyz, TYPE_XYZ_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsCloseProfile(srgb);
  cmsCloseProfile(xyz);
  steps.sum.assign(kSteps, cmsCIEXYZ{0, 0, 0});
  steps.count.assign(kSteps, 0);
  std::vector<cmsCIEXYZ> row(reader.width());
  for (uint32_t y = 0; y < band * 3 / 4 && reader.ReadRow(rgb.data(), &error); ++y) {
    if (y < band / 4) continue;
    cmsDoTransform(t, rgb.data(), row.data(), reader.width());
    for (uint32_t s = 0; s < kSteps; ++s) {
      const uint32_t x0 = (4 * s + 1) * reader.width() / (4 * kSteps);
      const uint32_t x1 = (4 * s + 3) * reader.width() / (4 * kSteps);
      for (uint32_t x = x0; x < x1; ++x) {
        steps.sum[s].X += row[x].X, steps.sum[s].Y += row[x].Y, steps.sum[s].Z += row[x].Z;
        steps.count[s] += 1;
      }
    }
  }
  cmsDeleteTransform(t);
  f->greyA = f->greyB = 0;
  f->greyFalls = true;
  double lighter = 1e9;  // from white (right) to black (left) L* must fall
  for (uint32_t s = kSteps; s-- > 0;) {
    const cmsCIELab lab = LabOfBlock(steps, s);
    f->greyA = std::max(f->greyA, std::abs(lab.a));
    f->greyB = std::max(f->greyB, std::abs(lab.b));
    if (!(lab.L < lighter)) f->greyFalls = false;
    lighter = lab.L;
  }
}

bool MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t media = 103;
  std::string work = "/tmp/dotgen-colour-fidelity";
  double inchesAcross = 5, inchesDown = 3.5;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--media" && i + 1 < argc) {
      media = std::atoi(argv[++i]);
    } else if (a == "--work" && i + 1 < argc) {
      work = argv[++i];
    } else if (a == "--inches" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%lf,%lf", &inchesAcross, &inchesDown) != 2) return 2;
    } else if (a == "--quick") {
      quick = true;  // the default setting only
    } else {
      std::fprintf(stderr,
                   "usage: colour_fidelity [--media N] [--work DIR] [--inches W,H] [--quick]\n");
      return 2;
    }
  }
  if (!MakeFolder(work)) {
    std::fprintf(stderr, "colour_fidelity: cannot create %s\n", work.c_str());
    return 1;
  }
  std::string error;
  LoadedModule module;
  ModuleSettings settings;
  if (!LoadModule("", &module, &error) || !ReadSettings(module.image, &settings, &error)) {
    std::fprintf(stderr, "colour_fidelity: %s\n", error.c_str());
    return 1;
  }

  struct Picture {
    const char* name;
    Scene scene;  // empty: the sample chart
  };
  const Picture pictures[] = {{"chart", nullptr},
                              {"landscape", Landscape},
                              {"portrait", Portrait},
                              {"fruit", Fruit},
                              {"colour-field", ColourField}};
  struct Setting {
    const char* name;
    Intent intent;
    ProofWhite white;
  };
  const Setting colourSettings[] = {
      {"perceptual/paper", Intent::kPerceptual, ProofWhite::kPaper},
      {"perceptual/media-relative", Intent::kPerceptual, ProofWhite::kMediaRelative},
      {"relative/media-relative", Intent::kRelative, ProofWhite::kMediaRelative}};
  std::printf("%-12s %-9s %-26s %6s %6s %6s %6s %7s %7s %s\n", "picture", "res", "setting",
              "mean", "p95", "in:mn", "in:p95", "chroma", "inside", "grey ramp");
  for (const int32_t hRes : {720, 1440}) {
    const int32_t vRes = 720;
    const int32_t row = FindRow(settings, SettingsRequest{hRes, vRes, 2, media, -1});
    if (row < 0) {
      std::fprintf(stderr, "colour_fidelity: no setting for media %d at %dx%d\n", media, hRes, vRes);
      return 1;
    }
    const GamutCheck gamut(OutputProfileOf(module.image, settings.store->rows[row].cmmId));
    const uint32_t width = static_cast<uint32_t>(inchesAcross * hRes + 0.5);
    const uint32_t height = static_cast<uint32_t>(inchesDown * vRes + 0.5);
    const uint32_t across = static_cast<uint32_t>(inchesAcross / kBlockInches);
    const uint32_t down = static_cast<uint32_t>(inchesDown / kBlockInches);
    for (const Picture& picture : pictures) {
      const std::string res = std::to_string(hRes) + "x" + std::to_string(vRes);
      const std::string png = work + "/" + picture.name + "-" + res + ".png";
      if (picture.scene) {
        if (!Paint(picture.scene, width, height, png)) {
          std::fprintf(stderr, "colour_fidelity: cannot write %s\n", png.c_str());
          return 1;
        }
      } else {
        const std::string command = std::string(DOTGEN_MAKE_CHART) + " " + png + " " +
                                    std::to_string(width) + " " + std::to_string(height);
        if (std::system(command.c_str()) != 0) return 1;
      }
      Blocks source;
      if (!Average(png, width / (inchesAcross / kBlockInches), height / (inchesDown / kBlockInches),
                   across, down, &source, &error)) {
        std::fprintf(stderr, "colour_fidelity: %s\n", error.c_str());
        return 1;
      }
      for (const Setting& s : colourSettings) {
        if (quick && &s != &colourSettings[0]) continue;
        std::string dirName = s.name;
        std::replace(dirName.begin(), dirName.end(), '/', '-');
        JobOptions job;
        job.input = png;
        job.outDir = work + "/" + picture.name + "-" + res + "-" + dirName;
        job.hRes = hRes;
        job.vRes = vRes;
        job.bits = 2;
        job.media = media;
        job.colour.intent = s.intent;
        job.proofWhite = s.white;
        // The host's own summary goes to a file; only the figures are printed.
        std::fflush(stdout);
        const int terminal = dup(STDOUT_FILENO);
        FILE* log = std::fopen((job.outDir + ".log").c_str(), "w");
        if (terminal < 0 || log == nullptr) return 1;
        dup2(fileno(log), STDOUT_FILENO);
        const int status = RunHalftone(job);
        std::fflush(stdout);
        dup2(terminal, STDOUT_FILENO);
        close(terminal);
        std::fclose(log);
        if (status != 0) {
          std::fprintf(stderr, "colour_fidelity: the halftone job failed; see %s.log\n",
                       job.outDir.c_str());
          return 1;
        }
        const std::string proofPath = job.outDir + "/preview.png";
        PngRowReader probe;
        if (!probe.Open(proofPath, &error)) {
          std::fprintf(stderr, "colour_fidelity: %s\n", error.c_str());
          return 1;
        }
        Blocks proof;
        if (!Average(proofPath, probe.width() / (inchesAcross / kBlockInches),
                     probe.height() / (inchesDown / kBlockInches), across, down, &proof, &error)) {
          std::fprintf(stderr, "colour_fidelity: %s\n", error.c_str());
          return 1;
        }
        Figures f = Compare(source, proof, gamut);
        std::string grey = "-";
        if (!picture.scene) {
          GreyRamp(proofPath, &f);
          char text[96];
          std::snprintf(text, sizeof text, "max |a*| %.2f |b*| %.2f, L* %s", f.greyA, f.greyB,
                        f.greyFalls ? "falls strictly" : "does not fall strictly");
          grey = text;
        }
        std::printf("%-12s %-9s %-26s %6.2f %6.2f %6.2f %6.2f %7.3f %6.0f%% %s\n", picture.name,
                    res.c_str(), s.name, f.mean, f.p95, f.insideMean, f.insideP95, f.chromaRatio,
                    100 * f.gamutShare, grey.c_str());
      }
    }
  }
  return 0;
}
