// The printed colour of ink amounts in a print mode.
#include "printed_colour.h"

#include <cstring>

#include "require.h"

namespace dotgen::datamodule {

// Takes the first two-bit row in PrintModes() order, so reordering the rows can change a medium's
// reference. Media are matched by name text, not by address. PlainPaper gives the 720 x 720 row
// with dot table 211.
const PrintMode& ReferenceModeOf(const Media& media) {
  for (const PrintMode& mode : PrintModes()) {
    if (mode.outBit == 2 && std::strcmp(Medias()[static_cast<size_t>(mode.media)].name,
                                        media.name) == 0) {
      return mode;
    }
  }
  Require(false, "a medium without a two-bit mode");
  return PrintModes()[0];
}

PrintedColour::PrintedColour(const Media& media)
    : PrintedColour(ReferenceModeOf(media), std::span<const uint8_t>(kClutPlaneCodes)) {}

PrintedColour::PrintedColour(const PrintMode& mode, std::span<const uint8_t> codes) {
  const Media& media = Medias()[static_cast<size_t>(mode.media)];
  paper_ = &inkmodel::PaperOf(media.name);
  Require(std::strcmp(paper_->media, media.name) == 0, "a medium without a paper in the ink model");
  paperWhite_ = inkmodel::LabToXyz(paper_->white);
  paperBands_ = inkmodel::PaperBands(*paper_);
  layers_.reserve(codes.size());
  fractions_.reserve(codes.size());
  // Both vectors grow in step, so index p in each is the ink codes[p], the order in which Absolute
  // reads its amounts.
  for (uint8_t code : codes) {
    layers_.emplace_back(code, *paper_);
    fractions_.emplace_back(mode, code);
  }
}

inkmodel::Xyz PrintedColour::Absolute(const double* inks) const {
  // Starts from unattenuated light, and each ink with a positive amount then changes roots in
  // place; the paper's bands enter only at the end.
  inkmodel::Bands roots = inkmodel::AllLight();
  for (size_t p = 0; p < layers_.size(); ++p) {
    if (inks[p] <= 0) continue;
    const std::array<double, 3> f = fractions_[p].At(inks[p]);
    layers_[p].Apply(f.data(), &roots);
  }
  return inkmodel::Reflected(paperBands_, roots, paper_->yuleNielsen);
}

inkmodel::Lab PrintedColour::Relative(const double* inks) const {
  const inkmodel::Xyz a = Absolute(inks);
  const inkmodel::Xyz& d = inkmodel::kD50;
  // An X of half the paper's becomes half of D50's X, and bare paper comes out as D50 itself.
  return inkmodel::XyzToLab(
      {a.X * d.X / paperWhite_.X, a.Y * d.Y / paperWhite_.Y, a.Z * d.Z / paperWhite_.Z});
}

}  // namespace dotgen::datamodule
