// Colour management through the whole host: picture -> source profile -> the data
// module's output profile -> colour tables -> dots -> soft proof, measured in CIELAB.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datamodule/module_file.h"
#include "platform/resources.h"
#include "support/host_cli.h"
#include "tools/colour_manage.h"
#include "tools/soft_proof.h"

namespace {

using namespace dotgen::test_host;

// Patches side by side on a page 9600 pixels wide and 400 lines tall at 1440 x 720:
// the proof has cells of 8 x 4 pixels, enough dots to stand for the tint.
constexpr int kWidth = 9600, kHeight = 400;

struct Rgb {
  uint16_t r, g, b;
};

TestPng Patches(const std::vector<Rgb>& colours) {
  TestPng image = Layout(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb& c = colours[x * colours.size() / kWidth];
      image.samples.insert(image.samples.end(), {c.r, c.g, c.b});
    }
  }
  return image;
}

// Little CMS: a profile closed at the end of its scope.
struct Profile {
  cmsHPROFILE handle;
  explicit Profile(cmsHPROFILE h) : handle(h) {}
  ~Profile() {
    if (handle != nullptr) cmsCloseProfile(handle);
  }
};

// The Lab (D50, relative colorimetric) of 8-bit samples in `profile`.
cmsCIELab LabOf(cmsHPROFILE profile, const uint8_t rgb[3]) {
  Profile lab(cmsCreateLab4Profile(nullptr));
  cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_8, lab.handle, TYPE_Lab_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsCIELab out{};
  cmsDoTransform(t, rgb, &out, 1);
  cmsDeleteTransform(t);
  return out;
}

// The mean colour of each patch of a proof, in linear light over the middle half of
// the patch, as Lab.
std::vector<cmsCIELab> PatchColours(const RgbPicture& proof, size_t patches) {
  Profile srgb(cmsCreate_sRGBProfile());
  Profile xyz(cmsCreateXYZProfile());
  cmsHTRANSFORM t = cmsCreateTransform(srgb.handle, TYPE_RGB_8, xyz.handle, TYPE_XYZ_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  std::vector<cmsCIELab> out;
  const uint32_t across = proof.width / static_cast<uint32_t>(patches);
  for (size_t p = 0; p < patches; ++p) {
    cmsCIEXYZ sum{0, 0, 0};
    int n = 0;
    for (uint32_t y = proof.height / 4; y < proof.height * 3 / 4; ++y) {
      for (uint32_t x = p * across + across / 4; x < p * across + across * 3 / 4; ++x) {
        cmsCIEXYZ v;
        cmsDoTransform(t, &proof.pixels[(size_t{y} * proof.width + x) * 3], &v, 1);
        sum.X += v.X, sum.Y += v.Y, sum.Z += v.Z;
        ++n;
      }
    }
    const cmsCIEXYZ mean{sum.X / n, sum.Y / n, sum.Z / n};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &mean);
    out.push_back(lab);
  }
  cmsDeleteTransform(t);
  return out;
}

std::string Describe(const cmsCIELab& lab) {
  char text[64];
  std::snprintf(text, sizeof text, "Lab %.1f %.1f %.1f", lab.L, lab.a, lab.b);
  return text;
}

// Halftones on the glossy photo paper at 1440 x 720, two bits.
CliRun Photo(const std::string& png, const std::string& dir, const std::string& extra) {
  return RunDotgen("halftone " + png + " -o " + dir +
                   " --res 1440x720 --bits 2 --media 103 --inks 15 " + extra);
}

std::string Fresh(const std::string& name) {
  const std::string top = "/tmp/dotgen-colour-" + name;
  EXPECT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
  return top;
}

