// The position tables of the dot codes: one bit per pixel in 32-pixel group words, two
// bits per pixel in 16-pixel group words.
#include "kernels/dot_codes.h"

namespace dotgen {

void BuildPixelMask(uint32_t pixelMask[33]) {
  for (int32_t p = 0; p < 32; ++p) pixelMask[p] = uint32_t{1} << kPixelBit[p];
  pixelMask[32] = 0;
}

void BuildDotCode(uint32_t dotCode[4][17]) {
  for (uint32_t v = 0; v < 4; ++v) {
    for (int32_t p = 0; p < 16; ++p) dotCode[v][p] = v << kPixelShift[p];
    dotCode[v][16] = 0;
  }
}

}  // namespace dotgen
