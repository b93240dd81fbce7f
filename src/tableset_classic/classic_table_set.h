// Classic table set: the table set that feeds Engine V1.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"

namespace dotgen {

// Creates the object; writes the first table index it wants (the ID table, 0).
int32_t ClassicCreate(const TableSetParams& params, const EngineParams& engine, int32_t* next,
                      void** impl, int32_t modeFlag);
// Consumes one unpacked table and writes the next index, or -1 when complete.
int32_t ClassicLoad(void* impl, std::span<const uint8_t> data, int32_t* next);
const void* ClassicHandOver(void* impl);
uint32_t ClassicWorkSize(void* impl);
int32_t ClassicDestroy(void* impl);

}  // namespace dotgen