// Colours inside the glossy paper's gamut come back in the proof as they went in:
// the conversion, the separations and the proof all follow one ink model. Relative
// intent and a media-relative proof, so that the paper's tint does not count.
TEST(ColourManage, FlatPatchesComeBackInTheProof) {
  const std::string top = Fresh("patches");
  const std::vector<Rgb> colours = {{200, 150, 120}, {128, 128, 128}, {90, 110, 160},
                                    {120, 150, 90},  {220, 200, 120}, {60, 60, 60}};
  ASSERT_TRUE(WriteTestPng(top + "/in.png", Patches(colours)));
  CliRun run = Photo(top + "/in.png", top + "/out", "--intent relative --proof-white media-relative");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("colour: sRGB (the picture declares no colour space) to colour block 15, "
                         "relative intent, 8-bit transform"),
            std::string::npos)
      << run.out;
  const RgbPicture proof = ReadRgbPng(top + "/out/preview.png");
  ASSERT_EQ(proof.width, 1200u);
  ASSERT_EQ(proof.height, 100u);
  const std::vector<cmsCIELab> got = PatchColours(proof, colours.size());
  Profile srgb(cmsCreate_sRGBProfile());
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(colours[i].r), static_cast<uint8_t>(colours[i].g),
                            static_cast<uint8_t>(colours[i].b)};
    const cmsCIELab want = LabOf(srgb.handle, rgb);
    EXPECT_LE(cmsCIE2000DeltaE(&want, &got[i], 1, 1, 1), 2.0)
        << "patch " << i << ": wanted " << Describe(want) << ", proof " << Describe(got[i]);
  }
}

// A wide-gamut RGB profile (the primaries of a wide-gamut working space, gamma 2.2).
std::vector<uint8_t> WideGamutProfile() {
  const cmsCIExyY white{0.3457, 0.3585, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "wide test RGB");
  cmsWriteTag(profile.handle, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile.handle, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile.handle, bytes.data(), &size);
  return bytes;
}

// The picture's own colour space decides what its numbers mean: the same samples
// tagged with a wide-gamut profile (embedded, or handed with --profile), or with
// linear gAMA, print the colour that space gives them, not the sRGB colour.
TEST(ColourManage, ThePicturesOwnColourSpaceIsHonoured) {
  const std::string top = Fresh("source");
  const std::vector<uint8_t> wide = WideGamutProfile();
  {
    std::FILE* f = std::fopen((top + "/wide.icc").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(wide.data(), 1, wide.size(), f);
    std::fclose(f);
  }
  // Muted colours, inside the glossy gamut whichever way they are read.
  const std::vector<Rgb> colours = {{150, 120, 110}, {90, 120, 160}, {120, 140, 100}};
  Profile wideProfile(cmsOpenProfileFromMem(wide.data(), static_cast<cmsUInt32Number>(wide.size())));
  Profile srgb(cmsCreate_sRGBProfile());
  // Linear samples: encoded with gamma 1, as gAMA 1.0 says.
  cmsToneCurve* one = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* ones[3] = {one, one, one};
  const cmsCIExyY d65{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE srgbPrimaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  Profile linear(cmsCreateRGBProfile(&d65, &srgbPrimaries, ones));
  cmsFreeToneCurve(one);

  TestPng embedded = Patches(colours);
  embedded.iccProfile = wide;
  TestPng tagged = Patches(colours);
  tagged.srgb = true;
  TestPng gamma = Patches(colours);
  gamma.gamma = 1.0;
  const struct {
    const char* name;
    TestPng image;
    std::string options;
    cmsHPROFILE meaning;
    const char* source;
  } cases[] = {
      {"embedded", embedded, "", wideProfile.handle, "embedded profile \"wide test RGB\""},
      {"assigned", Patches(colours), "--profile " + top + "/wide.icc", wideProfile.handle,
       "profile /tmp/dotgen-colour-source/wide.icc"},
      {"gama", gamma, "", linear.handle, "gAMA 1.00000 with sRGB primaries"},
      {"srgb", tagged, "", srgb.handle, "sRGB (sRGB chunk)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = top + "/" + c.name + ".png";
    ASSERT_TRUE(WriteTestPng(png, c.image));
    CliRun run = Photo(png, top + "/" + c.name, "--intent relative --proof-white media-relative " +
                                                    c.options);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find(std::string("colour: ") + c.source + " to colour block 15"),
              std::string::npos)
        << run.out;
    const std::vector<cmsCIELab> got =
        PatchColours(ReadRgbPng(top + "/" + c.name + "/preview.png"), colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
      const uint8_t rgb[3] = {static_cast<uint8_t>(colours[i].r),
                              static_cast<uint8_t>(colours[i].g),
                              static_cast<uint8_t>(colours[i].b)};
      const cmsCIELab want = LabOf(c.meaning, rgb);
      const cmsCIELab asSrgb = LabOf(srgb.handle, rgb);
      EXPECT_LE(cmsCIE2000DeltaE(&want, &got[i], 1, 1, 1), 2.0)
          << "patch " << i << ": wanted " << Describe(want) << ", proof " << Describe(got[i]);
      if (c.meaning != srgb.handle) {
        // The spaces tell these colours well apart, so reading them as sRGB would show.
        ASSERT_GT(cmsCIE2000DeltaE(&want, &asSrgb, 1, 1, 1), 6.0) << "patch " << i;
      }
    }
  }
}

// A grey PNG with no colour chunks reads as sRGB grey and prints neutral.
TEST(ColourManage, GreyPicturesPrintNeutral) {
  const std::string top = Fresh("grey");
  TestPng grey = Layout(kWidth, kHeight, 8, PNG_COLOR_TYPE_GRAY);
  const uint16_t levels[3] = {60, 128, 200};
  for (int y = 0; y < kHeight; ++y) {
    for (uint16_t v : levels) grey.samples.insert(grey.samples.end(), kWidth / 3, v);
  }
  ASSERT_TRUE(WriteTestPng(top + "/grey.png", grey));
  CliRun run = Photo(top + "/grey.png", top + "/out", "--intent relative --proof-white media-relative");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<cmsCIELab> got = PatchColours(ReadRgbPng(top + "/out/preview.png"), 3);
  Profile srgb(cmsCreate_sRGBProfile());
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(levels[i]), static_cast<uint8_t>(levels[i]),
                            static_cast<uint8_t>(levels[i])};
    const cmsCIELab want = LabOf(srgb.handle, rgb);
    EXPECT_LE(cmsCIE2000DeltaE(&want, &got[i], 1, 1, 1), 2.0) << Describe(got[i]);
    EXPECT_LE(std::abs(got[i].a), 1.5) << Describe(got[i]);
    EXPECT_LE(std::abs(got[i].b), 1.5) << Describe(got[i]);
  }
}

