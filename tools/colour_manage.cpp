// Source profiles of pictures and the precalculated transforms to device values.
#include "colour_manage.h"

#include <lcms2.h>

#include <cstdio>
#include <cstring>

namespace dotgen::host {
namespace {

// One table serves both directions: ParseIntent searches it by name, while IntentName and Create
// go through Find by enum value, so a new intent needs one row here.
struct IntentEntry {
  Intent intent;
  const char* name;
  cmsUInt32Number icc;
};
constexpr IntentEntry kIntents[] = {
    {Intent::kPerceptual, "perceptual", INTENT_PERCEPTUAL},
    {Intent::kRelative, "relative", INTENT_RELATIVE_COLORIMETRIC},
    {Intent::kSaturation, "saturation", INTENT_SATURATION},
    {Intent::kAbsolute, "absolute", INTENT_ABSOLUTE_COLORIMETRIC},
};

// A value without a row falls back to the first one, perceptual, so the returned reference is
// valid for whatever is passed in.
const IntentEntry& Find(Intent intent) {
  for (const IntentEntry& i : kIntents) {
    if (i.intent == intent) return i;
  }
  return kIntents[0];
}

// Closes a profile when it goes out of scope.
struct Profile {
  // Null until a profile is opened, so a return from Create before the output profile is loaded
  // closes only the source.
  cmsHPROFILE handle = nullptr;
  ~Profile() {
    if (handle != nullptr) cmsCloseProfile(handle);
  }
};

// The buffer starts zeroed, so a profile without a readable description gives an empty string; a
// longer text is cut to fit 128 bytes.
std::string Description(cmsHPROFILE profile) {
  char text[128] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
  return text;
}

// The sRGB tone curve: IEC 61966-2-1 as an ICC parametric curve of type 4.
cmsToneCurve* SrgbCurve() {
  // In the order g, a, b, c, d: y = (a*x + b)^g from x = d upwards and y = c*x below it. At the
  // joint x = 0.04045 both branches give about 0.00313, so the curve has no step.
  const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, p);
}

// A profile made of gAMA and cHRM: the primaries and white point of cHRM (sRGB's
// without it), decoded by the power 1 / gamma (the sRGB curve without gAMA).
cmsHPROFILE ChunkProfile(const PngColourSpace& space, std::string* what) {
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  char text[160];
  if (space.chromaticities) {
    white = {space.white[0], space.white[1], 1.0};
    primaries = {{space.red[0], space.red[1], 1.0},
                 {space.green[0], space.green[1], 1.0},
                 {space.blue[0], space.blue[1], 1.0}};
  }
  // gAMA holds the encoding exponent, so decoding takes its inverse: 0.45455 gives a power of
  // about 2.2.
  cmsToneCurve* curve =
      space.gamma > 0 ? cmsBuildGamma(nullptr, 1.0 / space.gamma) : SrgbCurve();
  if (curve == nullptr) return nullptr;
  // All three channels share one curve object, which is why it is freed once, after the profile
  // has been built from it.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  if (space.gamma > 0 && space.chromaticities) {
    std::snprintf(text, sizeof text, "gAMA %.5f and cHRM", space.gamma);
  } else if (space.gamma > 0) {
    std::snprintf(text, sizeof text, "gAMA %.5f with sRGB primaries", space.gamma);
  } else {
    // Reached with cHRM alone, since SourceProfile calls here only when at least one of the two
    // chunks is present.
    std::snprintf(text, sizeof text, "cHRM with the sRGB curve");
  }
  *what = text;
  return profile;
}

// The source profile for the picture, or null with a reason.
cmsHPROFILE SourceProfile(const PngColourSpace& space, const ColourRequest& request,
                          std::string* what, std::string* error) {
  if (!request.sourceProfile.empty()) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(request.sourceProfile.c_str(), "r");
    if (profile == nullptr) *error = "cannot read the ICC profile " + request.sourceProfile;
    *what = "profile " + request.sourceProfile;
    return profile;
  }
  if (!space.iccProfile.empty()) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(
        space.iccProfile.data(), static_cast<cmsUInt32Number>(space.iccProfile.size()));
    if (profile == nullptr) {
      *error = "the picture's embedded ICC profile cannot be read";
    } else {
      *what = "embedded profile \"" + Description(profile) + "\"";
    }
    return profile;
  }
  // An sRGB chunk is tested before gAMA and cHRM, so it wins when a picture carries all of them.
  if (space.srgb) {
    *what = "sRGB (sRGB chunk)";
    return cmsCreate_sRGBProfile();
  }
  if (space.gamma > 0 || space.chromaticities) return ChunkProfile(space, what);
  *what = "sRGB (the picture declares no colour space)";
  return cmsCreate_sRGBProfile();
}

}  // namespace

