// ICC output profiles of the extended module's ink blocks: what each grey level of a
// block prints, as Little CMS and any other colour-management system reads it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_writer.h"
#include "ink_model.h"
#include "print_modes.h"
#include "printed_colour.h"

namespace dotgen::datamodule {

// Grid points of the forward table along the device grey (a lut16 table takes at
// most 255) and entries of the inverse table's output curve along the v2-encoded L*
// (at most 4096). 15 x 257 + 1 entries put one on L* 100 exactly (65280 = 256 x 255):
// the top of the ramp is so flat that white, interpolated between two entries, would
// come out a level below white.
inline constexpr int kGreyProfileGrid = 255;
inline constexpr int kGreyProfileCurve = 15 * 257 + 1;

// The extended row that stands for an ink block: the first row that names it. Its
// medium, ink count and dot table decide what the block prints.
const ExtendedMode& InkBlockModeOf(int32_t cmmId);

// The colour an ink block prints at each grey input level: the block's ink amounts
// at that level, through the dot table of its row into dot-size fractions, and
// through the ink model into a colour.
class InkBlockColour {
 public:
  explicit InkBlockColour(int32_t cmmId);

  // XYZ (D50, absolute) at grey level `level` (0 = the darkest row, 255 = white);
  // between rows the amounts are interpolated linearly.
  inkmodel::Xyz Absolute(double level) const;
  // The same relative to the paper (XYZ scaled by D50 / paper, as an ICC
  // media-relative rendering does).
  inkmodel::Lab Relative(double level) const;
  inkmodel::Xyz PaperWhite() const { return printed_.PaperWhite(); }
  const Media& media() const { return *media_; }
  int32_t channels() const { return channels_; }

 private:
  explicit InkBlockColour(const ExtendedMode& row);
  // The block's amounts at `level`, interpolated between the stored rows, 0..1.
  void Amounts(double level, double inks[10]) const;

  const Media* media_;
  int32_t channels_;
  PrintedColour printed_;
  std::vector<uint16_t> amounts_;  // 256 rows x channels_
};

// An ICC v2.4 output profile (Gray, Lab PCS) of ink block `cmmId`. The device grey
// is the engine's grey input level (0 black .. 1 white; a host replicates it to
// R = G = B, whose grey is that level): A2B0/1/2 from InkBlockColour, B2A0/1/2 the
// inverse of the block's monotone L* curve (a colour prints as the grey of its
// lightness), the paper as media white.
Bytes InkBlockProfile(int32_t cmmId);

}  // namespace dotgen::datamodule
