// Output profiles made with Little CMS.
//
// Forward (A2B): device C, M, Y, K -> the block's separation -> the medium's dot
// table -> the ink model -> XYZ relative to the paper -> Lab. The same table serves
// all three intents; Little CMS derives the absolute intent from the media white.
//
// Inverse (B2A), per Lab node:
// 1. Black generation on a virtual three-colorant device: virtual c, m, y (0..1)
//    have the grey component g, a smooth minimum of c, m and y
//    (-w ln (sum exp(-x / w) / 3), w = 0.08, which is v when c = m = y = v); black K = ((g - 0.35) / 0.65)^1.5 joins
//    them above g = 0.35 (none below), and C, M, Y print as the virtual values.
//    Black thereby darkens only the grey component of dark colours: highlights,
//    midtones and clean colours print with C, M, Y (and the light inks) alone, free
//    of black grain, and K is a smooth function of the colour (no crease along the
//    neutral axis, where two of c, m, y change places as the smallest), so the table
//    interpolates well. C, M and Y are not taken out under the black: the block's
//    total ink limit already scales every ink down where black adds to a full load,
//    and taking them out as well would lose the darkest shadows. Greys stay
//    neutral, since C = M = Y and black each print neutral.
// 2. The virtual c, m, y of the node are solved by damped Gauss-Newton steps on
//    the forward model, continued linearly beyond 0..1, and then clipped to 0..1,
//    starting from the neighbouring node's answer, which keeps the table smooth.
//    When the clipped values do not print the node's colour (the node lies outside
//    the gamut, or the continuation reached it with values past an edge that the
//    printer reaches within its range), the solve is repeated within 0..1 for the
//    printable colour nearest to the node in L*a*b*, now with extra black as a
//    fourth unknown (black k + e (1 - k), e costing 2 Lab units per unit so that
//    it is used only where it brings the colour nearer: deep reds and browns, which
//    the black rule darkens only with cyan). Whichever of the two prints nearer is
//    kept. This is the clipping of the colorimetric intents, used for the
//    perceptual intent as well; the black-point compensation that the host asks for
//    maps the source's black onto the block's darkest colour.
// 3. Gamut tag: 0 where the solved colour lies within CIEDE2000 1.0 of the node,
//    full scale elsewhere.
#include "output_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "colour_tables.h"
#include "dot_tables.h"
#include "icc_writer.h"
#include "printed_colour.h"
#include "require.h"

namespace dotgen::datamodule {
namespace {

constexpr double kBlackStart = 0.35;  // grey component where black starts
constexpr double kSoftness = 0.08;    // width of the smooth minimum

class DeviceModel {
 public:
  // The block's separation printed through `mode`'s dot table.
  DeviceModel(const Media& media, const PrintMode& mode)
      : separation_(media), printed_(mode, std::span<const uint8_t>(kClutPlaneCodes)) {
    const double full[3] = {1, 1, 1};
    darkest_ = Virtual(full).L;
  }

  inkmodel::Lab Lab(double c, double m, double y, double k) const {
    double inks[kClutPlanes];
    separation_.Inks(c, m, y, k, inks);
    return printed_.Relative(inks);
  }

