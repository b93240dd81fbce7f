// The Little CMS steps every output profile of the generator shares: the header and
// common tags, sampled tables, the intents' tags and the saved bytes.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "byte_writer.h"
#include "ink_model.h"

namespace dotgen::datamodule {

// 0..1 as a 16-bit table value, clipped.
uint16_t ProfileWord(double v);

// A v2.4 output profile in its own context: device space `device`, Lab PCS,
// perceptual header intent, the description, a free-use copyright and the paper as
// media white.
cmsHPROFILE NewOutputProfile(cmsColorSpaceSignature device, const std::string& description,
                             const inkmodel::Xyz& paperWhite);

// A 16-bit table stage of `grid` points per input, sampled by `sampler`.
cmsStage* SampledTable(cmsContext ctx, int grid, int inputs, int outputs, cmsSAMPLER16 sampler,
                       void* cargo);
// A pipeline of `stages`, in order.
cmsPipeline* PipelineOf(cmsContext ctx, int inputs, int outputs,
                        std::initializer_list<cmsStage*> stages);

// Writes `lut` under the tag of intent 0, links the other two intents' tags to it, and
// frees it.
void WriteIntentTables(cmsHPROFILE profile, const cmsTagSignature (&tags)[3], cmsPipeline* lut);

// The profile's bytes, with a fixed creation date so that every run makes the same
// bytes; closes the profile and its context.
Bytes SaveProfile(cmsHPROFILE profile);

}  // namespace dotgen::datamodule
