// Engine V2. The object is not built yet: creation names no resource and every
// operation succeeds without producing dots.
#include "engine_v2/engine_v2.h"

#include "dotgen/dotgen.h"

namespace dotgen {

int32_t V2Create(const void*, const void* const[2], int32_t* next, void** impl) {
  *impl = nullptr;
  *next = -1;
  return HT_OK;
}

int32_t V2Load(void*, std::span<const uint8_t>, int32_t* next) {
  *next = -1;
  return HT_OK;
}

int32_t V2Halftone(void*, const uint8_t* const*, uint8_t* const*, int32_t, int32_t, int32_t,
                    int32_t, int32_t, int32_t, intptr_t, intptr_t) {
  return HT_OK;
}

int32_t V2PageEnd(void*) { return HT_OK; }
int32_t V2PostInit(void*, int32_t, int32_t) { return HT_OK; }

const void* V2GetE3Slut(void*, uint32_t* size) {
  *size = 0;
  return nullptr;
}

uint32_t V2WorkSize(void*) { return 0; }
int32_t V2Destroy(void*) { return HT_OK; }

}  // namespace dotgen
