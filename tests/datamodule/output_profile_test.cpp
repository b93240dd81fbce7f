// The output profiles of the data module, read back with Little CMS: one per
// colour-conversion block and one per pair of block and dot table that prints
// otherwise, each the model through its own dot table, a B2A that inverts the A2B on
// the printer's gamut, and neutral greys.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "datamodule/module_file.h"
#include "datamodule/opened_profile.h"
#include "host_resources.h"
#include "output_profiles.h"
#include "colour_tables.h"
#include "platform/resources.h"
#include "print_modes.h"
#include "printed_colour.h"

namespace dotgen::test {
namespace {

using datamodule::kOutputProfileType;
using datamodule::Media;
using datamodule::Medias;
using datamodule::PrintMode;

// A profile of the module: a colour block's own (through the medium's reference dot
// table), or that of a pair of block and a dot table that prints otherwise.
struct ProfileCase {
  const Media* media;
  const PrintMode* mode;  // the dot table the profile prints through
  uint32_t name;          // its resource name
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
  *out << c.media->name << " block " << c.media->cmmId << " dot table " << c.mode->dotTable;
}

std::vector<ProfileCase> EveryProfile() {
  std::vector<ProfileCase> cases;
  for (const Media& media : Medias()) {
    cases.push_back({&media, &datamodule::ReferenceModeOf(media),
                     static_cast<uint32_t>(media.cmmId)});
  }
  for (const datamodule::ModeProfile& group : datamodule::ModeProfiles()) {
    for (const PrintMode* mode : group.modes) {
      cases.push_back({group.media, mode,
                       datamodule::PairProfileName(group.media->cmmId, mode->dotTable)});
    }
  }
  return cases;
}

class OutputProfileTest : public testing::TestWithParam<ProfileCase> {
 protected:
  void SetUp() override {
    const std::vector<uint8_t>& image = ModuleImage();
    ASSERT_FALSE(image.empty());
    const std::span<const uint8_t> bytes =
        ResourceImageFind(image, kOutputProfileType, GetParam().name);
    ASSERT_NE(bytes.data(), nullptr) << "no profile named " << GetParam().name;
    ASSERT_TRUE(opened_.Open(bytes, TYPE_CMYK_DBL));
  }
  const Media& media() const { return *GetParam().media; }
  // A pair's profile: a mode whose dot table is not the one the block's separation
  // was balanced through.
  bool pair() const { return GetParam().name > 65535; }

  // Device values in percent, as Little CMS takes CMYK doubles.
  cmsCIELab Printed(double c, double m, double y, double k) const {
    const double cmyk[4] = {c * 100, m * 100, y * 100, k * 100};
    cmsCIELab lab;
    cmsDoTransform(opened_.toLab, cmyk, &lab, 1);
    return lab;
  }
  cmsCIELab RoundTrip(const cmsCIELab& lab, double cmyk[4]) const {
    cmsDoTransform(opened_.toDevice, &lab, cmyk, 1);
    return Printed(cmyk[0] / 100, cmyk[1] / 100, cmyk[2] / 100, cmyk[3] / 100);
  }

  OpenedProfile opened_;
};

TEST_P(OutputProfileTest, DescribesAnOutputProfileOfTheBlock) {
  EXPECT_EQ(cmsGetDeviceClass(opened_.profile), cmsSigOutputClass);
  EXPECT_EQ(cmsGetColorSpace(opened_.profile), cmsSigCmykData);
  EXPECT_EQ(cmsGetPCS(opened_.profile), cmsSigLabData);
  for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigBToA0Tag, cmsSigBToA1Tag,
                              cmsSigGamutTag, cmsSigMediaWhitePointTag}) {
    EXPECT_TRUE(cmsIsTag(opened_.profile, tag)) << std::hex << tag;
  }
  char text[128] = {};
  cmsGetProfileInfoASCII(opened_.profile, cmsInfoDescription, "en", "US", text, sizeof text);
  EXPECT_NE(std::string(text).find(media().name), std::string::npos) << text;
  // The paper white: a little below a perfect white.
  const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(opened_.profile, cmsSigMediaWhitePointTag));
  ASSERT_NE(white, nullptr);
  EXPECT_GT(white->Y, 0.75);
  EXPECT_LT(white->Y, 0.95);
}

