// The colour correctors of a colour block (document type 2): grey-map blend, peak and
// pair reduction, and the signed hue shift. They work on ink-like values (255 minus
// the input colour), all in signed arithmetic.
#pragma once

#include <cstdint>

namespace dotgen {

// Pulls each channel t > 0 toward map[t] by the share of the grey part (the smallest
// channel). Channels must be 0..255.
void GreyMapBlend(int32_t* x, int32_t* y, int32_t* z, const uint8_t map[256]);

// Lowers a strictly largest channel toward the larger of the other two by p, q or r
// percent (for x, y, z); results below 0 become 0.
void PeakReduce(int32_t* x, int32_t* y, int32_t* z, int32_t p, int32_t q, int32_t r);

// Takes from both other channels the part p, q or r percent of the gap between a
// strictly smallest channel (x, y, z) and the smaller of the others; below 0 becomes 0.
void PairReduce(int32_t* x, int32_t* y, int32_t* z, int32_t p, int32_t q, int32_t r);

// Hue shift around a strictly smallest channel, rounding half away from zero; the
// shift d carries the sign of its percentage. Ends with all three in 0..255.
void SignedShift(int32_t* x, int32_t* y, int32_t* z, int32_t p, int32_t q, int32_t r);

}  // namespace dotgen
