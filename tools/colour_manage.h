// Colour management of the host's input: from the colour space a picture declares to
// the device values of a print setting (C, M, Y, K for a colour block, one grey level
// for an ink block of the extended rows), through Little CMS and the output profile
// the data module carries for the setting's block.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "png_io.h"

namespace dotgen::host {

enum class Intent { kPerceptual, kRelative, kSaturation, kAbsolute };

// "perceptual", "relative", "saturation", "absolute"; false for any other name.
bool ParseIntent(const std::string& name, Intent* out);
const char* IntentName(Intent intent);

struct ColourRequest {
  Intent intent = Intent::kPerceptual;
  std::string sourceProfile;  // an ICC profile file that replaces the picture's own; empty: none
};

// One precalculated transform from a picture's RGB samples to the device values of an
// output profile, black-point compensation on: C, M, Y, K (0 = no ink, 255 = full)
// for a CMYK profile, one grey level (0 = black, 255 = white) for a grey profile. The
// source is, in this order: the request's profile file, the picture's embedded profile
// (iCCP), sRGB for an sRGB chunk, a profile made of the gAMA and cHRM chunks (sRGB's
// primaries or curve for the one that is missing), and sRGB for a picture that says
// nothing. A grey profile reads
// the first of the three samples, which the reader copies from the grey.
class InputTransform {
 public:
  InputTransform() = default;
  ~InputTransform();
  InputTransform(const InputTransform&) = delete;
  InputTransform& operator=(const InputTransform&) = delete;

  // `depth` (8 or 16) is that of the samples Convert takes; false with a one-line
  // reason, and the transform stays empty.
  bool Create(const PngColourSpace& space, int32_t depth, std::span<const uint8_t> outputProfile,
              const ColourRequest& request, std::string* error);
  // Converts `pixels` RGB pixels of the depth given to Create into channels() bytes
  // each. A pixel equal to the one before it is not converted again. One transform
  // serves one thread at a time.
  void Convert(const void* rgb, uint8_t* device, uint32_t pixels);
  // Device values per pixel: 4 for a CMYK profile, 1 for a grey one.
  uint32_t channels() const { return channels_; }
  // Where the source colour space came from, for the job's summary.
  const std::string& source() const { return source_; }

 private:
  void* transform_ = nullptr;
  std::string source_;
  size_t pixelBytes_ = 3;
  uint32_t channels_ = 4;
  std::vector<uint8_t> distinct_;    // the pixels that differ from the one before
  std::vector<uint8_t> converted_;   // their device values
  std::vector<uint32_t> runs_;       // the length of each one's run
};

}  // namespace dotgen::host
