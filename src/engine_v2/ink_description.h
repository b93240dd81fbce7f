// Engine V2's ink description: the tone map that groups the host's tone bytes by
// channel and dot size, the ink response that turns an averaged tone into a correction,
// and the reshaping of the dot triples by those corrections.
#pragma once

#include <cstdint>
#include <span>

#include "engine_v2/dot_tables.h"
#include "engine_v2/ink_response.h"
#include "tableset_extended/extended_tables.h"

namespace dotgen {

struct EngineV2;

// Ink codes of a layout's channel positions (layout 9: eight, layout 16: ten); null
// for another layout. `count` gets the number of codes.
const int32_t* V2LayoutInks(int32_t layout, int32_t* count);

// Reads a tone map (versions 1 and 2) into the description: the index groups, the averaged tone
// values and the channel codes; toneFlag drops to 0 when the map yields nothing for this job.
// HT_ERR_MODE for a format or range fault, HT_ERR_PARAM for a layout or bits per dot that has no
// ink list.
int32_t ToneMapReadV2(std::span<const uint8_t> block, InkDescription* desc);

// Reads an ink response block (forms 0 and 1) for the engine's channel count and bits
// per dot. HT_ERR_MODE for a format or range fault.
int32_t InkResponseReadV2(const EngineV2* engine, std::span<const uint8_t> block,
                          InkResponse* response);

// The loader's names for the two readers.
inline int32_t readToneMap(std::span<const uint8_t> block, InkDescription* desc) {
  return ToneMapReadV2(block, desc);
}
inline int32_t readInkResponse(const EngineV2* engine, std::span<const uint8_t> block,
                               InkResponse* response) {
  return InkResponseReadV2(engine, block, response);
}

// Rebuilds the dot triples of every channel's slot as inkedDots from the averaged tone
// values and the ink response, and points activeDots at them. HT_ERR_MODE for a tone value or
// ink the response does not serve, or amounts that are negative or decrease; HT_ERR_PARAM for a
// slot's dot code outside 1 to 3.
int32_t reshapeDots(EngineV2* engine);

// A correction value not given by the ink response.
inline constexpr int32_t kV2NoCorrection = -1;

// The correction values of channel position i (ink `code`) for the response's dot
// sizes from its averaged tone values; sizes beyond them stay kV2NoCorrection. HT_ERR_MODE for
// a tone value outside the response's levels, an ink it does not hold, or a form-1
// line with x0 = x1.
int32_t V2Corrections(const InkDescription& desc, const InkResponse& response, int32_t position,
                      int32_t code, int32_t correction[kInkResponseSizes]);

// One slot's reshaping: each entry of `dots` is replaced by the triple whose nominal ink amount
// (dots x scales, the sizes that dotCode uses) equals the entry's amount corrected by `correction`
// (128 = no change). HT_ERR_PARAM for a dotCode outside 1 to 3; HT_ERR_MODE for a correction the
// slot needs but does not have, a negative amount or nominal amounts that decrease.
int32_t V2ReshapeSlot(const ToneTriple dots[kV2DotEntries], const int32_t scales[3],
                      int32_t dotCode, const int32_t correction[3], ToneTriple out[kV2DotEntries]);

}  // namespace dotgen
