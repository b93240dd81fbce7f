// Three-input LUT rebuilt in the colour-block stage: the document-type-2 colour table
// and the host's colour adjustments, each node re-evaluated at an adjusted colour.
#pragma once

#include <cstdint>
#include <span>

#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/colour_adjust.h"

namespace dotgen {

// Grey pixels GreyBlockAdjust may build: one per grey level, selector-3 layout.
inline constexpr size_t kGreyPixelBytes = 4 * 256;

// The host's adjustments baked into the LUT (and into the grey block's values). Returns 0,
// HT_ERR_MODE (a row naming other colour tables, an ID table older than 500, a LUT the evaluator
// cannot walk), HT_ERR_ALLOC / HT_ERR_LOCK, the statuses of AdjustCreate, HT_ERR_LOCK for any
// failed grey-block step (grey levels that do not rise included), HT_ERR_UNLOCK / HT_ERR_FREE
// for a failed release.
int32_t DerivedTables(ClassicTableSet& set);

// New grey values along the adjusted grey axis. `params` is the adjusted copy, `pixels`
// a work area of at least 4 bytes per grey level. Returns 0, 1024 when the grey block
// cannot follow the adjustments (document type 4, channel offsets, the host's tone
// tables), HT_ERR_MODE for grey levels that do not rise strictly, the statuses of AdjustCurves,
// or HT_ERR_ALLOC / HT_ERR_LOCK / HT_ERR_UNLOCK / HT_ERR_FREE for its value table.
int32_t GreyBlockAdjust(ClassicTableSet& set, const TableSetParams& params, int32_t mode,
                        AdjustObject* object, std::span<uint8_t> pixels);

// The colour corrections of a document-type-2 block built into the LUT. Returns 0 (also
// when the modifier is not 0: the LUT stays as read), HT_ERR_MODE (no block or LUT, more than 8
// planes, a grid above 17 points or unequal grid sizes, a four-input LUT, an unknown
// source-profile kind), or HT_ERR_ALLOC / HT_ERR_LOCK / HT_ERR_UNLOCK / HT_ERR_FREE.
int32_t ColourTable2(ClassicTableSet& set);

}  // namespace dotgen