// What an ink block's grey profile says an 8-bit sRGB colour prints as: through the
// host's transform (relative intent, black-point compensation) to the device grey,
// and through the profile's A2B back to Lab.
cmsCIELab PredictedGrey(int block, const uint8_t rgb[3]) {
  const std::vector<uint8_t> module = dotgen::test::ReadWholeFile(DOTGEN_DATAMODULE_EXT_RES);
  const std::span<const uint8_t> bytes =
      dotgen::ResourceImageFind(module, 5000, static_cast<uint32_t>(block));
  Profile profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  Profile srgb(cmsCreate_sRGBProfile());
  Profile lab(cmsCreateLab4Profile(nullptr));
  cmsCIELab out{-1, 0, 0};
  if (profile.handle == nullptr) return out;
  cmsHTRANSFORM in =
      cmsCreateTransform(srgb.handle, TYPE_RGB_8, profile.handle, TYPE_GRAY_8,
                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
  cmsHTRANSFORM back = cmsCreateTransform(profile.handle, TYPE_GRAY_8, lab.handle, TYPE_Lab_DBL,
                                          INTENT_RELATIVE_COLORIMETRIC, 0);
  uint8_t grey = 0;
  cmsDoTransform(in, rgb, &grey, 1);
  cmsDoTransform(back, &grey, &out, 1);
  cmsDeleteTransform(in);
  cmsDeleteTransform(back);
  return out;
}

// The extended rows print through their ink block's grey profile: a grey comes back
// in the proof as it went in, and a colour prints as the grey of its lightness (the
// profile's neutral target). Screened and diffused rows, eight and ten inks, the
// glossy paper's two-bit and the plain paper's one-bit block. The plain paper's
// darkest grey is L* 18 (relative), so the black-point compensation the host asks for
// lifts the dark and middle greys visibly there: its proof is held to what the
// profile predicts, the glossy blocks' (darkest L* 1) to the picture's own colours.
TEST(ColourManage, ExtendedRowsPrintGreysThroughTheirInkBlock) {
  const std::string top = Fresh("extended");
  const std::vector<Rgb> colours = {{60, 60, 60},    {128, 128, 128}, {200, 200, 200},
                                    {235, 235, 235}, {200, 150, 120}, {90, 110, 160}};
  constexpr size_t kGreys = 4;
  ASSERT_TRUE(WriteTestPng(top + "/in.png", Patches(colours)));
  const struct {
    const char* what;
    std::string options;
    int block;
    bool lifted;  // the black point moves the greys
  } cases[] = {
      {"screen, eight inks", "--res 1440x720 --inks 9", 41, false},
      {"error diffusion, ten inks", "--method ed --res 1440x720 --inks 16", 43, false},
      {"screen, plain paper, one bit", "--res 720x720 --bits 1 --inks 9", 42, true},
  };
  Profile srgb(cmsCreate_sRGBProfile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/" + std::to_string(c.block);
    CliRun run = RunDotgen("halftone " + top + "/in.png -o " + dir + " --doc extended " +
                           c.options + " --intent relative --proof-white media-relative");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("colour: sRGB (the picture declares no colour space) to ink block " +
                           std::to_string(c.block) + " grey, relative intent, 8-bit transform"),
              std::string::npos)
        << run.out;
    const std::vector<cmsCIELab> got =
        PatchColours(ReadRgbPng(dir + "/preview.png"), colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
      const uint8_t rgb[3] = {static_cast<uint8_t>(colours[i].r),
                              static_cast<uint8_t>(colours[i].g),
                              static_cast<uint8_t>(colours[i].b)};
      const cmsCIELab want = c.lifted ? PredictedGrey(c.block, rgb) : LabOf(srgb.handle, rgb);
      if (i < kGreys) {
        EXPECT_LE(cmsCIE2000DeltaE(&want, &got[i], 1, 1, 1), 2.0)
            << "patch " << i << ": wanted " << Describe(want) << ", proof " << Describe(got[i]);
      } else {
        EXPECT_NEAR(got[i].L, want.L, 2.0) << "patch " << i << ": " << Describe(got[i]);
      }
      EXPECT_LE(std::hypot(got[i].a, got[i].b), 1.5) << "patch " << i << ": " << Describe(got[i]);
    }
  }
}

