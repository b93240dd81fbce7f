// Shared Little CMS steps of the generator's output profiles.
#include "icc_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "require.h"

namespace dotgen::datamodule {
namespace {

// Carries an output profile from creation to bytes. NewOutputProfile opens a context that the
// profile, stages and pipelines share; SampledTable and PipelineOf build a table in it,
// WriteIntentTables stores and frees that table, and SaveProfile ends both profile and context, so
// it must come last. Each Little CMS result that can fail goes through Require.
void WriteText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text) {
  cmsMLU* mlu = cmsMLUalloc(cmsGetProfileContextID(profile), 1);
  Require(mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text.c_str()) &&
              cmsWriteTag(profile, tag, mlu),
          "Little CMS: a text tag was not written");
  cmsMLUfree(mlu);
}

}  // namespace

// Clamping first keeps the cast from wrapping: 1.2 gives 65535, and 0.5 gives 32767.5, which
// rounds to 32768.
uint16_t ProfileWord(double v) {
  return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

cmsHPROFILE NewOutputProfile(cmsColorSpaceSignature device, const std::string& description,
                             const inkmodel::Xyz& paperWhite) {
  cmsContext ctx = cmsCreateContext(nullptr, nullptr);
  Require(ctx != nullptr, "Little CMS: no context");
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(ctx);
  Require(profile != nullptr, "Little CMS: no profile");
  cmsSetProfileVersion(profile, 2.4);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, device);
  cmsSetPCS(profile, cmsSigLabData);
  cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
  WriteText(profile, cmsSigProfileDescriptionTag, description);
  WriteText(profile, cmsSigCopyrightTag, "No copyright, use freely");
  const cmsCIEXYZ wtpt{paperWhite.X, paperWhite.Y, paperWhite.Z};
  Require(cmsWriteTag(profile, cmsSigMediaWhitePointTag, &wtpt), "Little CMS: no media white");
  return profile;
}

cmsStage* SampledTable(cmsContext ctx, int grid, int inputs, int outputs, cmsSAMPLER16 sampler,
                       void* cargo) {
  cmsStage* clut = cmsStageAllocCLut16bit(ctx, static_cast<cmsUInt32Number>(grid),
                                          static_cast<cmsUInt32Number>(inputs),
                                          static_cast<cmsUInt32Number>(outputs), nullptr);
  // Sampling finishes within this call, so cargo need only live until it returns. The sampler runs
  // once per node: 2 points on 3 inputs make 8 calls.
  Require(clut != nullptr && cmsStageSampleCLut16bit(clut, sampler, cargo, 0),
          "Little CMS: a table was not sampled");
  return clut;
}

cmsPipeline* PipelineOf(cmsContext ctx, int inputs, int outputs,
                        std::initializer_list<cmsStage*> stages) {
  cmsPipeline* lut = cmsPipelineAlloc(ctx, static_cast<cmsUInt32Number>(inputs),
                                      static_cast<cmsUInt32Number>(outputs));
  Require(lut != nullptr, "Little CMS: no pipeline");
  for (cmsStage* stage : stages) {
    // The pipeline takes ownership of each stage, so callers must not free them or use one twice.
    Require(stage != nullptr && cmsPipelineInsertStage(lut, cmsAT_END, stage),
            "Little CMS: a pipeline stage was not added");
  }
  return lut;
}

void WriteIntentTables(cmsHPROFILE profile, const cmsTagSignature (&tags)[3], cmsPipeline* lut) {
  // The first tag must exist before the links name it. cmsWriteTag keeps its own copy, which is
  // why the pipeline can be freed below.
  Require(cmsWriteTag(profile, tags[0], lut) && cmsLinkTag(profile, tags[1], tags[0]) &&
              cmsLinkTag(profile, tags[2], tags[0]),
          "Little CMS: a profile's tables were not written");
  cmsPipelineFree(lut);
}

Bytes SaveProfile(cmsHPROFILE profile) {
  // Fetched now because the handle is gone once the profile is closed.
  cmsContext ctx = cmsGetProfileContextID(profile);
  cmsUInt32Number size = 0;
  // With a null buffer the call only reports the size needed; an ICC header alone takes 128 bytes.
  Require(cmsSaveProfileToMem(profile, nullptr, &size) && size > 128, "Little CMS: no profile size");
  Bytes bytes(size);
  Require(cmsSaveProfileToMem(profile, bytes.data(), &size), "Little CMS: the profile was not saved");
  // The profile lives in the context's memory, so it is closed before the context is deleted.
  cmsCloseProfile(profile);
  cmsDeleteContext(ctx);
  // Header bytes 24..35 hold the creation date, which Little CMS takes from the
  // clock: 2024-05-20 00:00:00 (big-endian 16-bit fields) instead.
  constexpr uint8_t kCreated[12] = {0x07, 0xE8, 0, 5, 0, 20, 0, 0, 0, 0, 0, 0};
  std::memcpy(bytes.data() + 24, kCreated, sizeof kCreated);
  return bytes;
}

}  // namespace dotgen::datamodule
