// The E3 S-LUT chunks that both engines write alike.
#include "kernels/slut_chunks.h"

#include <cstddef>

namespace dotgen {

// Only the first 12 bytes of the head are written; the last four stay zero because the block comes
// zero-filled. Values start at byte 16.
void FillSlutMatrix(uint8_t* data, int32_t mw, int32_t mh, int32_t attribute,
                    const int16_t* values) {
  SlutPut32(data, 1);
  SlutPut16(data + 4, static_cast<uint32_t>(mw));
  SlutPut16(data + 6, static_cast<uint32_t>(mh));
  SlutPut8(data + 8, 1);
  SlutPut8(data + 9, attribute != 0 ? 1 : 0);
  SlutPut16(data + 10, static_cast<uint32_t>(attribute));
  uint8_t* m = data + kSlutMatrixHead;
  const size_t cells = size_t(mw) * size_t(mh);
  for (size_t i = 0; i < cells; ++i, m += 2) SlutPut16(m, static_cast<uint16_t>(values[i]));
}

// The casts keep the two's complement low bits: an offset of -1 is stored as FF FF.
void FillSlutOffsets(uint8_t* data, int32_t dx, int32_t dy) {
  SlutPut32(data, 1);
  SlutPut16(data + 4, static_cast<uint32_t>(dx));
  SlutPut16(data + 6, static_cast<uint32_t>(dy));
}

}  // namespace dotgen
