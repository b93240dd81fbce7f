// One-bit dots against the threshold matrix and packing into group words.
#pragma once

#include <cstdint>

#include "kernels/frame.h"
#include "kernels/v1_work.h"

namespace dotgen {

// Bit of pixel p (0..31) in a group word, then the end marks.
inline constexpr int32_t kPixelBit[35] = {7,  6,  5,  4,  3,  2,  1,  0,  15, 14, 13, 12,
                                          11, 10, 9,  8,  23, 22, 21, 20, 19, 18, 17, 16,
                                          31, 30, 29, 28, 27, 26, 25, 24, -1, -1, -1};

// 1 << kPixelBit[p] for p = 0..31, then 0.
void BuildPixelMask(uint32_t pixelMask[33]);

// Converts the span's levels of one slot into bits and writes its two lines.
void Mode1ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                    const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                    const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                    const uint32_t bitMask[33], const uint32_t pixelMask[33]);

// Bits of the pixel pair holding the lone first pixel, for slots 0..n-1.
void Mode1FirstColumn(const V1Work& work, KernelFrame& frame, int32_t n,
                      const ToneTriple triples[kV1Slots][4], const uint32_t pixelMask[33]);

// Keeps the caller's pixels before startPhase in the first byte of slots 0..n-1.
void Mode1MergeLeading(const V1Work& work, KernelFrame& frame, int32_t n,
                       const uint32_t pixelMask[33]);

}  // namespace dotgen
