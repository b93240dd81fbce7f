// The ICC output profiles a data module carries, one per colour-conversion block
// (resource type 5000, named by the block's table index).
#pragma once

#include <cstdint>
#include <span>

#include "settings.h"

namespace dotgen::host {

inline constexpr uint32_t kOutputProfileType = 5000;

// The profile of colour block `cmmId` in the module image at `module`; empty when
// the module has none.
std::span<const uint8_t> OutputProfileOf(const void* module, int32_t cmmId);

// One line per colour block the rows name: its profile's size, version, colour
// spaces and description, or that it has none (and why, for a three-input block).
void PrintOutputProfiles(const void* module, const ModuleSettings& settings);

}  // namespace dotgen::host
