// The four-word noise generator that both engines and their kernels step.
#include "kernels/noise.h"

namespace dotgen {

void RngReset(uint32_t rng[4]) {
  rng[0] = 0x207A4465u;
  rng[1] = 0x218701AEu;
  rng[2] = 0x4225CAB8u;
  rng[3] = 0x17B9061Bu;
}

uint32_t RngNext(uint32_t rng[4]) {
  uint32_t v = ((rng[0] >> 29) + (rng[1] << 3)) ^ ((rng[2] >> 31) + (rng[3] << 1));
  rng[3] = rng[2];
  rng[2] = rng[1];
  rng[1] = rng[0];
  rng[0] = v;
  return v;
}

}  // namespace dotgen
