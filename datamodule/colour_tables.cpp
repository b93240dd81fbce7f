// Colour-conversion blocks: the separation and the "RK" chunk layout.
//
// The separation, per grid node, with c, m, y, k the input amounts scaled to 0..1
// (0 = no colorant):
//
// 1. Grey balance. Each colorant becomes a strength: sC = r * c^g, sM = BM(m),
//    sY = BY(y), sK = k^g, with the medium's tone gamma g (above 1 on papers that
//    spread ink, which holds back midtone ink). The balance curves BM and BY are
//    solved from the ink model (ink_model.h) through the medium's dot table: at
//    every v, BM(v) and BY(v) are the magenta and yellow strengths that make
//    C = M = Y = v print a neutral (a* = b* = 0 relative to the paper) with cyan at
//    r * v^g. r (at most 1) is the largest cyan share for which the full-strength
//    neutral needs no more than full magenta and yellow. So equal C, M, Y print
//    neutral at every level, and black is neutral by itself.
// 2. Light and dark inks. A strength s is carried by a dark ink and a light ink of
//    relative strength rho (light cyan and light magenta 0.30). The light ink's
//    share h(s) follows s up to a knee, rises to its peak along a parabola and
//    falls smoothly (a cubic with level ends) to 0 at full strength; the dark ink
//    carries s - h(s). The share is laid over the family's own range: with `top` the
//    strength the balance gives at full input, h(s) = top * h1(s / top), so the
//    light ink has faded out at full input on every family.
//    Inks: dark = s - h(s), light = h(s) / rho. h is C1, never
//    steeper than s, so the dark ink never decreases, and the light ink fades out
//    as the dark ink takes over. Black uses the same rule twice: light grey (15,
//    rho 0.12) carries h1(s), grey (14, rho 0.35) h12(s) - h1(s) and black (0)
//    s - h12(s), with h1 <= h12 and h1 ending well before h12.
// 3. Total ink limit of the medium. The load is the sum over the four families of
//    the largest ink total the family needed up to its strength (a running
//    maximum, so the load never falls when an input rises, and ink per unit of
//    strength never rises with the strength). Above 75 % of the limit a soft knee
//    f(load) = knee + (limit - knee) (1 - exp(-(load - knee) / (limit - knee)))
//    bends the load below the limit, and every ink is scaled by f(load) / load.
//
// The table is device CMYK: black generation (how much K replaces C, M and Y) is
// the output profile's choice when it inverts this separation (output_profiles.cpp).
//
// Consequences, checked on every node when the block is made: each family's
// strength (dark + rho * light) rises with its own input and does not rise with any
// other input; the total ink stays within the medium's limit; no ink exceeds a full
// dot; white stays white.
#include "colour_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "printed_colour.h"
#include "require.h"

namespace dotgen::datamodule {
namespace {

// Share of a strength carried by the lighter ink: s up to `knee`, a parabola up to
// the peak ((knee + peak) / 2 at s = peak), then a cubic with level ends down to 0
// at `end`.
struct LightShare {
  double knee, peak, end;

  double operator()(double s) const {
    const double top = (knee + peak) / 2;
    if (s <= knee) return s;
    if (s <= peak) return top - (peak - s) * (peak - s) / (2 * (peak - knee));
    if (s >= end) return 0;
    const double t = (s - peak) / (end - peak);
    return top * (1 - 3 * t * t + 2 * t * t * t);
  }
};

constexpr double kLightCyanStrength = 0.30;
constexpr double kLightMagentaStrength = 0.30;
constexpr double kGreyStrength = 0.35;
constexpr double kLightGreyStrength = 0.12;
constexpr LightShare kCyanShare{0.14, 0.40, 1.0};
constexpr LightShare kMagentaShare{0.14, 0.40, 1.0};
constexpr LightShare kLightGreyShare{0.05, 0.15, 0.55};  // h1
constexpr LightShare kGreyShare{0.10, 0.46, 1.0};        // h12
constexpr double kKneeShare = 0.75;                      // of the ink limit

// Inks of one family for a strength, in full dots.
struct DarkLight {
  double dark, light;
};
// `top` is the family's largest strength: the share is laid over 0..top, so the
// light ink has faded out where the family's input is full.
DarkLight SplitTwo(double s, const LightShare& share, double rho, double top) {
  const double h = top * share(s / top);
  return {s - h, h / rho};
}
struct BlackInks {
  double black, grey, lightGrey;
};
BlackInks SplitBlack(double s) {
  const double h1 = kLightGreyShare(s);
  const double h12 = kGreyShare(s);
  return {s - h12, (h12 - h1) / kGreyStrength, h1 / kLightGreyStrength};
}

// Running maximum of a family's ink total over strengths 0..s, tabulated finely and
// interpolated linearly, so it never decreases.
class InkLoad {
 public:
  template <typename Total>
  explicit InkLoad(Total total) : max_(kSteps + 1) {
    double running = 0;
    for (int i = 0; i <= kSteps; ++i) {
      running = std::max(running, total(static_cast<double>(i) / kSteps));
      max_[static_cast<size_t>(i)] = running;
    }
  }
  double operator()(double s) const {
    const double at = std::clamp(s, 0.0, 1.0) * kSteps;
    const int i = std::min(static_cast<int>(at), kSteps - 1);
    const double f = at - i;
    return max_[static_cast<size_t>(i)] * (1 - f) + max_[static_cast<size_t>(i) + 1] * f;
  }

