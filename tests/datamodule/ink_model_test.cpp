// The ink model: the spectral observer, the papers, the inks' colours and the
// combining rule.
#include <gtest/gtest.h>

#include <cmath>

#include "ink_model.h"

namespace dotgen::inkmodel {
namespace {

Lab Printed(const Paper& paper, std::initializer_list<std::pair<uint8_t, double>> inks,
            int size = 2, bool relative = true) {
  Bands roots = AllLight();
  for (const auto& [code, coverage] : inks) {
    double f[3] = {0, 0, 0};
    f[size] = coverage;
    InkLayer(code, paper).Apply(f, &roots);
  }
  const Xyz xyz = Reflected(PaperBands(paper), roots, paper.yuleNielsen);
  if (!relative) return XyzToLab(xyz);
  const Xyz white = LabToXyz(paper.white);
  return XyzToLab({xyz.X * kD50.X / white.X, xyz.Y * kD50.Y / white.Y, xyz.Z * kD50.Z / white.Z});
}

double Hue(const Lab& lab) { return std::atan2(lab.b, lab.a) * 180 / M_PI; }

TEST(InkModel, AWhiteSpectrumIsTheD50White) {
  const Xyz white = BandsToXyz(AllLight());
  EXPECT_NEAR(white.X, kD50.X, 1e-12);
  EXPECT_NEAR(white.Y, kD50.Y, 1e-12);
  EXPECT_NEAR(white.Z, kD50.Z, 1e-12);
  // Lab and XYZ convert both ways.
  const Lab lab{37.5, -20, 44};
  const Lab back = XyzToLab(LabToXyz(lab));
  EXPECT_NEAR(back.L, lab.L, 1e-9);
  EXPECT_NEAR(back.a, lab.a, 1e-9);
  EXPECT_NEAR(back.b, lab.b, 1e-9);
}

TEST(InkModel, BarePaperShowsItsWhite) {
  for (const Paper& paper : kPapers) {
    SCOPED_TRACE(paper.media);
    const Bands bands = PaperBands(paper);
    for (double r : bands) {
      EXPECT_GT(r, 0.5);  // a smooth, physically possible reflectance
      EXPECT_LT(r, 1.3);  // brighteners may give back a little more blue than falls on it
    }
    const Lab white = Printed(paper, {}, 2, false);
    EXPECT_NEAR(white.L, paper.white.L, 1e-6);
    EXPECT_NEAR(white.a, paper.white.a, 1e-6);
    EXPECT_NEAR(white.b, paper.white.b, 1e-6);
  }
}

// The colours the header states for the glossy paper (relative to the paper white),
// within 1.5: the numbers the separations and profiles were designed around.
TEST(InkModel, InksAndSecondariesOnGlossyPaper) {
  const Paper& glossy = PaperOf("PhotoGlossy");
  struct Case {
    const char* name;
    std::initializer_list<std::pair<uint8_t, double>> inks;
    Lab expected;
  };
  const Case cases[] = {
      {"cyan", {{1, 1.0}}, {61, -55, -47}},
      {"magenta", {{2, 1.0}}, {50, 72, -12}},
      {"yellow", {{3, 1.0}}, {94, -2, 96}},
      {"green", {{1, 1.0}, {3, 1.0}}, {52, -85, 30}},
      {"red", {{2, 1.0}, {3, 1.0}}, {49, 65, 60}},
      {"blue", {{1, 1.0}, {2, 1.0}}, {16, 27, -57}},
  };
  for (const Case& c : cases) {
    const Lab lab = Printed(glossy, c.inks, 2, true);
    SCOPED_TRACE(testing::Message() << c.name << " " << lab.L << " " << lab.a << " " << lab.b);
    EXPECT_NEAR(lab.L, c.expected.L, 1.5);
    EXPECT_NEAR(lab.a, c.expected.a, 1.5);
    EXPECT_NEAR(lab.b, c.expected.b, 1.5);
  }
}

// Neutral inks print neutral on every paper at any coverage and dot size, and an
// ink the model does not know prints nothing.
TEST(InkModel, NeutralInksPrintNeutral) {
  for (const Paper& paper : kPapers) {
    for (uint8_t code : {0, 7, 11, 14, 15, 16, 99}) {
      for (int size = 0; size < 3; ++size) {
        for (double f : {0.25, 0.6, 1.0}) {
          const Lab lab = Printed(paper, {{code, f}}, size);
          SCOPED_TRACE(testing::Message() << paper.media << " code " << int(code) << " size "
                                          << size << " coverage " << f);
          EXPECT_NEAR(lab.a, 0, 1e-6);
          EXPECT_NEAR(lab.b, 0, 1e-6);
          if (code == 16 || code == 99) {
            EXPECT_NEAR(lab.L, 100, 1e-6);
          }
        }
      }
    }
  }
}

// More ink prints darker: coverage, dot size and the paper's ink density each raise
// the absorption; a light ink is its dark ink's hue, lighter.
TEST(InkModel, MoreInkPrintsDarkerAndLightInksKeepTheirHue) {
  const Paper& glossy = PaperOf("PhotoGlossy");
  const Paper& plain = PaperOf("PlainPaper");
  for (uint8_t code : {0, 1, 2, 3, 4, 5, 14, 15}) {
    SCOPED_TRACE(testing::Message() << "code " << int(code));
    double last = 100;
    for (int i = 1; i <= 10; ++i) {
      const double L = Printed(glossy, {{code, i / 10.0}}).L;
      EXPECT_LT(L, last);
      last = L;
    }
    EXPECT_LT(Printed(glossy, {{code, 1.0}}, 1).L, Printed(glossy, {{code, 1.0}}, 0).L);
    EXPECT_LT(Printed(glossy, {{code, 1.0}}, 2).L, Printed(glossy, {{code, 1.0}}, 1).L);
    EXPECT_LT(Printed(glossy, {{code, 1.0}}).L, Printed(plain, {{code, 1.0}}).L);
  }
  for (auto [dark, light] : {std::pair<uint8_t, uint8_t>{1, 4}, {2, 5}}) {
    const Lab d = Printed(glossy, {{dark, 1.0}}), l = Printed(glossy, {{light, 1.0}});
    EXPECT_GT(l.L, d.L + 15);
    EXPECT_NEAR(Hue(l), Hue(d), 12) << int(dark);
  }
}

// The combining rule, band by band: half a layer of large dots passes
// (0.5 + 0.5 t^(1/n))^n of the light, which lies between the mean of the covered and
// the bare halves (n = 1) and the covered half's t^(1/2) (n = 2, full scattering).
TEST(InkModel, YuleNielsenMeanOfEachBand) {
  const Paper& glossy = PaperOf("PhotoGlossy");
  const Bands t = InkTransmittance(2, glossy);
  Bands roots = AllLight();
  const double half[3] = {0, 0, 0.5};
  const InkLayer layer(2, glossy);
  layer.Apply(half, &roots);
  const double n = glossy.yuleNielsen;
  for (size_t b = 0; b < kBandCount; ++b) {
    const double passed = std::pow(roots[b], n);
    EXPECT_NEAR(passed, std::pow(0.5 + 0.5 * std::pow(t[b], 1 / n), n), 1e-12);
    EXPECT_LE(passed, 0.5 + 0.5 * t[b] + 1e-12);
    EXPECT_GE(passed, std::sqrt(t[b]) - 1e-12);
  }
  // Two inks multiply: the print of both is the product of each one's bands.
  Bands both = AllLight(), cyan = AllLight(), yellow = AllLight();
  const double full[3] = {0, 0, 1};
  InkLayer(1, glossy).Apply(full, &both);
  InkLayer(3, glossy).Apply(full, &both);
  InkLayer(1, glossy).Apply(full, &cyan);
  InkLayer(3, glossy).Apply(full, &yellow);
  for (size_t b = 0; b < kBandCount; ++b) EXPECT_NEAR(both[b], cyan[b] * yellow[b], 1e-15);
}

}  // namespace
}  // namespace dotgen::inkmodel