// On paper, a 1440 x 720 page is as tall as it is wide when it has twice as many
// pixels across as down: the proof shows every line on two rows. At 720 x 720 the
// proof keeps the pixel grid. The top half of the picture is dark, the bottom light:
// the edge falls in the middle of the proof either way.
TEST(ColourManage, TheProofHasThePagesProportionsOnPaper) {
  const std::string top = Fresh("aspect");
  TestPng halves = Layout(300, 150);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 300; ++x) {
      const uint16_t v = y < 75 ? 40 : 230;
      halves.samples.insert(halves.samples.end(), {v, v, v});
    }
  }
  ASSERT_TRUE(WriteTestPng(top + "/halves.png", halves));
  const struct {
    const char* res;
    uint32_t width, height;
  } cases[] = {{"1440x720", 300, 300}, {"720x720", 300, 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.res);
    const std::string dir = top + "/" + c.res;
    CliRun run = RunDotgen("halftone " + top + "/halves.png -o " + dir + " --res " + c.res +
                           " --bits 2 --inks 15");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const RgbPicture proof = ReadRgbPng(dir + "/preview.png");
    ASSERT_EQ(proof.width, c.width);
    ASSERT_EQ(proof.height, c.height);
    EXPECT_TRUE(HasSrgbChunk(dir + "/preview.png"));
    // Mean green of the row pairs around the middle: dark above, light below.
    auto rowMean = [&proof](uint32_t y) {
      double sum = 0;
      for (uint32_t x = 0; x < proof.width; ++x) sum += proof.pixels[(size_t{y} * proof.width + x) * 3 + 1];
      return sum / proof.width;
    };
    const uint32_t middle = c.height / 2;
    EXPECT_LT(rowMean(middle - 1), 140) << "row above the edge";
    EXPECT_GT(rowMean(middle), 180) << "row below the edge";
    EXPECT_LT(rowMean(middle / 2), 140);
    EXPECT_GT(rowMean(middle + middle / 2), 180);
  }
  // The sample chart, 2400 x 1200 pixels at 1440 x 720, is square on paper.
  CliRun chart = RunDotgen("halftone " + std::string(DOTGEN_CHART) + " -o " + top +
                           "/chart --res 1440x720 --bits 2 --inks 15");
  ASSERT_EQ(chart.exitCode, 0) << chart.out;
  const RgbPicture proof = ReadRgbPng(top + "/chart/preview.png");
  EXPECT_EQ(proof.width, 1200u);
  EXPECT_EQ(proof.height, 1200u);
}

