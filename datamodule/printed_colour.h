// What a medium prints: the eight ink amounts of a colour-table node through the
// medium's dot table into dot fractions, and through the ink model into a colour.
#pragma once

#include <array>
#include <vector>

#include "colour_tables.h"
#include "dot_tables.h"
#include "ink_model.h"
#include "print_modes.h"

namespace dotgen::datamodule {

// The print mode whose dot table stands for a medium's colour: its first two-bit
// mode.
const PrintMode& ReferenceModeOf(const Media& media);

class PrintedColour {
 public:
  explicit PrintedColour(const Media& media);

  // XYZ (D50, absolute) of the inks, in the plane order of kClutPlaneCodes, each
  // 0..1 of a full dot.
  inkmodel::Xyz Absolute(const double inks[kClutPlanes]) const;
  // The same relative to the paper: the paper white maps to D50, every band scaled as
  // an ICC media-relative colorimetric rendering does (XYZ scaled by D50 / paper).
  inkmodel::Lab Relative(const double inks[kClutPlanes]) const;
  const inkmodel::Paper& paper() const { return *paper_; }
  inkmodel::Xyz PaperWhite() const { return paperWhite_; }

 private:
  const inkmodel::Paper* paper_;
  inkmodel::Xyz paperWhite_;
  inkmodel::Bands paperBands_;
  std::array<inkmodel::InkLayer, kClutPlanes> layers_;
  std::vector<DotFractionTable> fractions_;
};

}  // namespace dotgen::datamodule
