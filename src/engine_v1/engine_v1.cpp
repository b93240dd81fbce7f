// Engine V1. The object is not built yet: creation names no resource and every
// operation succeeds without producing dots.
#include "engine_v1/engine_v1.h"

#include "dotgen/dotgen.h"

namespace dotgen {

int32_t V1Create(const void*, const void* const[2], int32_t* next, void** impl) {
  *impl = nullptr;
  *next = -1;
  return HT_OK;
}

int32_t V1Load(void*, std::span<const uint8_t>, int32_t* next) {
  *next = -1;
  return HT_OK;
}

int32_t V1Halftone(void*, const uint8_t* const*, uint8_t* const*, int32_t, int32_t, int32_t,
                    int32_t, int32_t, int32_t, intptr_t, intptr_t) {
  return HT_OK;
}

int32_t V1PageEnd(void*) { return HT_OK; }
int32_t V1PostInit(void*, int32_t, int32_t) { return HT_OK; }

const void* V1GetE3Slut(void*, uint32_t* size) {
  *size = 0;
  return nullptr;
}

uint32_t V1WorkSize(void*) { return 0; }
int32_t V1Destroy(void*) { return HT_OK; }

}  // namespace dotgen