// The paper white: a blank page's proof is the paper's own colour (the glossy paper
// is bluish and not quite white), or the display's white when media-relative.
TEST(ColourManage, TheProofShowsThePaperWhite) {
  const std::string top = Fresh("paper");
  ASSERT_TRUE(WriteTestPng(top + "/white.png", FlatPng(64, 32, 255, 255, 255)));
  const dotgen::inkmodel::Paper& glossy = dotgen::inkmodel::PaperOf("PhotoGlossy");
  const struct {
    const char* white;
    cmsCIELab want;
  } cases[] = {{"paper", {glossy.white.L, glossy.white.a, glossy.white.b}},
               {"media-relative", {100, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.white);
    const std::string dir = top + "/" + c.white;
    CliRun run = Photo(top + "/white.png", dir, std::string("--proof-white ") + c.white);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find(std::string(c.white) + " white"), std::string::npos) << run.out;
    const std::vector<cmsCIELab> got = PatchColours(ReadRgbPng(dir + "/preview.png"), 1);
    EXPECT_LE(cmsCIE2000DeltaE(&c.want, &got[0], 1, 1, 1), 1.0) << Describe(got[0]);
  }
}

// Options: every intent is taken (absolute differs from relative: it prints the
// paper's tint onto a white picture's light colours); a 16-bit picture keeps its
// depth through the conversion; --colour naive takes the
// grey-component rule, as separated input keeps doing; a wrong value and a missing or
// unfit profile are refused in one line.
TEST(ColourManage, IntentAndColourOptions) {
  const std::string top = Fresh("options");
  ASSERT_TRUE(WriteTestPng(top + "/in.png", FlatPng(64, 32, 235, 225, 215)));
  std::map<std::string, std::string> planes;
  for (const char* intent : {"perceptual", "relative", "saturation", "absolute"}) {
    const std::string dir = top + "/" + intent;
    CliRun run = Photo(top + "/in.png", dir, std::string("--intent ") + intent);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find(std::string(", ") + intent + " intent,"), std::string::npos) << run.out;
    for (int ink : {1, 2, 3, 0, 4, 5, 14, 15}) planes[intent] += ReadFile(Plane(dir, ink, 2));
  }
  EXPECT_NE(planes["absolute"], planes["relative"]);

  CliRun naive = Photo(top + "/in.png", top + "/naive", "--colour naive");
  ASSERT_EQ(naive.exitCode, 0) << naive.out;
  EXPECT_NE(naive.out.find("colour: naive RGB to CMYK\n"), std::string::npos) << naive.out;
  std::string naivePlanes;
  for (int ink : {1, 2, 3, 0, 4, 5, 14, 15}) naivePlanes += ReadFile(Plane(top + "/naive", ink, 2));
  EXPECT_NE(naivePlanes, planes["perceptual"]);
  // A 16-bit picture goes through a 16-bit transform.
  TestPng deep = Layout(64, 32, 16);
  for (int i = 0; i < 64 * 32; ++i) deep.samples.insert(deep.samples.end(), {60395, 57825, 55255});
  ASSERT_TRUE(WriteTestPng(top + "/deep.png", deep));
  CliRun wide = Photo(top + "/deep.png", top + "/deep", "");
  ASSERT_EQ(wide.exitCode, 0) << wide.out;
  EXPECT_NE(wide.out.find("perceptual intent, 16-bit transform\n"), std::string::npos) << wide.out;
  CliRun separated = Photo(top + "/in.png", top + "/separated", "--input separated");
  ASSERT_EQ(separated.exitCode, 0) << separated.out;
  EXPECT_NE(separated.out.find("colour: separated input"), std::string::npos) << separated.out;

  // A grey profile for a colour picture.
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  Profile greyProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  ASSERT_TRUE(cmsSaveProfileToFile(greyProfile.handle, (top + "/grey.icc").c_str()));
  const struct {
    std::string options, message;
  } refusals[] = {
      {"--intent vivid", "dotgen: --intent takes perceptual, relative, saturation or absolute"},
      {"--colour exact", "dotgen: --colour takes managed or naive"},
      {"--proof-white bright", "dotgen: --proof-white takes paper or media-relative"},
      {"--profile " + top + "/none.icc",
       "dotgen: cannot read the ICC profile " + top + "/none.icc"},
      {"--profile " + top + "/grey.icc",
       "dotgen: the profile " + top + "/grey.icc is a grey profile; the picture is in colour"},
  };
  for (const auto& r : refusals) {
    CliRun run = Photo(top + "/in.png", top + "/refused", r.options);
    EXPECT_NE(run.exitCode, 0) << r.options;
    EXPECT_EQ(run.out, r.message + "\n") << r.options;
  }
  EXPECT_FALSE(std::filesystem::exists(top + "/refused/preview.png"));
}

