// Output profiles of the data module, looked up in the resource image and described
// through Little CMS.
#include "output_profiles.h"

#include <lcms2.h>

#include <cstdio>
#include <vector>

#include "platform/resources.h"

namespace dotgen::host {

std::span<const uint8_t> OutputProfileOf(const void* module, int32_t cmmId) {
  const size_t extent = ResourceImageExtent(module);
  if (extent == 0 || cmmId < 0) return {};
  return ResourceImageFind({static_cast<const uint8_t*>(module), extent}, kOutputProfileType,
                           static_cast<uint32_t>(cmmId));
}

void PrintOutputProfiles(const void* module, const ModuleSettings& settings) {
  std::vector<int32_t> blocks;
  for (int32_t r = 0; r < settings.rowCount; ++r) {
    const int32_t id = settings.store->rows[r].cmmId;
    bool seen = false;
    for (int32_t b : blocks) seen = seen || b == id;
    if (!seen) blocks.push_back(id);
  }
  for (int32_t id : blocks) {
    const std::span<const uint8_t> bytes = OutputProfileOf(module, id);
    cmsHPROFILE profile =
        bytes.empty() ? nullptr
                      : cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr) {
      std::printf("colour block %d: %s\n", id, bytes.empty() ? "no output profile" : "unreadable output profile");
      continue;
    }
    char description[128] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
    std::printf("colour block %d: output profile, %zu bytes, ICC %.1f, %s to Lab, \"%s\"\n", id,
                bytes.size(), cmsGetProfileVersion(profile),
                cmsGetColorSpace(profile) == cmsSigCmykData ? "CMYK" : "other", description);
    cmsCloseProfile(profile);
  }
}

}  // namespace dotgen::host
