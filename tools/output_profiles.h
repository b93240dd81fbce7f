// The ICC output profiles a data module carries (resource type 5000): one per pair
// of colour-conversion block and dot table that a row prints with, named
// cmmId * 65536 + dot table index, and one per block named by its table index, which
// serves the rows without a profile of their own.
#pragma once

#include <cstdint>
#include <span>

#include "settings.h"

namespace dotgen::host {

inline constexpr uint32_t kOutputProfileType = 5000;

// The profile of colour block `cmmId` in the module image at `module`; empty when
// the module has none.
std::span<const uint8_t> OutputProfileOf(const void* module, int32_t cmmId);

// The name of the profile of a pair of colour block and dot table.
inline uint32_t PairProfileName(int32_t cmmId, int32_t dotTable) {
  return static_cast<uint32_t>(cmmId) * 65536u + static_cast<uint32_t>(dotTable);
}

// The profile a row prints with: its pair's, else its colour block's; empty when the
// module has neither.
std::span<const uint8_t> OutputProfileOfRow(const void* module, const IdTableRow& row);

// One line per colour block the rows name: its profile's size, version, colour
// spaces and description, or that it has none (and why, for a three-input block).
void PrintOutputProfiles(const void* module, const ModuleSettings& settings);

}  // namespace dotgen::host
