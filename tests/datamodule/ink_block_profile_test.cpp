// The output profiles of the extended module, read back with Little CMS: a grey
// profile per ink block whose A2B is the ink model's print of the block's grey ramp
// and whose B2A inverts its L*, and the classic rows' block 11 under both its names.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "datamodule/module_file.h"
#include "datamodule/opened_profile.h"
#include "host_resources.h"
#include "ink_block_profiles.h"
#include "ink_model.h"
#include "platform/resources.h"
#include "print_modes.h"

namespace dotgen::test {
namespace {

using datamodule::InkBlockColour;
using datamodule::kOutputProfileType;

std::span<const uint8_t> ProfileBytes(const std::vector<uint8_t>& image, int32_t block) {
  return ResourceImageFind(image, kOutputProfileType, static_cast<uint32_t>(block));
}

class InkBlockProfileTest : public testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    const std::vector<uint8_t>& image = ExtendedModuleImage();
    ASSERT_FALSE(image.empty());
    const std::span<const uint8_t> bytes = ProfileBytes(image, GetParam());
    ASSERT_NE(bytes.data(), nullptr) << "no profile for ink block " << GetParam();
    ASSERT_TRUE(opened_.Open(bytes, TYPE_GRAY_16));
  }

  // The profile's A2B at device grey `grey` (0..65535, 257 per level).
  cmsCIELab Printed(uint16_t grey) const {
    cmsCIELab lab;
    cmsDoTransform(opened_.toLab, &grey, &lab, 1);
    return lab;
  }
  uint16_t Device(const cmsCIELab& lab) const {
    uint16_t grey = 0;
    cmsDoTransform(opened_.toDevice, &lab, &grey, 1);
    return grey;
  }

  OpenedProfile opened_;
};

TEST_P(InkBlockProfileTest, DescribesAGreyOutputProfileOfTheBlock) {
  const InkBlockColour colour(GetParam());
  EXPECT_EQ(cmsGetDeviceClass(opened_.profile), cmsSigOutputClass);
  EXPECT_EQ(cmsGetColorSpace(opened_.profile), cmsSigGrayData);
  EXPECT_EQ(cmsGetPCS(opened_.profile), cmsSigLabData);
  for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,
                              cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigMediaWhitePointTag}) {
    EXPECT_TRUE(cmsIsTag(opened_.profile, tag)) << std::hex << tag;
  }
  char text[128] = {};
  cmsGetProfileInfoASCII(opened_.profile, cmsInfoDescription, "en", "US", text, sizeof text);
  EXPECT_NE(std::string(text).find(colour.media().name), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("ink block " + std::to_string(GetParam())), std::string::npos)
      << text;
  const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(opened_.profile, cmsSigMediaWhitePointTag));
  ASSERT_NE(white, nullptr);
  const inkmodel::Xyz paper = colour.PaperWhite();
  EXPECT_NEAR(white->X, paper.X, 1e-3);
  EXPECT_NEAR(white->Y, paper.Y, 1e-3);
  EXPECT_NEAR(white->Z, paper.Z, 1e-3);
}

// The A2B is the model's grey ramp: level by level within a small fraction of a
// CIEDE2000 unit, L* rising strictly from the darkest level to the paper, and what
// the model prints is neutral at every level.
TEST_P(InkBlockProfileTest, TheGreyRampRisesAndPrintsNeutral) {
  const InkBlockColour colour(GetParam());
  double lastL = -1;
  for (int level = 0; level <= 255; ++level) {
    SCOPED_TRACE(testing::Message() << "block " << GetParam() << " level " << level);
    const cmsCIELab got = Printed(static_cast<uint16_t>(level * 257));
    const inkmodel::Lab model = colour.Relative(level);
    const cmsCIELab want{model.L, model.a, model.b};
    EXPECT_LE(cmsCIE2000DeltaE(&want, &got, 1, 1, 1), 0.2)
        << "profile " << got.L << " " << got.a << " " << got.b << ", model " << want.L;
    EXPECT_GT(got.L, lastL);
    lastL = got.L;
    EXPECT_LE(std::fabs(model.a), 1.5);
    EXPECT_LE(std::fabs(model.b), 1.5);
  }
  EXPECT_NEAR(lastL, 100, 0.05);  // white is the paper
}