 private:
  static constexpr int kSteps = 65536;
  std::vector<double> max_;
};

// Balance curves are tabulated at this many steps of the input.
constexpr int kBalanceSteps = 256;

double Interpolated(const std::vector<double>& curve, double v) {
  const double at = std::clamp(v, 0.0, 1.0) * kBalanceSteps;
  const int i = std::min(static_cast<int>(at), kBalanceSteps - 1);
  const double f = at - i;
  return curve[static_cast<size_t>(i)] * (1 - f) + curve[static_cast<size_t>(i) + 1] * f;
}

}  // namespace

struct Separation::Model {
  explicit Model(const Media& media)
      : media(media),
        limit(media.totalInkPercent / 100.0),
        blackLoad([](double s) {
          const BlackInks i = SplitBlack(s);
          return i.black + i.grey + i.lightGrey;
        }) {
    // Twice: the second pass lays the light inks over the strengths the first
    // balance reaches at full input.
    SplitOver(1.0, 1.0);
    SolveGreyBalance();
    SplitOver(cyan.back(), magenta.back());
    SolveGreyBalance();
  }

  void SplitOver(double cyanMost, double magentaMost) {
    cyanTop = cyanMost;
    magentaTop = magentaMost;
    cyanLoad.emplace([cyanMost](double s) {
      const DarkLight i = SplitTwo(s, kCyanShare, kLightCyanStrength, cyanMost);
      return i.dark + i.light;
    });
    magentaLoad.emplace([magentaMost](double s) {
      const DarkLight i = SplitTwo(s, kMagentaShare, kLightMagentaStrength, magentaMost);
      return i.dark + i.light;
    });
  }

  void InksOfStrengths(double sC, double sM, double sY, double sK, double out[kClutPlanes]) const {
    const double load = (*cyanLoad)(sC) + (*magentaLoad)(sM) + sY + blackLoad(sK);
    const double knee = kKneeShare * limit;
    double scale = 1;
    if (load > knee) {
      const double room = limit - knee;
      scale = (knee + room * (1 - std::exp(-(load - knee) / room))) / load;
    }
    const DarkLight cyan = SplitTwo(sC, kCyanShare, kLightCyanStrength, cyanTop);
    const DarkLight magenta = SplitTwo(sM, kMagentaShare, kLightMagentaStrength, magentaTop);
    const BlackInks black = SplitBlack(sK);
    const double inks[kClutPlanes] = {cyan.dark, cyan.light,  magenta.dark, magenta.light,
                                      sY,        black.black, black.grey,   black.lightGrey};
    for (int p = 0; p < kClutPlanes; ++p) out[p] = scale * inks[p];
  }

  // Magenta and yellow strengths that make cyan strength sC print neutral, starting
  // from `guess`; false if the neutral needs more than full magenta or yellow.
  bool Neutral(const PrintedColour& printed, double sC, double guess[2]) const {
    auto ab = [&](double sM, double sY, double out[2]) {
      double inks[kClutPlanes];
      InksOfStrengths(sC, sM, sY, 0, inks);
      const inkmodel::Lab lab = printed.Relative(inks);
      out[0] = lab.a;
      out[1] = lab.b;
    };
    double x[2] = {guess[0], guess[1]};
    for (int iteration = 0; iteration < 60; ++iteration) {
      double f[2], fm[2], fy[2];
      ab(x[0], x[1], f);
      if (std::fabs(f[0]) < 1e-7 && std::fabs(f[1]) < 1e-7) break;
      constexpr double h = 1e-6;
      ab(x[0] + h, x[1], fm);
      ab(x[0], x[1] + h, fy);
      const double j00 = (fm[0] - f[0]) / h, j01 = (fy[0] - f[0]) / h;
      const double j10 = (fm[1] - f[1]) / h, j11 = (fy[1] - f[1]) / h;
      const double det = j00 * j11 - j01 * j10;
      if (det == 0) break;
      const double dm = (f[0] * j11 - j01 * f[1]) / det;
      const double dy = (j00 * f[1] - f[0] * j10) / det;
      x[0] = std::clamp(x[0] - dm, 0.0, 1.0);
      x[1] = std::clamp(x[1] - dy, 0.0, 1.0);
    }
    double f[2];
    ab(x[0], x[1], f);
    guess[0] = x[0];
    guess[1] = x[1];
    return std::fabs(f[0]) < 1e-4 && std::fabs(f[1]) < 1e-4;
  }