// The extended rows take the same colour options as the classic rows: every intent
// (absolute prints the paper's tint), an assigned profile, --colour naive (the
// engine's own grey of the samples, another page), and the refusal of a grey profile
// for a colour picture. 16-bit pictures are separated ink values, the same page
// whatever the colour options say.
TEST(ColourManage, ExtendedRowsTakeTheColourOptions) {
  const std::string top = Fresh("extended-options");
  ASSERT_TRUE(WriteTestPng(top + "/in.png", FlatPng(64, 32, 235, 225, 215)));
  auto run = [&](const std::string& png, const std::string& name, const std::string& options,
                 std::string* planes) {
    const std::string dir = top + "/" + name;
    CliRun r =
        RunDotgen("halftone " + top + "/" + png + " -o " + dir + " --doc extended " + options);
    if (planes != nullptr) {
      for (int ink : {1, 2, 3, 0, 4, 5, 7, 11}) *planes += ReadFile(Plane(dir, ink, 2));
    }
    return r;
  };
  std::map<std::string, std::string> planes;
  for (const char* intent : {"perceptual", "relative", "saturation", "absolute"}) {
    CliRun r = run("in.png", intent, std::string("--intent ") + intent, &planes[intent]);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(std::string(" to ink block 41 grey, ") + intent + " intent, 8-bit"),
              std::string::npos)
        << r.out;
  }
  EXPECT_NE(planes["absolute"], planes["relative"]);
  std::string naive;
  CliRun r = run("in.png", "naive", "--colour naive", &naive);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("colour: naive, the engine's grey of the RGB samples\n"), std::string::npos)
      << r.out;
  EXPECT_NE(naive, planes["perceptual"]);

  const std::vector<uint8_t> wide = WideGamutProfile();
  std::FILE* f = std::fopen((top + "/wide.icc").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(wide.data(), 1, wide.size(), f);
  std::fclose(f);
  r = run("in.png", "assigned", "--profile " + top + "/wide.icc", nullptr);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("colour: profile " + top + "/wide.icc to ink block 41 grey"),
            std::string::npos)
      << r.out;
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  Profile greyProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  ASSERT_TRUE(cmsSaveProfileToFile(greyProfile.handle, (top + "/grey.icc").c_str()));
  r = run("in.png", "refused", "--profile " + top + "/grey.icc", nullptr);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.out, "dotgen: the profile " + top +
                       "/grey.icc is a grey profile; the picture is in colour\n");

  TestPng deep = Layout(64, 32, 16);
  for (int i = 0; i < 64 * 32; ++i) deep.samples.insert(deep.samples.end(), {40000, 30000, 20000});
  ASSERT_TRUE(WriteTestPng(top + "/deep.png", deep));
  std::string separated[2];
  const char* options[2] = {"--intent absolute", "--colour naive"};
  for (int i = 0; i < 2; ++i) {
    r = run("deep.png", "deep" + std::to_string(i), options[i], &separated[i]);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("16-bit input"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("colour: separated input"), std::string::npos) << r.out;
  }
  EXPECT_EQ(separated[0], separated[1]);
}

