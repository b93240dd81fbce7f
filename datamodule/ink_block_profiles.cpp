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
#include <cmath>
#include <cstring>
#include <string>

#include "ink_tables.h"
#include "require.h"

namespace dotgen::datamodule {
namespace {

constexpr double kLevels = 255.0;

uint16_t Word(double v) {
  return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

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

cmsStage* SampledTable(cmsContext ctx, int grid, int inputs, int outputs, cmsSAMPLER16 sampler,
                       void* cargo) {
  cmsStage* clut = cmsStageAllocCLut16bit(ctx, static_cast<cmsUInt32Number>(grid),
                                          static_cast<cmsUInt32Number>(inputs),
                                          static_cast<cmsUInt32Number>(outputs), nullptr);
  Require(clut != nullptr && cmsStageSampleCLut16bit(clut, sampler, cargo, 0),
          "Little CMS: an ink block's table was not sampled");
  return clut;
}

void AddStage(cmsPipeline* lut, cmsStage* stage) {
  Require(lut != nullptr && stage != nullptr && cmsPipelineInsertStage(lut, cmsAT_END, stage),
          "Little CMS: an ink block's pipeline was not built");
}

// The B2A output curve: entry j stands for the v2-encoded L* j * 65535 / 3855.
cmsStage* InverseCurve(cmsContext ctx, const InkBlockColour& colour) {
  const std::vector<double> ramp = LightnessRamp(colour);
  std::vector<cmsUInt16Number> entries;
  for (int j = 0; j < kGreyProfileCurve; ++j) {
    const double encoded = j * 65535.0 / (kGreyProfileCurve - 1);
    const double lightness = encoded * 100.0 / 65280.0;
    entries.push_back(Word(LevelOf(colour, ramp, lightness) / kLevels));
  }
  cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(
      ctx, static_cast<cmsUInt32Number>(entries.size()), entries.data());
  Require(curve != nullptr, "Little CMS: no curve");
  cmsStage* stage = cmsStageAllocToneCurves(ctx, 1, &curve);
  cmsFreeToneCurve(curve);
  return stage;
}

void PutText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text) {
  cmsMLU* mlu = cmsMLUalloc(cmsGetProfileContextID(profile), 1);
  Require(mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text.c_str()) &&
              cmsWriteTag(profile, tag, mlu),
          "Little CMS: a text tag of an ink block's profile was not written");
  cmsMLUfree(mlu);
}

// Writes `lut` under the tag of intent 0 and links the other two intents to it.
void PutTables(cmsHPROFILE profile, const cmsTagSignature (&tags)[3], cmsPipeline* lut) {
  Require(cmsWriteTag(profile, tags[0], lut) && cmsLinkTag(profile, tags[1], tags[0]) &&
              cmsLinkTag(profile, tags[2], tags[0]),
          "Little CMS: an ink block's tables were not written");
  cmsPipelineFree(lut);
}

}  // namespace

const ExtendedMode& InkBlockModeOf(int32_t cmmId) {
  for (const ExtendedMode& m : ExtendedModes()) {
    if (m.cmmId == cmmId) return m;
  }
  Require(false, "no extended row names the ink block");
  return ExtendedModes()[0];
}

InkBlockColour::InkBlockColour(int32_t cmmId) {
  const ExtendedMode& row = InkBlockModeOf(cmmId);
  media_ = &Medias()[static_cast<size_t>(row.mode.media)];
  paper_ = &inkmodel::PaperOf(media_->name);
  Require(std::strcmp(paper_->media, media_->name) == 0,
          "a medium without a paper in the ink model");
  paperWhite_ = inkmodel::LabToXyz(paper_->white);
  paperBands_ = inkmodel::PaperBands(*paper_);
  channels_ = row.subType == 1 ? 10 : 8;
  amounts_ = InkAmountTable(row.mode, channels_);
  fractions_.reserve(static_cast<size_t>(channels_));
  for (int32_t c = 0; c < channels_; ++c) {
    layers_.emplace_back(kInkTableCodes[c], *paper_);
    fractions_.emplace_back(row.mode, kInkTableCodes[c]);
  }
}