// Lab(L, 0, 0) through B2A and A2B comes back for every L* in the block's range. The
// B2A places the lightness (what the inversion controls, measured with the printed
// colour's own a* and b* on both sides) within CIEDE2000 0.1; the whole difference,
// which takes in any tint of the composite inks in the shadows as well (a grey device
// cannot take it out), within 1.0 (0.16 now: the composite is balanced to print
// neutral).
TEST_P(InkBlockProfileTest, GreysComeBackThroughB2AAndA2B) {
  const InkBlockColour colour(GetParam());
  const double darkest = colour.Relative(0).L;
  double worstLightness = 0, worst = 0;
  for (double L = darkest + 0.25; L < 100; L += 0.25) {
    const cmsCIELab grey{L, 0, 0};
    const cmsCIELab back = Printed(Device(grey));
    const cmsCIELab sameTint{L, back.a, back.b};
    worstLightness = std::max(worstLightness, cmsCIE2000DeltaE(&sameTint, &back, 1, 1, 1));
    worst = std::max(worst, cmsCIE2000DeltaE(&grey, &back, 1, 1, 1));
  }
  EXPECT_LE(worstLightness, 0.1) << "block " << GetParam();
  EXPECT_LE(worst, 1.0) << "block " << GetParam();
  // The ends, as the host's 8-bit grey takes them: the paper white prints no ink
  // (level 255), and below the darkest level the darkest level serves.
  cmsHTRANSFORM eightBit = cmsCreateTransform(opened_.lab, TYPE_Lab_DBL, opened_.profile, TYPE_GRAY_8,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(eightBit, nullptr);
  const cmsCIELab ends[2] = {{100, 0, 0}, {std::max(0.0, darkest - 1), 0, 0}};
  uint8_t level[2] = {};
  cmsDoTransform(eightBit, ends, level, 2);
  cmsDeleteTransform(eightBit);
  EXPECT_EQ(level[0], 255);
  EXPECT_EQ(level[1], 0);
}

// The neutral target: a colour goes to the grey of its lightness.
TEST_P(InkBlockProfileTest, AColourPrintsAsTheGreyOfItsLightness) {
  for (double L : {20.0, 45.0, 70.0, 90.0}) {
    const uint16_t grey = Device(cmsCIELab{L, 0, 0});
    for (const cmsCIELab colour : {cmsCIELab{L, 40, 20}, cmsCIELab{L, -30, -45}}) {
      EXPECT_NEAR(Device(colour), grey, 2) << "L* " << L << " a* " << colour.a;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryInkBlock, InkBlockProfileTest,
                         testing::Values(datamodule::kExtGlossyEightInks,
                                         datamodule::kExtPlainEightInks,
                                         datamodule::kExtGlossyTenInks));

// The classic rows' four-input block carries the documented module's profile of
// block 11, byte for byte, under 11 and 1011; the RGB block, which the engines do not
// print, has none.
TEST(ExtendedModuleProfiles, ClassicRowsShareBlock11sProfile) {
  const std::span<const uint8_t> documented = ProfileBytes(ModuleImage(), 11);
  ASSERT_FALSE(documented.empty());
  for (int32_t block : {11, 1011}) {
    const std::span<const uint8_t> extended = ProfileBytes(ExtendedModuleImage(), block);
    EXPECT_TRUE(std::equal(documented.begin(), documented.end(), extended.begin(), extended.end()))
        << "block " << block;
  }
  EXPECT_TRUE(ProfileBytes(ExtendedModuleImage(), 31).empty());
}

}  // namespace
}  // namespace dotgen::test
