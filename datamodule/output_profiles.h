// ICC output profiles of the colour-conversion blocks: what each block prints, as
// Little CMS and any other colour-management system reads it.
#pragma once

#include <span>
#include <vector>

#include "byte_writer.h"
#include "print_modes.h"

namespace dotgen::datamodule {

// Grid points per input of the profile's tables.
inline constexpr int kProfileDeviceGrid = 13;  // A2B: C, M, Y, K
inline constexpr int kProfileLabGrid = 33;     // B2A and gamut: L*, a*, b*

// An ICC v2.4 output profile (CMYK, Lab PCS) of a medium's colour-conversion block:
// A2B0/1/2 from the ink model through the block's separation and the medium's dot
// table, B2A0/1/2 inverting it with the black generation told in
// output_profiles.cpp, a gamut tag, the paper as media white.
Bytes OutputProfile(const Media& media);

// The profiles of several media, made on all the machine's cores; the bytes are the
// same as one OutputProfile call each.
std::vector<Bytes> OutputProfiles(std::span<const Media> medias);

}  // namespace dotgen::datamodule