// Colours inside the gamut come back through B2A and A2B: the
// colours that C, M and Y print with a grey component below where black starts (the
// A2B of a device grid), and the points of a Lab grid that lie wholly within cells
// the profile's gamut tag marks as printable.
TEST_P(OutputProfileTest, LabThroughB2AAndA2BComesBack) {
  std::vector<cmsCIELab> colours;
  for (int c = 0; c <= 6; ++c) {
    for (int m = 0; m <= 6; ++m) {
      for (int y = 0; y <= 6; ++y) {
        // Below a grey component of 0.35 the profile's inverse uses no black, so
        // these colours are printed by the same C, M, Y through either direction.
        if (std::min({c, m, y}) <= 2) colours.push_back(Printed(c / 6.0, m / 6.0, y / 6.0, 0));
      }
    }
  }
  const size_t deviceColours = colours.size();
  cmsHTRANSFORM gamut = cmsCreateTransform(opened_.lab, TYPE_Lab_DBL, nullptr, TYPE_GRAY_8,
                                           INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_EQ(gamut, nullptr) << "a gamut check needs the proofing form";
  const cmsPipeline* tag = static_cast<const cmsPipeline*>(cmsReadTag(opened_.profile, cmsSigGamutTag));
  ASSERT_NE(tag, nullptr);
  for (double L = 10; L <= 95; L += 8.5) {
    for (double a = -80; a <= 80; a += 16) {
      for (double b = -80; b <= 80; b += 16) {
        const cmsCIELab lab{L, a, b};
        // The tag takes Lab in the v2 encoding of its table, as 0..1 floats.
        cmsUInt16Number encoded[3];
        cmsFloat2LabEncodedV2(encoded, &lab);
        const cmsFloat32Number in[3] = {encoded[0] / 65535.0f, encoded[1] / 65535.0f,
                                        encoded[2] / 65535.0f};
        cmsFloat32Number out[1];
        cmsPipelineEvalFloat(in, out, tag);
        if (out[0] == 0) colours.push_back(lab);
      }
    }
  }
  // The tag marks a good share of the Lab grid as printable.
  EXPECT_GT(colours.size() - deviceColours, 10u) << media().name;
  double worst = 0;
  cmsCIELab worstLab{};
  size_t withinOne = 0;
  for (const cmsCIELab& lab : colours) {
    double cmyk[4];
    const cmsCIELab back = RoundTrip(lab, cmyk);
    const double e = cmsCIE2000DeltaE(&lab, &back, 1, 1, 1);
    if (e > worst) worst = e, worstLab = lab;
    withinOne += e <= 1.0;
  }
  // The aim is CIEDE2000 1.0 everywhere. Now 97 to 99 % of the colours come back
  // within 1.0 and the worst within 1.1 to 1.5, in light magentas (where the light
  // ink hands over to the dark one) and in dark blues near the gamut's edge, where
  // the inverse table is steep between its nodes. Tight enough to catch a broken
  // inversion or a wrong encoding (errors of 10 and more).
  // The pairs' profiles invert a device whose grey balance was solved for another dot
  // table, which makes the table steeper: the one-bit plain-paper profile brings
  // 94.7 % back within 1.0, the worst 1.64, in a dark blue.
  EXPECT_GE(withinOne * 100, colours.size() * (pair() ? 94 : 96))
      << media().name << ": " << withinOne << " of " << colours.size() << " within 1.0";
  EXPECT_LE(worst, pair() ? 1.7 : 1.6) << media().name << ": worst at L*a*b* " << worstLab.L
                                       << " " << worstLab.a << " " << worstLab.b;
}

// Greys: the B2A of (L, 0, 0) prints neutral, and so does C = M = Y through the dot
// table the block's grey balance was solved for. Through another dot table C = M = Y
// is not neutral (one-bit dots print it some 3 b* yellow); the pair's profile says
// so, and its B2A makes the grey neutral all the same (L* within 1.2 there: 1.11 at
// L* 43 on one-bit plain paper).
TEST_P(OutputProfileTest, GreysPrintNeutral) {
  const cmsCIELab darkest = Printed(1, 1, 1, 1);
  for (int i = 0; i <= 20; ++i) {
    const double L = darkest.L + 1 + (99 - darkest.L) * i / 20.0;
    const cmsCIELab grey{L, 0, 0};
    double cmyk[4];
    const cmsCIELab printed = RoundTrip(grey, cmyk);
    SCOPED_TRACE(testing::Message() << media().name << " L* " << L);
    EXPECT_LE(std::fabs(printed.a), 1.5);
    EXPECT_LE(std::fabs(printed.b), 1.5);
    EXPECT_NEAR(printed.L, L, pair() ? 1.2 : 1.0)
        << cmyk[0] << " " << cmyk[1] << " " << cmyk[2] << " " << cmyk[3];
  }
  for (int i = 0; i <= 12 && !pair(); ++i) {
    const cmsCIELab printed = Printed(i / 12.0, i / 12.0, i / 12.0, 0);
    SCOPED_TRACE(testing::Message() << media().name << " C=M=Y=" << i / 12.0);
    EXPECT_LE(std::fabs(printed.a), 1.5);
    EXPECT_LE(std::fabs(printed.b), 1.5);
  }
}

// Black comes in with darkness only: light colours carry none. (The colours lie
// inside every medium's gamut; one just outside plain paper's is printed by its
// nearest printable colour, which may have a grey component where black starts.)
TEST_P(OutputProfileTest, LightColoursCarryNoBlack) {
  for (const cmsCIELab& lab : {cmsCIELab{90, 0, 0}, cmsCIELab{80, 20, -10},
                               cmsCIELab{80, -12, 24}}) {
    double cmyk[4];
    RoundTrip(lab, cmyk);
    EXPECT_LT(cmyk[3], 0.5) << media().name << " L* " << lab.L;
  }
  const cmsCIELab darkest = Printed(1, 1, 1, 1);
  double cmyk[4];
  RoundTrip(cmsCIELab{darkest.L + 2, 0, 0}, cmyk);
  EXPECT_GT(cmyk[3], 50) << media().name;
}

// Colours far outside the gamut keep their kind of hue and some of their chroma:
// sRGB's primaries, secondaries and light greens print as a colour of their kind, not
// as bare paper, a grey or a neighbouring hue. (The inks' own hues lie up to some 40
// degrees from sRGB's: the cyan ink is bluer than sRGB's cyan.)
TEST_P(OutputProfileTest, ColoursOutsideTheGamutKeepTheirHue) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_8, opened_.lab, TYPE_Lab_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, 0);
  const uint8_t colours[][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {0, 255, 255},
                                {255, 0, 255}, {255, 255, 0}, {128, 255, 0}, {0, 255, 128},
                                {0, 160, 0},   {90, 255, 90}};
  for (const auto& rgb : colours) {
    cmsCIELab source;
    cmsDoTransform(toLab, rgb, &source, 1);
    double cmyk[4];
    const cmsCIELab printed = RoundTrip(source, cmyk);
    const double chroma = std::hypot(printed.a, printed.b);
    const double turn = std::remainder(std::atan2(printed.b, printed.a) -
                                           std::atan2(source.b, source.a),
                                       2 * M_PI) * 180 / M_PI;
    EXPECT_GT(chroma, 15) << "rgb " << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2])
                          << " prints L " << printed.L << " a " << printed.a << " b " << printed.b;
    EXPECT_LT(std::abs(turn), 60) << "rgb " << int(rgb[0]) << " " << int(rgb[1]) << " "
                                  << int(rgb[2]) << " turns by " << turn << " degrees";
  }
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
}

