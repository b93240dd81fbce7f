// Source profile of the classic table set: an ICC profile that describes the host's
// RGB input. Its colour table re-evaluates the three-input LUT, and its grid gives a
// 32-level grey curve.
#pragma once

#include <cstdint>
#include <span>

#include "tableset_classic/classic_table_set.h"

namespace dotgen {

// Reads the profile into the set's profile area: header, tag table, the colour table
// of the set's rendering intent ("mft1" or "mft2"), "iptg" and "grdi".
// 0, HT_ERR_MODE, or the allocator's HT_ERR_ALLOC / HT_ERR_LOCK.
int32_t SourceProfileRead(ClassicTableSet& set, std::span<const uint8_t> profile);

// Applies the profile in the colour-block stage: the colour-table form re-evaluates every LUT node
// (and the grey axis and grey block) through the profile; the grid-only form leaves the LUT. Both
// build the grey curve. 0, HT_ERR_PARAM, HT_ERR_MODE, or HT_ERR_ALLOC / HT_ERR_LOCK.
int32_t SourceProfileStep(ClassicTableSet& set);

// The profile's colour table at 16-bit inputs, trilinearly over its position lists.
void SourceProfileEval(const ProfileArea& area, const uint32_t x[3], uint32_t out[3]);

// The N-level grey curve from the first position list (0..255): a natural cubic spline
// through six control points. 0, HT_ERR_PARAM for N above 64, or HT_ERR_MODE.
int32_t GridCurveBuild(ClassicTableSet& set, int32_t n);

}  // namespace dotgen
