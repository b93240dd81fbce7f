// ICC output profiles of the colour-conversion blocks: what each block prints, as
// Little CMS and any other colour-management system reads it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "byte_writer.h"
#include "print_modes.h"

namespace dotgen::datamodule {

// Grid points per input of the profile's tables.
inline constexpr int kProfileDeviceGrid = 13;  // A2B: C, M, Y, K
inline constexpr int kProfileLabGrid = 33;     // B2A and gamut: L*, a*, b*

// An ICC v2.4 output profile (CMYK, Lab PCS) of a medium's colour-conversion block:
// A2B0/1/2 from the ink model through the block's separation and the medium's
// reference dot table (its first two-bit mode's), B2A0/1/2 inverting it with the black
// generation told in output_profiles.cpp, a gamut tag, the paper as media white.
Bytes OutputProfile(const Media& media);
// The same through the dot table of `mode` (a mode of the medium), described so.
Bytes OutputProfile(const Media& media, const PrintMode& mode, const std::string& description);

// One profile to make: a medium's own (mode null) or one of its modes'.
struct ProfileRequest {
  const Media* media;
  const PrintMode* mode = nullptr;
  std::string description;
};

// The profiles asked for, made on all the machine's cores; the bytes are the same as
// one OutputProfile call each.
std::vector<Bytes> OutputProfiles(std::span<const ProfileRequest> requests);

// The print modes that print otherwise than their medium's reference dot table (the
// one-bit modes, the fine drops, the per-ink dot sizes), grouped by equal dot tables:
// each group gets a profile of its own, stored for each of its modes as that of the
// pair of the medium's colour block and the mode's dot table. The other modes print
// as the reference does and are served by the block's profile.
struct ModeProfile {
  const Media* media;
  std::vector<const PrintMode*> modes;
  std::string description;  // "dotgen PlainPaper, colour block 11, dot tables 219 and 220"
};
std::vector<ModeProfile> ModeProfiles();

}  // namespace dotgen::datamodule
