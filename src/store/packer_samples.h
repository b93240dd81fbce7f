// Synthetic tables shaped like the data module's (screens, dot tables, CLUT blocks),
// for packer measurements and tests until the generated module exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dotgen {

// Threshold matrix: 256-byte header (length word, screen magic), then width x
// height little-endian 16-bit values 0..32767. Stochastic: a random rank order,
// as a dispersed-dot screen has. Clustered: a 16x16 cell repeated with small
// per-cell jitter.
std::vector<uint8_t> SampleScreen(int width, int height, bool clustered, uint32_t seed);

// Dot table: header (length word, dot-table magic) and per ink 256 levels of three
// monotone 16-bit dot thresholds on the 4080 scale, five zero words after them.
std::vector<uint8_t> SampleDotTable(int inks, uint32_t seed);

// "RK" colour-conversion block in pixel-major order, laid out as the delivered
// ones: 7 chunks, "clut" at 172 with 4 inputs of `grid` points and `planes` planes
// of smooth ink amounts.
std::vector<uint8_t> SampleClutBlock(int grid, int planes, uint32_t seed);

// Bytes of a small deterministic generator (xorshift32).
std::vector<uint8_t> SampleRandom(size_t size, uint32_t seed);

}  // namespace dotgen
