// Engine V2's Halftone call. The threshold kernels are not built yet: every call is
// refused as a mode this engine does not serve, before anything is written.
#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2.h"

namespace dotgen {

int32_t V2Halftone(void*, const uint8_t* const*, uint8_t* const*, int32_t, int32_t, int32_t,
                   int32_t, int32_t, int32_t, intptr_t, intptr_t) {
  return HT_ERR_MODE;
}

}  // namespace dotgen
