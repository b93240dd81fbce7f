// Source-profile state of the classic table set: the profile's colour table, its grid
// and the values its private tags carry.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace dotgen {

inline constexpr int32_t kProfileNone = 0;
inline constexpr int32_t kProfileLab = 1;       // colour table to Lab
inline constexpr int32_t kProfileRgb = 2;       // colour table to RGB
inline constexpr int32_t kProfileGridOnly = 3;  // "grdi" without a colour table
inline constexpr int32_t kProfileMaxGrid = 64;

struct ProfileArea {
  HtHandle profileClutHandle;
  uint16_t* profileClut;  // g^3 nodes of three values, node (i0, i1, i2) at (i0 g + i1) g + i2
  int32_t profileKind;
  int32_t profileOutputs;  // 3 once a colour table is read
  int32_t iptgValues[3];   // the third is the keep value of the grey block (1 at creation)
  int32_t grdiForm;        // 0 or 1
  int32_t grdiScale;       // 255 or 65535
  uint8_t* clutCopy;       // the LUT as read, made in the colour-block stage
  HtHandle clutCopyHandle;
  int32_t profileGrid[3];  // grid points per input
  int32_t profilePositions[3][kProfileMaxGrid];  // 0..65535 as read, 0..255 after applying
};

}  // namespace dotgen
