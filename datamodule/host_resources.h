// Resources of the data module that only the host reads: the version and the
// names behind ink codes, media numbers and print modes.
#pragma once

#include <cstdint>

#include "byte_writer.h"

namespace dotgen::datamodule {

inline constexpr uint32_t kVersionType = 16;
inline constexpr uint32_t kInkNamesType = 1001;
inline constexpr uint32_t kMediaNamesType = 3000;
inline constexpr uint32_t kModeListType = 4000;
// ICC output profile of a colour-conversion block: one resource per block, named by
// the block's table index (the ID table's cmmId).
inline constexpr uint32_t kOutputProfileType = 5000;
// The same type holds the profiles of pairs of colour block and dot table that print
// otherwise than the block's reference dot table, named so (cmmId and dot table index
// up to 65535; a block's own name is below 65536).
inline constexpr uint32_t PairProfileName(int32_t cmmId, int32_t dotTable) {
  return static_cast<uint32_t>(cmmId) * 65536u + static_cast<uint32_t>(dotTable);
}

Bytes VersionText();     // "dottab", version and date, NUL-terminated
Bytes InkNamesText();    // one line per ink code: code, TAB, name
Bytes MediaNamesText();  // one line per media of the modes: number, TAB, name
Bytes ModeListText();    // one line per mode: media number, H, V, bits per dot, micro

}  // namespace dotgen::datamodule
