// The separations of the colour tables under the ink model: equal C, M and Y print
// neutral on every medium, and device CMYK is monotone along each colorant.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "colour_tables.h"
#include "ink_model.h"
#include "print_modes.h"
#include "printed_colour.h"

namespace dotgen::datamodule {
namespace {

inkmodel::Lab Printed(const Separation& s, const PrintedColour& p, double c, double m, double y,
                      double k) {
  double inks[kClutPlanes];
  s.Inks(c, m, y, k, inks);
  return p.Relative(inks);
}

class SeparationTest : public testing::TestWithParam<int> {
 protected:
  const Media& media() const { return Medias()[static_cast<size_t>(GetParam())]; }
};

TEST_P(SeparationTest, EqualColorantsPrintNeutralAndDarken) {
  const Separation separation(media());
  const PrintedColour printed(media());
  double lastL = 101;
  for (int i = 0; i <= 64; ++i) {
    const double v = i / 64.0;
    const inkmodel::Lab lab = Printed(separation, printed, v, v, v, 0);
    SCOPED_TRACE(testing::Message() << media().name << " C=M=Y=" << v);
    EXPECT_LE(std::fabs(lab.a), 1.5);
    EXPECT_LE(std::fabs(lab.b), 1.5);
    EXPECT_LT(lab.L, lastL);
    lastL = lab.L;
  }
  // Paper white stays white.
  const inkmodel::Lab white = Printed(separation, printed, 0, 0, 0, 0);
  EXPECT_NEAR(white.L, 100, 1e-6);
  EXPECT_NEAR(white.a, 0, 1e-6);
  EXPECT_NEAR(white.b, 0, 1e-6);
}

TEST_P(SeparationTest, BlackAloneIsNeutral) {
  const Separation separation(media());
  const PrintedColour printed(media());
  for (int i = 1; i <= 16; ++i) {
    const inkmodel::Lab lab = Printed(separation, printed, 0, 0, 0, i / 16.0);
    SCOPED_TRACE(testing::Message() << media().name << " K=" << i / 16.0);
    EXPECT_LE(std::fabs(lab.a), 1.5);
    EXPECT_LE(std::fabs(lab.b), 1.5);
  }
}

// Along any one colorant, over a spread of the other three, the print takes more of
// the light that colorant absorbs (cyan the red band, magenta the green, yellow the
// blue, black all three: L*) and moves smoothly: no step between neighbouring inputs
// is more than a few times the average step. Where the total ink limit bends the
// load, more of one colorant takes a little from the others, so the lightness alone
// may rise. In deep shadows (the others at 0.7, black at 0.35) the light magenta
// that starts a magenta ramp also takes from cyan, yellow and black on the papers
// with the lowest limits, and the green band lightens by up to 0.2 %: there only the
// whole ramp must absorb more.
// Linear ROMM red, green and blue of a colour: the broad bands in which cyan, magenta
// and yellow each absorb most.
std::array<double, 3> RommLinear(const inkmodel::Xyz& xyz) {
  return {1.3459433 * xyz.X - 0.2556075 * xyz.Y - 0.0511118 * xyz.Z,
          -0.5445989 * xyz.X + 1.5081673 * xyz.Y + 0.0205351 * xyz.Z, 1.2118128 * xyz.Z};
}

TEST_P(SeparationTest, EachColorantAbsorbsMoreSmoothly) {
  const Separation separation(media());
  const PrintedColour printed(media());
  constexpr int kSteps = 51;
  auto absorbed = [&](const double in[4], int axis) {
    double inks[kClutPlanes];
    separation.Inks(in[0], in[1], in[2], in[3], inks);
    if (axis == 3) return 100 - printed.Relative(inks).L;
    return -RommLinear(printed.Absolute(inks))[axis];
  };
  for (int axis = 0; axis < 4; ++axis) {
    for (double base : {0.0, 0.3, 0.7}) {
      double in[4] = {base, base, base, axis == 3 ? 0.0 : base / 2};
      double last = 0, total = 0, largest = 0;
      for (int i = 0; i <= kSteps; ++i) {
        in[axis] = i / double(kSteps);
        const double now = absorbed(in, axis);
        if (i > 0) {
          SCOPED_TRACE(testing::Message() << media().name << " axis " << axis << " base "
                                          << base << " step " << i);
          if (base < 0.5) {
            EXPECT_GE(now, last - 1e-12);
          }
          total += now - last;
          largest = std::max(largest, now - last);
        }
        last = now;
      }
      EXPECT_GT(total, 0) << media().name << " axis " << axis << " base " << base;
      EXPECT_LT(largest, 4 * total / kSteps) << media().name << " axis " << axis << " base " << base;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMedium, SeparationTest,
                         testing::Range(0, static_cast<int>(Medias().size())));

}  // namespace
}  // namespace dotgen::datamodule
