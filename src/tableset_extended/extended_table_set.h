// Extended table set: the table set that feeds Engine V2.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"

namespace dotgen {

// Creates the object; writes the first table index it wants (the ID table, 0).
int32_t ExtendedCreate(const TableSetParams& params, const EngineParams& engine, int32_t* next,
                       void** impl);
// Consumes one unpacked table and writes the next index, or -1 when complete.
int32_t ExtendedLoad(void* impl, std::span<const uint8_t> data, int32_t* next);
const void* ExtendedHandOver(void* impl);
uint32_t ExtendedWorkSize(void* impl);
int32_t ExtendedDestroy(void* impl);

}  // namespace dotgen
