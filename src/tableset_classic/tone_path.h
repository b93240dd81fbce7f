// Tone path of the follow-up: reading the tone map and the ink response, and stamping
// their selections into the ink records of the dot-table area.
#pragma once

#include <cstdint>
#include <span>

#include "tableset_classic/follow_up.h"

namespace dotgen {

// Result of ToneMapReadClassic when the map selects nothing for the job.
inline constexpr int32_t kToneMapNothing = -1;

// Reads a tone map (version 1 or 2) into the state: the inks, their tone-byte indices
// (version 2) or entry indices and axes (version 1). 0, kToneMapNothing, or HT_ERR_MODE.
int32_t ToneMapReadClassic(ToneState& tone, std::span<const uint8_t> map);

// Version-1 items from the entry indices and the axes. 0 or HT_ERR_MODE.
int32_t ToneItemsV1(ToneState& tone);

// Writes each map ink's items into its record.
void StampToneItems(ToneState& tone);

// Reads an ink response block (forms 0 and 1) into the state. 0 or HT_ERR_MODE.
int32_t InkResponseReadClassic(ToneState& tone, std::span<const uint8_t> block);

// Edge mode 5 with one response size: two-size dot blocks take size 0's response and
// items for size 1 too. 0 or HT_ERR_MODE.
int32_t EdgeFiveCopy(ToneState& tone);

// Writes each response ink's data into its record when the tone map stamped it.
void StampResponse(ToneState& tone);

}  // namespace dotgen