  void SolveGreyBalance() {
    const PrintedColour printed(media);
    // The largest cyan share whose full-strength neutral stays within full
    // magenta and yellow.
    double guess[2] = {0.9, 0.85};
    double low = 0.3, high = 1.0;
    if (!Neutral(printed, 1.0, guess)) {
      Require(Neutral(printed, low, guess), "no neutral at all under the ink model");
      for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        double trial[2] = {guess[0], guess[1]};
        (Neutral(printed, mid, trial) ? low : high) = mid;
      }
      cyanShare = low;
    }
    const double g = media.toneGamma;
    cyan.assign(kBalanceSteps + 1, 0);
    magenta.assign(kBalanceSteps + 1, 0);
    yellow.assign(kBalanceSteps + 1, 0);
    double x[2] = {0, 0};
    for (int i = 1; i <= kBalanceSteps; ++i) {
      const double sC = cyanShare * std::pow(static_cast<double>(i) / kBalanceSteps, g);
      if (i == 1) x[0] = 0.9 * sC, x[1] = 0.85 * sC;
      Require(Neutral(printed, sC, x), "grey balance: no neutral for a cyan strength");
      cyan[static_cast<size_t>(i)] = sC;
      magenta[static_cast<size_t>(i)] = x[0];
      yellow[static_cast<size_t>(i)] = x[1];
      Require(x[0] >= magenta[static_cast<size_t>(i) - 1] && x[1] >= yellow[static_cast<size_t>(i) - 1],
              "grey balance: a curve falls");
    }
  }

  const Media& media;
  double limit;
  std::optional<InkLoad> cyanLoad, magentaLoad;
  InkLoad blackLoad;
  double cyanTop = 1, magentaTop = 1;
  double cyanShare = 1.0;
  std::vector<double> cyan, magenta, yellow;  // strengths at v = i / kBalanceSteps
};

Separation::Separation(const Media& media) : model_(std::make_unique<Model>(media)) {}
Separation::~Separation() = default;

void Separation::Inks(double c, double m, double y, double k, double out[kClutPlanes]) const {
  const Model& d = *model_;
  d.InksOfStrengths(Interpolated(d.cyan, c), Interpolated(d.magenta, m), Interpolated(d.yellow, y),
                    std::pow(k, d.media.toneGamma), out);
}

