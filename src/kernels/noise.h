// The four-word noise generator that both engines and their kernels step.
#pragma once

#include <cstdint>

namespace dotgen {

// Advances the generator by one step and returns the new word.
uint32_t RngNext(uint32_t rng[4]);
// Start state of every page.
void RngReset(uint32_t rng[4]);

}  // namespace dotgen
