// Output profiles of the extended module's ink blocks, made with Little CMS.
//
// An ink block turns one grey level into amounts of 8 or 10 inks; the engine forms
// that level from an RGB pixel as (30 R + 59 G + 11 B) / 100, which is the level
// itself when R = G = B. The device side of the profile is therefore one grey
// channel, the level over 255, and a host that converts a picture through the
// profile hands the engine the grey on all three samples.
//
// Forward (A2B), a lut16 table: device grey -> a one-input table of 255 points ->
// Lab. Each point is the block's ink amounts at its level (interpolated between the
// stored rows), through the row's dot table into small, medium and large dot
// fractions, and through the ink model, relative to the paper.
//
// Inverse (B2A), a lut16 table: a three-input table of two points per input whose
// output is the encoded L* itself (exact under linear interpolation), then an output
// curve of 3856 entries from L* to the grey whose forward L* it is, found by
// bisection on the monotone L* of the ramp. A colour thus prints as the grey of its
// lightness (a* and b* are not looked at): the neutral target of a one-ink-set
// device. L* above the paper gives white, below the darkest level the darkest level.
//
// The same tables serve all three intents; Little CMS derives the absolute intent
// from the media white, and the black-point compensation a host asks for maps the
// source's black onto the darkest level.
#include "ink_block_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <string>

#include "icc_writer.h"
#include "ink_tables.h"
#include "require.h"

namespace dotgen::datamodule {
namespace {

constexpr double kLevels = 255.0;

// The L* of every stored level, rising strictly from the darkest level to white.
std::vector<double> LightnessRamp(const InkBlockColour& colour) {
  std::vector<double> ramp;
  for (int level = 0; level <= 255; ++level) ramp.push_back(colour.Relative(level).L);
  for (size_t i = 1; i < ramp.size(); ++i) {
    Require(ramp[i] > ramp[i - 1], "an ink block's L* must rise with the grey level");
  }
  return ramp;
}

// The grey level (0..255, fractional) whose L* is `lightness`, clipped to the ramp.
double LevelOf(const InkBlockColour& colour, const std::vector<double>& ramp, double lightness) {
  if (lightness <= ramp.front()) return 0;
  if (lightness >= ramp.back()) return kLevels;
  const size_t above =
      static_cast<size_t>(std::upper_bound(ramp.begin(), ramp.end(), lightness) - ramp.begin());
  double low = static_cast<double>(above - 1), high = static_cast<double>(above);
  for (int i = 0; i < 40; ++i) {
    const double middle = (low + high) / 2;
    (colour.Relative(middle).L < lightness ? low : high) = middle;
  }
  return (low + high) / 2;
}

int SampleForward(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto& colour = *static_cast<const InkBlockColour*>(cargo);
  const inkmodel::Lab lab = colour.Relative(in[0] / 65535.0 * kLevels);
  const cmsCIELab l{lab.L, lab.a, lab.b};
  cmsFloat2LabEncodedV2(out, &l);
  return TRUE;
}

// The encoded L* passed on; the output curve does the rest.
int SampleLightness(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  out[0] = in[0];
  return TRUE;
}

// The B2A output curve: entry j stands for the v2-encoded L* j * 65535 / 3855.
cmsStage* InverseCurve(cmsContext ctx, const InkBlockColour& colour) {
  const std::vector<double> ramp = LightnessRamp(colour);
  std::vector<cmsUInt16Number> entries;
  for (int j = 0; j < kGreyProfileCurve; ++j) {
    const double encoded = j * 65535.0 / (kGreyProfileCurve - 1);
    const double lightness = encoded * 100.0 / 65280.0;
    entries.push_back(ProfileWord(LevelOf(colour, ramp, lightness) / kLevels));
  }
  cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(
      ctx, static_cast<cmsUInt32Number>(entries.size()), entries.data());
  Require(curve != nullptr, "Little CMS: no curve");
  cmsStage* stage = cmsStageAllocToneCurves(ctx, 1, &curve);
  cmsFreeToneCurve(curve);
  return stage;
}

}  // namespace

const ExtendedMode& InkBlockModeOf(int32_t cmmId) {
  for (const ExtendedMode& m : ExtendedModes()) {
    if (m.cmmId == cmmId) return m;
  }
  Require(false, "no extended row names the ink block");
  return ExtendedModes()[0];
}

InkBlockColour::InkBlockColour(int32_t cmmId)
    : InkBlockColour(InkBlockModeOf(cmmId)) {}

InkBlockColour::InkBlockColour(const ExtendedMode& row)
    : media_(&Medias()[static_cast<size_t>(row.mode.media)]),
      channels_(row.subType == 1 ? 10 : 8),
      printed_(row.mode, std::span<const uint8_t>(kInkTableCodes, static_cast<size_t>(channels_))),
      amounts_(InkAmountTable(row.mode, channels_)) {}

void InkBlockColour::Amounts(double level, double inks[10]) const {
  const double at = std::clamp(level, 0.0, kLevels);
  const int32_t low = std::min(static_cast<int32_t>(at), 254);
  const double f = at - low;
  for (int32_t c = 0; c < channels_; ++c) {
    const double a = amounts_[static_cast<size_t>(low * channels_ + c)];
    const double b = amounts_[static_cast<size_t>((low + 1) * channels_ + c)];
    inks[c] = (a + f * (b - a)) / kInkTableFull;
  }
}

inkmodel::Xyz InkBlockColour::Absolute(double level) const {
  double inks[10];
  Amounts(level, inks);
  return printed_.Absolute(inks);
}

inkmodel::Lab InkBlockColour::Relative(double level) const {
  double inks[10];
  Amounts(level, inks);
  return printed_.Relative(inks);
}

Bytes InkBlockProfile(int32_t cmmId) {
  const InkBlockColour colour(cmmId);
  cmsHPROFILE profile = NewOutputProfile(
      cmsSigGrayData,
      std::string("dotgen ") + colour.media().name + ", ink block " + std::to_string(cmmId) +
          " (" + std::to_string(colour.channels()) + " inks, grey input)",
      colour.PaperWhite());
  const cmsContext ctx = cmsGetProfileContextID(profile);
  WriteIntentTables(profile, {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag},
                    PipelineOf(ctx, 1, 3,
                               {SampledTable(ctx, kGreyProfileGrid, 1, 3, SampleForward,
                                             const_cast<InkBlockColour*>(&colour))}));
  WriteIntentTables(profile, {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag},
                    PipelineOf(ctx, 3, 1,
                               {SampledTable(ctx, 2, 3, 1, SampleLightness, nullptr),
                                InverseCurve(ctx, colour)}));
  return SaveProfile(profile);
}

}  // namespace dotgen::datamodule
