// The ICC output profiles a data module carries (resource type 5000): one per
// colour-conversion block, named by its table index, made through the block's
// reference dot table; and one per pair of block and dot table that prints otherwise
// (one-bit dots, other drops or dot sizes), named cmmId * 65536 + dot table index.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "datamodule/host_resources.h"
#include "settings.h"

namespace dotgen::host {

inline constexpr uint32_t kOutputProfileType = 5000;

// The profile of colour block `cmmId` in the module image at `module`; empty when
// the module has none.
std::span<const uint8_t> OutputProfileOf(const void* module, int32_t cmmId);

using datamodule::PairProfileName;

// The profile a row prints with: its pair's, else its colour block's; empty when the
// module has neither.
std::span<const uint8_t> OutputProfileOfRow(const void* module, const IdTableRow& row);

// The file name the profile a row prints with is written under (dotgen_profiles, and
// the PPD's *cupsICCProfile): dotgen-CMMID.icc for a block's profile,
// dotgen-CMMID-DOTTABLE.icc for a pair's.
std::string OutputProfileFileName(const void* module, const IdTableRow& row);

// One line per row: the profile the row prints with (OutputProfileOfRow), its size,
// version, colour spaces and description, or that it has none (and why, for a
// three-input block).
void PrintOutputProfiles(const void* module, const ModuleSettings& settings);

}  // namespace dotgen::host
