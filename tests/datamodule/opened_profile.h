// An output profile from a data module image, opened with Little CMS together with the
// transforms Lab (doubles) -> device and device -> Lab that the profile tests read it
// through. No optimisation: each transform evaluates the profile's own tables.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <span>

namespace dotgen::test {

struct OpenedProfile {
  cmsHPROFILE profile = nullptr;
  cmsHPROFILE lab = nullptr;
  cmsHTRANSFORM toDevice = nullptr;
  cmsHTRANSFORM toLab = nullptr;

  OpenedProfile() = default;
  OpenedProfile(const OpenedProfile&) = delete;
  OpenedProfile& operator=(const OpenedProfile&) = delete;
  ~OpenedProfile() {
    if (toDevice != nullptr) cmsDeleteTransform(toDevice);
    if (toLab != nullptr) cmsDeleteTransform(toLab);
    if (lab != nullptr) cmsCloseProfile(lab);
    if (profile != nullptr) cmsCloseProfile(profile);
  }

  // Opens `bytes` with device values of `deviceFormat` (a Little CMS TYPE_...);
  // false when the profile or a transform cannot be made.
  bool Open(std::span<const uint8_t> bytes, cmsUInt32Number deviceFormat) {
    profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    lab = cmsCreateLab4Profile(nullptr);
    if (profile == nullptr || lab == nullptr) return false;
    toDevice = cmsCreateTransform(lab, TYPE_Lab_DBL, profile, deviceFormat,
                                  INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    toLab = cmsCreateTransform(profile, deviceFormat, lab, TYPE_Lab_DBL,
                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    return toDevice != nullptr && toLab != nullptr;
  }
};

}  // namespace dotgen::test