// The forward table is what the ink model prints through the block's separation and
// the profile's own dot table: at the table's nodes it gives the model's colour. A
// profile of a one-bit mode made through the two-bit table (or the other way round)
// is several L* off.
TEST_P(OutputProfileTest, TheForwardTableIsTheModelThroughItsDotTable) {
  const datamodule::Separation separation(media());
  const datamodule::PrintedColour printed(
      *GetParam().mode, std::span<const uint8_t>(datamodule::kClutPlaneCodes));
  double worst = 0;
  for (int c = 0; c <= 12; c += 3) {
    for (int m = 0; m <= 12; m += 4) {
      for (int y = 0; y <= 12; y += 6) {
        for (int k = 0; k <= 12; k += 6) {
          double inks[datamodule::kClutPlanes];
          separation.Inks(c / 12.0, m / 12.0, y / 12.0, k / 12.0, inks);
          const auto model = printed.Relative(inks);
          const cmsCIELab want{model.L, model.a, model.b};
          const cmsCIELab got = Printed(c / 12.0, m / 12.0, y / 12.0, k / 12.0);
          worst = std::max(worst, cmsCIE2000DeltaE(&want, &got, 1, 1, 1));
        }
      }
    }
  }
  EXPECT_LT(worst, 0.1) << "dot table " << GetParam().mode->dotTable;
}

INSTANTIATE_TEST_SUITE_P(EveryBlockAndMode, OutputProfileTest, testing::ValuesIn(EveryProfile()));

}  // namespace
}  // namespace dotgen::test
