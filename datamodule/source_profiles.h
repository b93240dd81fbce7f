// Source profiles of the extended module's classic rows: ICC profiles (big-endian)
// that the generator writes itself.
#pragma once

#include <cstdint>

#include "byte_writer.h"

namespace dotgen::datamodule {

inline constexpr int32_t kGridProfileIndex = 40;
inline constexpr int32_t kRgbProfileIndex = 44;
inline constexpr int32_t kRgbProfileGrid = 9;
// The RGB profile lifts each channel by this power (below 1: lighter midtones).
inline constexpr double kRgbProfilePower = 0.87;

// An RGB profile without a colour table: the private "grdi" tag lists the colour
// blocks' 17 grid positions (scale 255) and "iptg" holds 0, 0, 1 (the grey block is
// kept).
Bytes GridProfile();

// An RGB-to-RGB profile whose A2B0 tag is a 16-bit colour table ("mft2") of
// kRgbProfileGrid points per input: each channel lifted by kRgbProfilePower, so
// white, black and the grey axis stay where they are.
Bytes RgbProfile();

}  // namespace dotgen::datamodule