inkmodel::Xyz InkBlockColour::Absolute(double level) const {
  const double at = std::clamp(level, 0.0, kLevels);
  const int32_t low = std::min(static_cast<int32_t>(at), 254);
  const double f = at - low;
  inkmodel::Bands roots = inkmodel::AllLight();
  for (int32_t c = 0; c < channels_; ++c) {
    const double a = amounts_[static_cast<size_t>(low * channels_ + c)];
    const double b = amounts_[static_cast<size_t>((low + 1) * channels_ + c)];
    const double amount = (a + f * (b - a)) / kInkTableFull;
    if (amount <= 0) continue;
    const std::array<double, 3> shares = fractions_[static_cast<size_t>(c)].At(amount);
    layers_[static_cast<size_t>(c)].Apply(shares.data(), &roots);
  }
  return inkmodel::Reflected(paperBands_, roots, paper_->yuleNielsen);
}

inkmodel::Lab InkBlockColour::Relative(double level) const {
  const inkmodel::Xyz a = Absolute(level);
  const inkmodel::Xyz& d = inkmodel::kD50;
  return inkmodel::XyzToLab(
      {a.X * d.X / paperWhite_.X, a.Y * d.Y / paperWhite_.Y, a.Z * d.Z / paperWhite_.Z});
}

Bytes InkBlockProfile(int32_t cmmId) {
  const InkBlockColour colour(cmmId);
  cmsContext ctx = cmsCreateContext(nullptr, nullptr);
  Require(ctx != nullptr, "Little CMS: no context");
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(ctx);
  Require(profile != nullptr, "Little CMS: no profile");
  cmsSetProfileVersion(profile, 2.4);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigGrayData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
  PutText(profile, cmsSigProfileDescriptionTag,
          std::string("dotgen ") + colour.media().name + ", ink block " + std::to_string(cmmId) +
              " (" + std::to_string(colour.channels()) + " inks, grey input)");
  PutText(profile, cmsSigCopyrightTag, "No copyright, use freely");
  const inkmodel::Xyz white = colour.PaperWhite();
  const cmsCIEXYZ wtpt{white.X, white.Y, white.Z};
  Require(cmsWriteTag(profile, cmsSigMediaWhitePointTag, &wtpt), "Little CMS: no media white");

  cmsPipeline* forward = cmsPipelineAlloc(ctx, 1, 3);
  AddStage(forward, SampledTable(ctx, kGreyProfileGrid, 1, 3, SampleForward,
                                 const_cast<InkBlockColour*>(&colour)));
  PutTables(profile, {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag}, forward);
  cmsPipeline* inverse = cmsPipelineAlloc(ctx, 3, 1);
  AddStage(inverse, SampledTable(ctx, 2, 3, 1, SampleLightness, nullptr));
  AddStage(inverse, InverseCurve(ctx, colour));
  PutTables(profile, {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag}, inverse);

  cmsUInt32Number size = 0;
  Require(cmsSaveProfileToMem(profile, nullptr, &size) && size > 128,
          "Little CMS: no size for an ink block's profile");
  Bytes bytes(size);
  Require(cmsSaveProfileToMem(profile, bytes.data(), &size),
          "Little CMS: an ink block's profile was not saved");
  cmsCloseProfile(profile);
  cmsDeleteContext(ctx);
  // Header bytes 24..35 hold the creation date, which Little CMS takes from the
  // clock; a fixed one (2024-05-20, big-endian 16-bit fields) keeps the module's
  // bytes the same on every run.
  constexpr uint8_t kCreated[12] = {0x07, 0xE8, 0x00, 0x05, 0x00, 0x14, 0, 0, 0, 0, 0, 0};
  std::memcpy(bytes.data() + 24, kCreated, sizeof kCreated);
  return bytes;
}

}  // namespace dotgen::datamodule