// The match is exact and case-sensitive; on false, *out keeps its former value.
bool ParseIntent(const std::string& name, Intent* out) {
  for (const IntentEntry& i : kIntents) {
    if (name == i.name) {
      *out = i.intent;
      return true;
    }
  }
  return false;
}

const char* IntentName(Intent intent) { return Find(intent).name; }

InputTransform::~InputTransform() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

// Can be called again on the same object: the old transform is deleted and the pointer cleared
// first, so a failure at any later step leaves it empty and the destructor has nothing to delete
// twice. Both profiles are closed on every return; the finished transform does not need them.
bool InputTransform::Create(const PngColourSpace& space, int32_t depth,
                            std::span<const uint8_t> outputProfile, const ColourRequest& request,
                            std::string* error) {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  transform_ = nullptr;
  Profile source, output;
  source.handle = SourceProfile(space, request, &source_, error);
  if (source.handle == nullptr) {
    // SourceProfile gives its own reason only for ICC data it cannot open; a built-in or chunk
    // profile that fails to build gets this general one.
    if (error->empty()) *error = "cannot make the source profile from " + source_;
    return false;
  }
  output.handle = cmsOpenProfileFromMem(outputProfile.data(),
                                        static_cast<cmsUInt32Number>(outputProfile.size()));
  // XYZ stands in for a profile that did not open: it is neither CMYK nor grey, so the one test
  // below refuses both an unreadable profile and one of the wrong kind.
  const cmsColorSpaceSignature device =
      output.handle == nullptr ? cmsSigXYZData : cmsGetColorSpace(output.handle);
  if (device != cmsSigCmykData && device != cmsSigGrayData) {
    *error = "the data module's output profile cannot be read";
    return false;
  }
  // Any depth other than 16 is taken as 8 bits per sample.
  const cmsUInt32Number bytes = depth == 16 ? 2 : 1;
  cmsUInt32Number inputFormat = 0;
  switch (cmsGetColorSpace(source.handle)) {
    case cmsSigRgbData:
      inputFormat = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(bytes);
      break;
    case cmsSigGrayData:  // the first sample; the other two are skipped
      inputFormat = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(2) | BYTES_SH(bytes);
      // A grey profile reads just the first sample, so a colour picture would lose its green and
      // blue.
      if (!space.grey) {
        *error = "the " + source_ + " is a grey profile; the picture is in colour";
        return false;
      }
      break;
    default:
      *error = "the " + source_ + " is neither an RGB nor a grey profile";
      return false;
  }
  // Convert keeps runs of one colour apart, so Little CMS's own one-pixel cache would
  // only cost time.
  cmsHTRANSFORM transform = cmsCreateTransform(source.handle, inputFormat, output.handle,
                                               device == cmsSigCmykData ? TYPE_CMYK_8 : TYPE_GRAY_8,
                                               Find(request.intent).icc,
                                               cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
  if (transform == nullptr) {
    *error = "Little CMS cannot convert from the " + source_ + " to the output profile";
    return false;
  }
  transform_ = transform;
  // 3 or 6 bytes, for a grey source too: its format skips two samples, so the step from pixel to
  // pixel is the same.
  pixelBytes_ = 3 * bytes;
  channels_ = device == cmsSigCmykData ? 4 : 1;
  return true;
}

// Needs a Create that returned true. The pixels A A B A give distinct_ = A B A and runs_ = 2 1 1:
// only neighbours are merged, so the later A is converted again.
void InputTransform::Convert(const void* rgb, uint8_t* device, uint32_t pixels) {
  // Runs of one colour (flat areas of drawings and charts) are converted once: the
  // pixels that start a run go through Little CMS in one call and are spread back.
  const uint8_t* in = static_cast<const uint8_t*>(rgb);
  const size_t n = pixelBytes_;
  // Sized for the worst case, where no two neighbours are equal. The buffers are members so that
  // their capacity is reused from call to call, which is also why two threads cannot share one
  // object.
  distinct_.resize(size_t{pixels} * n);
  runs_.clear();
  size_t count = 0;
  for (uint32_t x = 0; x < pixels; ++x, in += n) {
    // The test x > 0 keeps the comparison from reading before the buffer and ensures that runs_
    // has an entry to extend.
    if (x > 0 && std::memcmp(in, in - n, n) == 0) {
      ++runs_.back();
      continue;
    }
    std::memcpy(&distinct_[count * n], in, n);
    ++count;
    runs_.push_back(1);
  }
  const size_t m = channels_;
  converted_.resize(count * m);
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), distinct_.data(), converted_.data(),
                 static_cast<cmsUInt32Number>(count));
  // The run lengths add up to `pixels`, so exactly pixels * m bytes are written to `device`.
  for (size_t i = 0; i < count; ++i) {
    for (uint32_t r = 0; r < runs_[i]; ++r, device += m) std::memcpy(device, &converted_[m * i], m);
  }
}

}  // namespace dotgen::host
