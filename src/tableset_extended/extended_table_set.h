// Extended table set: the table set that feeds Engine V2.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"

namespace dotgen {

// Checks the parameter blocks (HT_ERR_MODE unless word 10 is 7; HT_ERR_PARAM for no ToneAdjust, bad
// engine words or a ToneAdjust out of range), allocates the set and writes the first
// table index it wants (the index text, 0). Nothing stays allocated on failure.
int32_t ExtendedCreate(const TableSetParams& params, const EngineParams& engine, int32_t* next,
                       void** impl);
// Consumes the index text, then the CMM block, writing the next index (-1 after the
// block); a further call gives HT_ERR_MODE. A failed step leaves the state as it was.
int32_t ExtendedLoad(void* impl, std::span<const uint8_t> data, int32_t* next);
// The set's ExtendedTables, which Engine V2 reads in place while the set lives.
const void* ExtendedHandOver(void* impl);
// The fixed 90288 the context counts for an extended set, whatever was loaded.
uint32_t ExtendedWorkSize(void* impl);
// Unlocks and frees the set's block: 0, HT_ERR_UNLOCK or HT_ERR_FREE.
int32_t ExtendedDestroy(void* impl);

}  // namespace dotgen
