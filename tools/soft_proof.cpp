// Dots to colour by the ink model, colour to sRGB through Little CMS.
#include "soft_proof.h"

#include <lcms2.h>

namespace dotgen::host {

// Turns dot coverage into display colour. The constructor prepares the paper, one ink layer per
// plane, the white scale and the Little CMS transform; Colour then gives XYZ, which ToSrgb
// converts. Callers check valid() before ToSrgb, because the transform stays null when it could
// not be made.
bool ParseProofWhite(const std::string& name, ProofWhite* out) {
  if (name == "paper") {
    *out = ProofWhite::kPaper;
  } else if (name == "media-relative") {
    *out = ProofWhite::kMediaRelative;
  } else {
    return false;
  }
  return true;
}

const char* ProofWhiteName(ProofWhite white) {
  return white == ProofWhite::kPaper ? "paper" : "media-relative";
}

SoftProof::SoftProof(const uint8_t* inkCodes, int32_t planeCount, const ProofSettings& settings)
    : paper_(&inkmodel::PaperOf(settings.media)), paperBands_(inkmodel::PaperBands(*paper_)) {
  for (int32_t k = 0; k < planeCount; ++k) layers_.emplace_back(inkCodes[k], *paper_);
  if (settings.white == ProofWhite::kMediaRelative) {
    // Bare paper then comes out exactly as D50: a paper white with Y = 0.8 gives a Y scale of 1 /
    // 0.8 = 1.25.
    const inkmodel::Xyz white = inkmodel::LabToXyz(paper_->white);
    scale_[0] = inkmodel::kD50.X / white.X;
    scale_[1] = inkmodel::kD50.Y / white.Y;
    scale_[2] = inkmodel::kD50.Z / white.Z;
  }
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (xyz != nullptr && srgb != nullptr) {
    toSrgb_ = cmsCreateTransform(xyz, TYPE_XYZ_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                 cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  }
  // The transform keeps what it needs, so the profiles can be closed here.
  if (xyz != nullptr) cmsCloseProfile(xyz);
  if (srgb != nullptr) cmsCloseProfile(srgb);
}

SoftProof::~SoftProof() {
  if (toSrgb_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(toSrgb_));
}

inkmodel::Xyz SoftProof::Colour(const double* fractions) const {
  inkmodel::Bands roots = inkmodel::AllLight();
  // Plane 2 reads fractions 6, 7 and 8; the layers all work on the same roots in turn.
  for (size_t k = 0; k < layers_.size(); ++k) layers_[k].Apply(&fractions[3 * k], &roots);
  const inkmodel::Xyz xyz = inkmodel::Reflected(paperBands_, roots, paper_->yuleNielsen);
  return {xyz.X * scale_[0], xyz.Y * scale_[1], xyz.Z * scale_[2]};
}

// The transform reads packed doubles, so Xyz must stay exactly X, Y, Z in that order.
void SoftProof::ToSrgb(const inkmodel::Xyz* xyz, uint8_t* rgb, uint32_t count) const {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(toSrgb_), xyz, rgb, count);
}

}  // namespace dotgen::host