// The conversion hands Little CMS only the pixels that start a run of one colour and
// spreads the results back: a line of runs and single pixels, at 8 and 16 bits, to a
// colour block's C, M, Y, K and to an ink block's grey, converts as every pixel on its
// own does.
TEST(ColourManage, RunsConvertAsSinglePixels) {
  const struct {
    const char* module;
    uint32_t block, channels;
    int depth;
  } outputs[] = {{DOTGEN_DATAMODULE_RES, 15, 4, 8},
                 {DOTGEN_DATAMODULE_RES, 15, 4, 16},
                 {DOTGEN_DATAMODULE_EXT_RES, 41, 1, 8},
                 {DOTGEN_DATAMODULE_EXT_RES, 41, 1, 16}};
  for (const auto& o : outputs) {
    const int depth = o.depth;
    SCOPED_TRACE(testing::Message() << "block " << o.block << ", " << depth << " bits");
    const std::vector<uint8_t> module = dotgen::test::ReadWholeFile(o.module);
    ASSERT_FALSE(module.empty());
    const std::span<const uint8_t> profile = dotgen::ResourceImageFind(module, 5000, o.block);
    ASSERT_FALSE(profile.empty());
    dotgen::host::InputTransform whole, single;
    std::string error;
    const dotgen::host::PngColourSpace space;  // nothing declared: sRGB
    ASSERT_TRUE(whole.Create(space, depth, profile, {}, &error)) << error;
    ASSERT_TRUE(single.Create(space, depth, profile, {}, &error)) << error;
    ASSERT_EQ(whole.channels(), o.channels);
    // Runs of 1 to 5 pixels; some runs differ from the one before in the last byte of
    // a pixel only (blue + 1, and at 16 bits blue + 256, its high byte).
    std::vector<uint16_t> samples;
    uint32_t state = 99;
    uint16_t rgb[3] = {0, 0, 0};
    for (int run = 0; samples.size() < 3 * 300; ++run) {
      state = state * 1103515245u + 12345u;
      if (run % 4 == 1) {
        rgb[2] = static_cast<uint16_t>(rgb[2] + 1);
      } else if (run % 4 == 3) {
        rgb[2] = static_cast<uint16_t>(rgb[2] + 256);
      } else {
        rgb[0] = static_cast<uint16_t>(state >> 8);
        rgb[1] = static_cast<uint16_t>(state >> 12);
        rgb[2] = static_cast<uint16_t>(state >> 18);
      }
      for (int i = 0; i < 1 + run % 5; ++i) {
        for (uint16_t v : rgb) samples.push_back(depth == 8 ? v & 0xFF : v);
      }
    }
    const uint32_t pixels = static_cast<uint32_t>(samples.size() / 3);
    std::vector<uint8_t> line;
    for (uint16_t v : samples) {
      if (depth == 8) {
        line.push_back(static_cast<uint8_t>(v));
      } else {
        line.insert(line.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2);
      }
    }
    const size_t n = o.channels;
    std::vector<uint8_t> got(pixels * n), want(pixels * n);
    whole.Convert(line.data(), got.data(), pixels);
    const size_t bytes = 3 * static_cast<size_t>(depth / 8);
    for (uint32_t x = 0; x < pixels; ++x) single.Convert(&line[x * bytes], &want[n * x], 1);
    EXPECT_EQ(got, want);
    std::set<std::vector<uint8_t>> colours;
    for (uint32_t x = 0; x < pixels; ++x) colours.insert({&want[n * x], &want[n * x] + n});
    EXPECT_GT(colours.size(), 30u) << "the line holds many colours";
  }
}

}  // namespace