  // Device C, M, Y, K of virtual c, m, y.
  static void Replace(const double v[3], double cmyk[4]) {
    // The smooth minimum, equal to the values where all three are equal.
    const double low = std::min({v[0], v[1], v[2]});
    double sum = 0;
    for (int i = 0; i < 3; ++i) sum += std::exp(-(v[i] - low) / kSoftness);
    const double g = std::clamp(low - kSoftness * std::log(sum / 3), 0.0, 1.0);
    const double k = g <= kBlackStart ? 0 : std::pow((g - kBlackStart) / (1 - kBlackStart), 1.5);
    for (int i = 0; i < 3; ++i) cmyk[i] = v[i];
    cmyk[3] = k;
  }
  inkmodel::Lab Virtual(const double v[3]) const {
    double cmyk[4];
    Replace(v, cmyk);
    return Lab(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
  }
  // The virtual device continued linearly beyond 0..1 along each input, so that the
  // solver can follow a colour past the edge of the gamut and the nodes outside it
  // continue the table smoothly once their values are clipped.
  inkmodel::Lab Extended(const double v[3]) const {
    double in[3];
    for (int i = 0; i < 3; ++i) in[i] = std::clamp(v[i], 0.0, 1.0);
    inkmodel::Lab lab = Virtual(in);
    for (int i = 0; i < 3; ++i) {
      const double beyond = v[i] - in[i];
      if (beyond == 0) continue;
      double inner[3] = {in[0], in[1], in[2]};
      constexpr double h = 1e-3;
      inner[i] += beyond > 0 ? -h : h;
      const inkmodel::Lab near = Virtual(inner);
      const double scale = std::fabs(beyond) / h;
      lab.L += (lab.L - near.L) * scale;
      lab.a += (lab.a - near.a) * scale;
      lab.b += (lab.b - near.b) * scale;
    }
    return lab;
  }

  // Virtual c, m, y for `target`, from `x` (in and out), on the device continued
  // beyond its edges.
  double Solve(const inkmodel::Lab& target, double x[3]) const {
    return Minimise<3>(x, -1.0, 2.0, [&](const double v[3], double r[3]) {
      const inkmodel::Lab lab = Extended(v);
      r[0] = lab.L - target.L;
      r[1] = lab.a - target.a;
      r[2] = lab.b - target.b;
    });
  }

  // Virtual c, m, y and extra black e held to the device's range 0..1, for the
  // printable colour nearest to `target`: black rises from its rule's amount k to
  // k + e (1 - k). The extra black reaches dark colours the black rule leaves out
  // (deep reds and browns, which the grey component alone darkens only with cyan),
  // and costs kExtraBlackCost Lab units per unit, so that it is taken only where it
  // brings the colour nearer.
  double SolveNearest(const inkmodel::Lab& target, double x[4]) const {
    return Minimise<4>(x, 0.0, 1.0, [&](const double v[4], double r[4]) {
      const inkmodel::Lab lab = WithExtraBlack(v);
      r[0] = lab.L - target.L;
      r[1] = lab.a - target.a;
      r[2] = lab.b - target.b;
      r[3] = kExtraBlackCost * v[3];
    });
  }
  static void ReplaceWithExtraBlack(const double v[4], double cmyk[4]) {
    Replace(v, cmyk);
    cmyk[3] += v[3] * (1 - cmyk[3]);
  }
  inkmodel::Lab WithExtraBlack(const double v[4]) const {
    double cmyk[4];
    ReplaceWithExtraBlack(v, cmyk);
    return Lab(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
  }

  // Damped Gauss-Newton (Levenberg-Marquardt) on N unknowns and N residuals, the
  // unknowns held to low..high; returns the final sum of squares.
  template <int N, typename Residual>
  static double Minimise(double x[N], double low, double high, Residual residual) {
    auto cost = [&](const double v[N], double r[N]) {
      residual(v, r);
      double sum = 0;
      for (int o = 0; o < N; ++o) sum += r[o] * r[o];
      return sum;
    };
    double r[N];
    double now = cost(x, r);
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 40 && now > 1e-8; ++iteration) {
      double j[N][N];
      constexpr double h = 1e-5;
      for (int i = 0; i < N; ++i) {
        double v[N], rv[N];
        std::memcpy(v, x, sizeof v);
        const double step = x[i] + h > high ? -h : h;
        v[i] += step;
        residual(v, rv);
        for (int o = 0; o < N; ++o) j[o][i] = (rv[o] - r[o]) / step;
      }
      // (J^T J + lambda diag) dx = -J^T r
      double a[N][N], g[N];
      for (int p = 0; p < N; ++p) {
        g[p] = 0;
        for (int o = 0; o < N; ++o) g[p] -= j[o][p] * r[o];
        for (int q = 0; q < N; ++q) {
          a[p][q] = 0;
          for (int o = 0; o < N; ++o) a[p][q] += j[o][p] * j[o][q];
        }
      }
      bool improved = false;
      for (int attempt = 0; attempt < 12 && !improved; ++attempt) {
        double m[N][N + 1];
        for (int p = 0; p < N; ++p) {
          for (int q = 0; q < N; ++q) m[p][q] = a[p][q] + (p == q ? lambda * (a[p][p] + 1e-9) : 0);
          m[p][N] = g[p];
        }
        double dx[N];
        if (!SolveLinear<N>(m, dx)) {
          lambda *= 10;
          continue;
        }
        double trial[N], rt[N];
        for (int c = 0; c < N; ++c) trial[c] = std::clamp(x[c] + dx[c], low, high);
        const double trialCost = cost(trial, rt);
        if (trialCost < now) {
          std::memcpy(x, trial, sizeof trial);
          std::memcpy(r, rt, sizeof rt);
          now = trialCost;
          lambda = std::max(lambda / 10, 1e-7);
          improved = true;
        } else {
          lambda *= 10;
        }
      }
      if (!improved) break;
    }
    return now;
  }

  // Gaussian elimination with partial pivoting on the augmented matrix m.
  template <int N>
  static bool SolveLinear(double m[N][N + 1], double out[N]) {
    for (int c = 0; c < N; ++c) {
      int pivot = c;
      for (int r = c + 1; r < N; ++r) {
        if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
      }
      if (!(std::fabs(m[pivot][c]) > 0) || !std::isfinite(m[pivot][c])) return false;
      if (pivot != c) {
        for (int k = 0; k <= N; ++k) std::swap(m[c][k], m[pivot][k]);
      }
      for (int r = c + 1; r < N; ++r) {
        const double f = m[r][c] / m[c][c];
        for (int k = c; k <= N; ++k) m[r][k] -= f * m[c][k];
      }
    }
    for (int c = N - 1; c >= 0; --c) {
      double sum = m[c][N];
      for (int k = c + 1; k < N; ++k) sum -= m[c][k] * out[k];
      out[c] = sum / m[c][c];
    }
    return true;
  }

  // Device values for a Lab target and the colour they print. The solve starts
  // from `warm`, the virtual values of the previous node (the neighbour along b*),
  // which keeps the table continuous, and at the start of a row from the grey of
  // the target's lightness.
  void Inverse(const inkmodel::Lab& target, bool rowStart, double warm[3], double cmyk[4],
               inkmodel::Lab* printed) const {
    const inkmodel::Lab goal{std::clamp(target.L, 0.0, 100.0), target.a, target.b};
    const double d = std::clamp((100 - goal.L) / (100 - darkest_), 0.0, 1.0);
    double x[3] = {d, d, d};
    if (!rowStart) std::memcpy(x, warm, sizeof x);
    Solve(goal, x);
    std::memcpy(warm, x, sizeof x);
    Clip(x, cmyk, printed);
    // The continued device can reach a colour by values outside 0..1 that the
    // printer reaches with values inside (past one edge the continuation of another
    // colorant stands in for it); and for a colour outside the gamut, clipping those
    // values is not the nearest printable colour. So unless the clipped values print
    // the target, the solve is repeated within the device's range from there and
    // whichever prints nearer the target is kept.
    if (Distance(goal, *printed) > kReached) {
      double y[4] = {0, 0, 0, 0}, other[4];
      for (int i = 0; i < 3; ++i) y[i] = std::clamp(x[i], 0.0, 1.0);
      SolveNearest(goal, y);
      ReplaceWithExtraBlack(y, other);
      const inkmodel::Lab otherPrinted = Lab(other[0], other[1], other[2], other[3]);
      if (Distance(goal, otherPrinted) < Distance(goal, *printed)) {
        std::memcpy(cmyk, other, sizeof other);
        *printed = otherPrinted;
      }
    }
    // Far outside the gamut the linear continuation can lead the solve from the
    // neighbour's values into a minimum whose clipped values print something else
    // altogether: light greens on plain paper came out as bare paper or light cyan.
    // When a colourful target prints with little of its colour (its chroma along the
    // target's hue), the solve from the grey of the target's lightness is tried as
    // well, and kept when it prints more of that colour.
    const double chroma = std::hypot(goal.a, goal.b);
    auto along = [&](const inkmodel::Lab& p) { return (p.a * goal.a + p.b * goal.b) / chroma; };
    if (!rowStart && chroma > kColourful && along(*printed) < kFaded) {
      double y[3] = {d, d, d}, other[4];
      inkmodel::Lab otherPrinted{};
      Solve(goal, y);
      Clip(y, other, &otherPrinted);
      if (along(otherPrinted) > along(*printed) + kFaded) {
        std::memcpy(warm, y, sizeof y);
        std::memcpy(cmyk, other, sizeof other);
        *printed = otherPrinted;
      }
    }
  }

 private:
  static constexpr double kReached = 0.5;   // Lab distance of a target that prints
  static constexpr double kExtraBlackCost = 2;
  static double Distance(const inkmodel::Lab& p, const inkmodel::Lab& q) {
    return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
  }
  static constexpr double kColourful = 30;  // C* of a target worth a second solve
  static constexpr double kFaded = 5;       // chroma along its hue of a print that lost it

  // Device values of the virtual values `v` clipped to 0..1 and the colour they print.
  void Clip(const double v[3], double cmyk[4], inkmodel::Lab* printed) const {
    double x[3];
    for (int i = 0; i < 3; ++i) x[i] = std::clamp(v[i], 0.0, 1.0);
    Replace(x, cmyk);
    *printed = Lab(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
  }

  Separation separation_;
  PrintedColour printed_;
  double darkest_ = 0;
};

int SampleForward(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const DeviceModel& model = *static_cast<const DeviceModel*>(cargo);
  const inkmodel::Lab lab =
      model.Lab(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0);
  const cmsCIELab l{lab.L, lab.a, lab.b};
  cmsFloat2LabEncodedV2(out, &l);
  return TRUE;
}

// The inverse is made once for the B2A and the gamut tag.
struct Inversion {
  const DeviceModel* model;
  std::vector<std::array<uint16_t, 4>> device;
  std::vector<uint8_t> outside;
  size_t next = 0;
  double warm[3] = {0, 0, 0};
};

int SampleInverse(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  Inversion& inv = *static_cast<Inversion*>(cargo);
  cmsCIELab lab;
  cmsLabEncoded2FloatV2(&lab, in);
  double cmyk[4];
  inkmodel::Lab printed{};
  inv.model->Inverse({lab.L, lab.a, lab.b}, in[2] == 0, inv.warm, cmyk, &printed);
  const cmsCIELab got{printed.L, printed.a, printed.b};
  std::array<uint16_t, 4> words{};
  for (int i = 0; i < 4; ++i) out[i] = words[static_cast<size_t>(i)] = ProfileWord(cmyk[i]);
  inv.device.push_back(words);
  inv.outside.push_back(cmsCIE2000DeltaE(&lab, &got, 1, 1, 1) > 1.0);
  return TRUE;
}

int SampleGamut(const cmsUInt16Number[], cmsUInt16Number out[], void* cargo) {
  Inversion& inv = *static_cast<Inversion*>(cargo);
  out[0] = inv.outside[inv.next++] ? 0xFFFF : 0;
  return TRUE;
}

}  // namespace

Bytes OutputProfile(const Media& media) {
  return OutputProfile(media, ReferenceModeOf(media),
                       std::string("dotgen ") + media.name + ", colour block " +
                           std::to_string(media.cmmId));
}

Bytes OutputProfile(const Media& media, const PrintMode& mode, const std::string& description) {
  const DeviceModel model(media, mode);
  const PrintedColour printed(mode, std::span<const uint8_t>(kClutPlaneCodes));
  cmsHPROFILE profile = NewOutputProfile(cmsSigCmykData, description, printed.PaperWhite());
  const cmsContext ctx = cmsGetProfileContextID(profile);

  // One table per direction, which the other intents' tags share. The gamut tag
  // reads what the inversion found, so it is sampled after the B2A.
  DeviceModel* forwardCargo = const_cast<DeviceModel*>(&model);
  WriteIntentTables(profile, {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag},
                    PipelineOf(ctx, 4, 3,
                               {SampledTable(ctx, kProfileDeviceGrid, 4, 3, SampleForward,
                                             forwardCargo)}));
  Inversion inversion{&model, {}, {}, 0, {0, 0, 0}};
  WriteIntentTables(
      profile, {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag},
      PipelineOf(ctx, 3, 4, {SampledTable(ctx, kProfileLabGrid, 3, 4, SampleInverse, &inversion)}));
  inversion.next = 0;
  cmsPipeline* gamut =
      PipelineOf(ctx, 3, 1, {SampledTable(ctx, kProfileLabGrid, 3, 1, SampleGamut, &inversion)});
  Require(cmsWriteTag(profile, cmsSigGamutTag, gamut), "Little CMS: no gamut tag");
  cmsPipelineFree(gamut);
  return SaveProfile(profile);
}

std::vector<Bytes> OutputProfiles(std::span<const ProfileRequest> requests) {
  std::vector<Bytes> profiles(requests.size());
  const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                            std::max<size_t>(requests.size(), 1));
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (size_t i = w; i < requests.size(); i += workers) {
        const ProfileRequest& r = requests[i];
        profiles[i] = r.mode == nullptr ? OutputProfile(*r.media)
                                        : OutputProfile(*r.media, *r.mode, r.description);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return profiles;
}

std::vector<ModeProfile> ModeProfiles() {
  std::vector<ModeProfile> out;
  for (const PrintMode& mode : PrintModes()) {
    const Media& media = Medias()[static_cast<size_t>(mode.media)];
    const Bytes table = DotTable(mode);
    if (table == DotTable(ReferenceModeOf(media))) continue;  // the block's own profile
    bool joined = false;
    for (ModeProfile& group : out) {
      const PrintMode& first = *group.modes.front();
      if (first.media == mode.media && DotTable(first) == table) {
        group.modes.push_back(&mode);
        joined = true;
      }
    }
    if (!joined) out.push_back({&media, {&mode}, {}});
  }
  for (ModeProfile& group : out) {
    group.description = std::string("dotgen ") + group.media->name + ", colour block " +
                        std::to_string(group.media->cmmId) + ", dot table" +
                        (group.modes.size() > 1 ? "s " : " ");
    for (size_t i = 0; i < group.modes.size(); ++i) {
      group.description += (i == 0 ? "" : i + 1 == group.modes.size() ? " and " : ", ") +
                           std::to_string(group.modes[i]->dotTable);
    }
  }
  return out;
}

}  // namespace dotgen::datamodule
