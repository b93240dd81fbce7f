// The soft proof: the colour that dots print, by the ink model the data module's
// colour tables and output profiles are made from, shown as sRGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodule/ink_model.h"

namespace dotgen::host {

// How the proof shows the paper: as the medium's own white (a proof that simulates
// the paper, as the print looks beside a white sheet), or as the display's white
// (media-relative: every colour scaled by D50 over the paper white).
enum class ProofWhite { kPaper, kMediaRelative };

// "paper", "media-relative"; false for any other name.
bool ParseProofWhite(const std::string& name, ProofWhite* out);
const char* ProofWhiteName(ProofWhite white);

struct ProofSettings {
  int32_t hRes = 720, vRes = 720;  // dots per inch across and down the page
  std::string media;               // the setting's media name: the ink model's paper
  ProofWhite white = ProofWhite::kPaper;
};

class SoftProof {
 public:
  // Planes hold the inks `inkCodes`; an ink the model does not know prints nothing.
  SoftProof(const uint8_t* inkCodes, int32_t planeCount, const ProofSettings& settings);
  ~SoftProof();
  SoftProof(const SoftProof&) = delete;
  SoftProof& operator=(const SoftProof&) = delete;

  // False when Little CMS could not make the conversion to sRGB (out of memory).
  bool valid() const { return toSrgb_ != nullptr; }

  // The XYZ (D50, Y = 1 for a perfect white) of an area where plane k covers the
  // fractions fractions[3k .. 3k + 2] with small, medium and large dots, as the
  // proof shows it (scaled for a media-relative white).
  inkmodel::Xyz Colour(const double* fractions) const;
  // XYZ to 8-bit sRGB (relative colorimetric: D50 is sRGB's white), `count` colours.
  void ToSrgb(const inkmodel::Xyz* xyz, uint8_t* rgb, uint32_t count) const;

 private:
  const inkmodel::Paper* paper_;
  inkmodel::Bands paperBands_;
  std::vector<inkmodel::InkLayer> layers_;
  double scale_[3] = {1, 1, 1};  // X, Y, Z
  void* toSrgb_ = nullptr;
};

}  // namespace dotgen::host