namespace {

uint8_t InkByte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

// The look-up table, pixel-major: node ((i0 * 17 + i1) * 17 + i2) * 17 + i3 with
// inputs C, M, Y, K, eight bytes per node.
std::vector<uint8_t> ClutTable(const Separation& model) {
  std::vector<uint8_t> table(static_cast<size_t>(kClutGrid) * kClutGrid * kClutGrid * kClutGrid *
                             kClutPlanes);
  size_t at = 0;
  double in[kClutGrid];
  for (int i = 0; i < kClutGrid; ++i) in[i] = kClutPositions[i] / 255.0;
  for (int c = 0; c < kClutGrid; ++c) {
    for (int m = 0; m < kClutGrid; ++m) {
      for (int y = 0; y < kClutGrid; ++y) {
        for (int k = 0; k < kClutGrid; ++k) {
          double inks[kClutPlanes];
          model.Inks(in[c], in[m], in[y], in[k], inks);
          for (double v : inks) {
            Require(v >= -1e-12 && v <= 1 + 1e-12, "an ink beyond a full dot");
            table[at++] = InkByte(v);
          }
        }
      }
    }
  }
  return table;
}

// Design checks on the model itself, away from byte rounding: the family strengths
// move the right way along every input and the ink limit holds.
void CheckModel(const Media& media, const Separation& model) {
  constexpr int kSteps = 12;
  const double limit = media.totalInkPercent / 100.0;
  auto strengths = [](const double inks[kClutPlanes], double out[4]) {
    out[0] = inks[0] + kLightCyanStrength * inks[1];
    out[1] = inks[2] + kLightMagentaStrength * inks[3];
    out[2] = inks[4];
    out[3] = inks[5] + kGreyStrength * inks[6] + kLightGreyStrength * inks[7];
  };
  for (int a = 0; a <= kSteps; ++a) {
    for (int b = 0; b <= kSteps; ++b) {
      for (int c = 0; c <= kSteps; ++c) {
        for (int axis = 0; axis < 4; ++axis) {
          double previous[4] = {0, 0, 0, 0};
          for (int v = 0; v <= 4 * kSteps; ++v) {
            double in[4];
            const double fixed[3] = {a / double(kSteps), b / double(kSteps), c / double(kSteps)};
            for (int i = 0, j = 0; i < 4; ++i) in[i] = i == axis ? v / (4.0 * kSteps) : fixed[j++];
            double inks[kClutPlanes], s[4];
            model.Inks(in[0], in[1], in[2], in[3], inks);
            strengths(inks, s);
            double total = 0;
            for (double i : inks) total += i;
            Require(total <= limit + 1e-9, "total ink above the medium's limit");
            if (v > 0) {
              for (int f = 0; f < 4; ++f) {
                if (f == axis) {
                  Require(s[f] >= previous[f] - 1e-9, "a family fades as its input rises");
                } else {
                  Require(s[f] <= previous[f] + 1e-9, "a family grows with another input");
                }
              }
            }
            std::copy(s, s + 4, previous);
          }
        }
      }
    }
  }
}

void PutTag(ByteWriter* w, const char* tag) { w->Text(std::string_view(tag, 4)); }

}  // namespace

Bytes CmmBlock(const Media& media) {
  const Separation separation(media);
  CheckModel(media, separation);
  struct Chunk {
    const char* tag;
    uint32_t offset;
  };
  constexpr Chunk kChunks[] = {{"rstp", 80},  {"inkd", 88},  {"cdbg", 136}, {"mdbg", 144},
                               {"gama", 152}, {"encd", 160}, {"clut", 172}};
  ByteWriter w;
  w.Text("RK");
  w.Zeros(12);
  w.Text("355100");
  w.U32(7);
  for (const Chunk& c : kChunks) {
    PutTag(&w, c.tag);
    w.U32(c.offset);
  }
  // "rstp": not read by the engine.
  w.PadTo(80);
  PutTag(&w, "rstp");
  w.Zeros(4);
  // "inkd": per-ink limits in 1/255 of a full dot, and the total limit under code 20.
  w.PadTo(88);
  PutTag(&w, "inkd");
  constexpr uint8_t kLimitCodes[] = {1, 4, 2, 5, 3, 0, 14, 15, 20};
  w.U8(0);
  w.U8(sizeof kLimitCodes);
  for (uint8_t code : kLimitCodes) w.U8(code);
  for (uint8_t code : kLimitCodes) {
    w.U16(code == 20 ? static_cast<uint32_t>(media.totalInkPercent * 255 / 100) : 255);
  }
  // "cdbg", "mdbg": the ink curve pair A, B that the engines interpolate the table
  // in (the ID table's cDbG0 and cDbG255).
  w.PadTo(136);
  PutTag(&w, "cdbg");
  w.U16(381);
  w.U16(127);
  PutTag(&w, "mdbg");
  w.U16(381);
  w.U16(127);
  // "gama": the reference gamma level, 150 (a host gamma of 150 changes nothing).
  PutTag(&w, "gama");
  w.U16(150);
  w.Zeros(2);
  // "encd": tone tables in use (b0), the rest as the readers expect.
  PutTag(&w, "encd");
  for (int i = 0; i < 4; ++i) w.U8(1);
  w.Zeros(4);
  // "clut": 4 inputs, 8 planes, form 15, 17 points per input.
  w.PadTo(172);
  PutTag(&w, "clut");
  w.U8(kClutInputs);
  w.U8(kClutPlanes);
  w.U8(15);
  for (int i = 0; i < kClutInputs; ++i) w.U8(kClutGrid);
  for (uint8_t code : kClutPlaneCodes) w.U8(code);
  for (int i = 0; i < kClutInputs; ++i) w.Raw(kClutPositions, kClutGrid);
  Require(w.size() == 259, "the table must start at 259");
  const std::vector<uint8_t> table = ClutTable(separation);
  w.Raw(table.data(), table.size());
  w.PadTo(kCmmBlockBytes);  // one byte keeps the block length even
  return w.Take();
}

}  // namespace dotgen::datamodule
