// Engine V2: threshold and error diffusion on the extended table set.
#pragma once

#include <cstdint>
#include <span>

namespace dotgen {

// handOver[0] is table set A's hand-over block, handOver[1] table set B's or null.
// Writes the engine's first resource index (or -1).
int32_t V2Create(const void* engineParams, const void* const handOver[2], int32_t* next,
                  void** impl);
int32_t V2Load(void* impl, std::span<const uint8_t> data, int32_t* next);
int32_t V2Halftone(void* impl, const uint8_t* const* inputRows, uint8_t* const* outputRows,
                    int32_t planeStride, int32_t startPhase, int32_t count, int32_t startX,
                    int32_t rows, int32_t line, intptr_t reserved9, intptr_t reserved10);
int32_t V2PageEnd(void* impl);
int32_t V2PostInit(void* impl, int32_t postValue1, int32_t postValue2);
// The E3 S-LUT owned by the engine, or null; writes its size.
const void* V2GetE3Slut(void* impl, uint32_t* size);
uint32_t V2WorkSize(void* impl);
int32_t V2Destroy(void* impl);

}  // namespace dotgen
