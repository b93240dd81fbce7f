// Output colour order: how many ink planes a call writes and which ink each is.
#pragma once

#include <cstdint>

#include "dotgen/dotgen.h"
#include "store/colour_order_table.h"

namespace dotgen {

// Ink-set number of the ID-table row selected for these settings, or 0.
int32_t OutColorInkSet(const TableSetParams& tableSetA, const EngineParams& engine,
                       const void* dataModule);

// The byte form for the host: code 0 becomes the selected row's ink-set number.
int32_t OutColorOrder(uint8_t* order, int32_t capacity, int32_t version,
                      const HtInitParams* params);

}  // namespace dotgen
