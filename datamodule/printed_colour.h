// What a medium prints: the eight ink amounts of a colour-table node through the
// medium's dot table into dot fractions, and through the ink model into a colour.
#pragma once

#include <span>
#include <vector>

#include "colour_tables.h"
#include "dot_tables.h"
#include "ink_model.h"
#include "print_modes.h"

namespace dotgen::datamodule {

// The print mode whose dot table stands for a medium's colour: its first two-bit
// mode.
const PrintMode& ReferenceModeOf(const Media& media);

// What a set of inks prints in a print mode: each ink's amount through the mode's dot
// table into small, medium and large dot fractions, and through the ink model on the
// mode's medium into a colour.
class PrintedColour {
 public:
  // The eight planes of the colour tables (kClutPlaneCodes) in the medium's
  // reference mode.
  explicit PrintedColour(const Media& media);
  // The inks `codes`, in that order, in `mode` on its medium.
  PrintedColour(const PrintMode& mode, std::span<const uint8_t> codes);

  // XYZ (D50, absolute) of the inks, one amount per ink in the order of the codes,
  // each 0..1 of a full dot.
  inkmodel::Xyz Absolute(const double* inks) const;
  // The same relative to the paper: the paper white maps to D50, every band scaled as
  // an ICC media-relative colorimetric rendering does (XYZ scaled by D50 / paper).
  inkmodel::Lab Relative(const double* inks) const;
  const inkmodel::Paper& paper() const { return *paper_; }
  inkmodel::Xyz PaperWhite() const { return paperWhite_; }

 private:
  const inkmodel::Paper* paper_;
  inkmodel::Xyz paperWhite_;
  inkmodel::Bands paperBands_;
  std::vector<inkmodel::InkLayer> layers_;
  std::vector<DotFractionTable> fractions_;
};

}  // namespace dotgen::datamodule
