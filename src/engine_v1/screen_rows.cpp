// Engine V1's plain screen row routines: two-bit codes packed 16 pixels to a group word,
// one-bit dots 32 pixels to a group word, four bytes at a time.
#include "engine_v1/screen_rows.h"

#include "engine_v1/kernel_frame.h"
#include "kernels/dot_codes.h"

namespace dotgen {

// Works out the code of each pixel separately through PixelDotCodes, with no need for vector
// instructions, so it can serve as the fallback of ScreenRow on any build.
void ScreenRowPixelwise(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                        const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                        const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                        const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
  WalkRow<16>(FrameViewOf(work), segments, group, set, z, p, screenIndex, levelRow, detailMask,
              out, bitMask, PixelDotCodes{work.screenMatrix, dotCode}, dotCode[3]);
}

// The choice between the two forms is made at compile time, so a build contains one path here and
// callers need no check of their own.
void ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
               const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
               const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
               const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
#if defined(__SSE2__)
  // BlockVectorCodes gets only the matrix, not dotCode; the walk itself still takes row 3 of that
  // table, so callers must fill it on SSE2 builds too.
  WalkRow<16>(FrameViewOf(work), segments, group, set, z, p, screenIndex, levelRow, detailMask,
              out, bitMask, BlockVectorCodes{work.screenMatrix}, dotCode[3]);
#else
  ScreenRowPixelwise(work, segments, group, set, z, p, screenIndex, levelRow, detailMask, out,
                     bitMask, dotCode);
#endif
}

// One bit per pixel doubles the group to 32 pixels, or 16 blocks of two, which still fills one
// 32-bit word.
void Mode1ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                    const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                    const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                    const uint32_t bitMask[33], const uint32_t pixelMask[33]) {
  // pixelMask is passed twice, to OneBitCodes for setting dots and to the walk as its last table.
  // The comparison is strict: a large value of 100 prints over entry 99 but not over 100.
  WalkRow<32>(FrameViewOf(work), segments, group, set, z, p, screenIndex, levelRow, detailMask,
              out, bitMask, OneBitCodes{work.screenMatrix, pixelMask}, pixelMask);
}

}  // namespace dotgen
