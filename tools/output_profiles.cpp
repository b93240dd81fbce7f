// Output profiles of the data module, looked up in the resource image and described
// through Little CMS.
#include "output_profiles.h"

#include <lcms2.h>

#include <cstdio>

#include "platform/resources.h"
#include "store/cmm_block.h"
#include "store/container_decoder.h"

namespace dotgen::host {
namespace {

// A block that has a table of three inputs (RGB): the engines print no such table, so
// the rows that name it serve the table set's own checks and nothing is printed
// through it to describe in a profile.
bool IsThreeInputBlock(const void* module, int32_t cmmId) {
  // A missing or undecodable block counts as "not three inputs"; the answer only chooses the
  // wording in PrintOutputProfiles.
  const std::span<const uint8_t> stored = HtResLoad(module, cmmId);
  if (stored.data() == nullptr) return false;
  ContainerDecoder* decoder = nullptr;
  if (DecoderCreate(&decoder) != 0) return false;
  std::span<const uint8_t> block;
  bool three = false;
  CmmDirectory directory;
  CmmChunk clut{};
  bool found = false;
  // Each step needs the one before: the unpacked block feeds the directory, and the directory
  // finds the chunk. The size test guards the read of byte 4, which happens before the decoder is
  // destroyed.
  if (UnpackBlob(decoder, stored, &block) == 0 && directory.Open(block) == 0 &&
      directory.Find(kTagClut, &clut, &found) == 0 && found && clut.bytes.size() > 4) {
    three = clut.bytes[4] == 3;  // the input count follows the tag
  }
  DecoderDestroy(decoder);
  return three;
}

const char* SpaceName(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigCmykData:
      return "CMYK";
    case cmsSigGrayData:
      return "Gray";
    case cmsSigRgbData:
      return "RGB";
    default:
      return "other";
  }
}

}  // namespace

std::span<const uint8_t> OutputProfileOf(const void* module, int32_t cmmId) {
  const size_t extent = ResourceImageExtent(module);
  // A negative id must stop here, as the cast below would turn -1 into 4294967295 and look that
  // name up.
  if (extent == 0 || cmmId < 0) return {};
  return ResourceImageFind({static_cast<const uint8_t*>(module), extent}, kOutputProfileType,
                           static_cast<uint32_t>(cmmId));
}

std::span<const uint8_t> OutputProfileOfRow(const void* module, const IdTableRow& row) {
  const size_t extent = ResourceImageExtent(module);
  // Both ids must fit in 16 bits for the pair's name to be unambiguous: block 3 with dot table 20
  // is 3 * 65536 + 20 = 196628. A row outside that range can only have its block's profile.
  if (extent == 0 || row.cmmId < 0 || row.cmmId > 65535 || row.cSmbId < 0 ||
      row.cSmbId > 65535) {
    return OutputProfileOf(module, row.cmmId);
  }
  const std::span<const uint8_t> pair =
      ResourceImageFind({static_cast<const uint8_t*>(module), extent}, kOutputProfileType,
                        PairProfileName(row.cmmId, row.cSmbId));
  return pair.empty() ? OutputProfileOf(module, row.cmmId) : pair;
}

std::string OutputProfileFileName(const void* module, const IdTableRow& row) {
  const std::span<const uint8_t> found = OutputProfileOfRow(module, row);
  const std::span<const uint8_t> block = OutputProfileOf(module, row.cmmId);
  // Compares where the two spans start, not their contents: a different start means that the
  // pair's own profile was found. Block 12 with dot table 34 then gives dotgen-12-34.icc,
  // otherwise dotgen-12.icc. A row without any profile also gets the block's name, so callers test
  // for an empty profile first.
  const bool own = !found.empty() && found.data() != block.data();
  return "dotgen-" + std::to_string(row.cmmId) +
         (own ? "-" + std::to_string(row.cSmbId) : std::string()) + ".icc";
}

void PrintOutputProfiles(const void* module, const ModuleSettings& settings) {
  for (int32_t r = 0; r < settings.rowCount; ++r) {
    const IdTableRow& row = settings.store->rows[r];
    const int32_t id = row.cmmId;
    std::printf("row %d, colour block %d, dot table %d: ", r, id, row.cSmbId);
    const std::span<const uint8_t> bytes = OutputProfileOfRow(module, row);
    // An empty span and a profile Little CMS rejects both end as a null handle; the message below
    // tells them apart by the span.
    cmsHPROFILE profile =
        bytes.empty() ? nullptr
                      : cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr) {
      // The block is unpacked only when there are no bytes at all, since only then does the reason
      // matter.
      const char* what = !bytes.empty()                  ? "unreadable output profile"
                         : IsThreeInputBlock(module, id) ? "no output profile (an RGB block: the "
                                                           "engines print no three-input table)"
                                                         : "no output profile";
      std::printf("%s\n", what);
      continue;
    }
    // Zeroed so that it prints as an empty string if the profile yields no description.
    char description[128] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
    std::printf("output profile, %zu bytes, ICC %.1f, %s to Lab, \"%s\"\n", bytes.size(),
                cmsGetProfileVersion(profile), SpaceName(cmsGetColorSpace(profile)), description);
    cmsCloseProfile(profile);
  }
}

}  // namespace dotgen::host
