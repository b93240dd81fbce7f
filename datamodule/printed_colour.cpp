// The printed colour of colour-table nodes.
#include "printed_colour.h"

#include <cstring>

#include "require.h"

namespace dotgen::datamodule {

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
    : paper_(&inkmodel::PaperOf(media.name)),
      paperWhite_(inkmodel::LabToXyz(paper_->white)),
      paperBands_(inkmodel::PaperBands(*paper_)) {
  Require(std::strcmp(paper_->media, media.name) == 0, "a medium without a paper in the ink model");
  const PrintMode& mode = ReferenceModeOf(media);
  fractions_.reserve(kClutPlanes);
  for (int p = 0; p < kClutPlanes; ++p) {
    layers_[static_cast<size_t>(p)] = inkmodel::InkLayer(kClutPlaneCodes[p], *paper_);
    fractions_.emplace_back(mode, kClutPlaneCodes[p]);
  }
}

inkmodel::Xyz PrintedColour::Absolute(const double inks[kClutPlanes]) const {
  inkmodel::Bands roots = inkmodel::AllLight();
  for (int p = 0; p < kClutPlanes; ++p) {
    if (inks[p] <= 0) continue;
    const std::array<double, 3> f = fractions_[static_cast<size_t>(p)].At(inks[p]);
    layers_[static_cast<size_t>(p)].Apply(f.data(), &roots);
  }
  return inkmodel::Reflected(paperBands_, roots, paper_->yuleNielsen);
}

inkmodel::Lab PrintedColour::Relative(const double inks[kClutPlanes]) const {
  const inkmodel::Xyz a = Absolute(inks);
  const inkmodel::Xyz& d = inkmodel::kD50;
  return inkmodel::XyzToLab(
      {a.X * d.X / paperWhite_.X, a.Y * d.Y / paperWhite_.Y, a.Z * d.Z / paperWhite_.Z});
}

}  // namespace dotgen::datamodule
