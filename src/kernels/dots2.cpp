// Two-bit dots: each pixel takes the largest dot whose threshold exceeds its matrix entry;
// codes are packed 16 pixels to a group word and written four bytes at a time.
#include "kernels/dots2.h"

#include "dotgen/dotgen.h"
#include "kernels/kernels.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

// Both row routines turn one slot's levels into 2-bit codes through the shared WalkRow and differ
// in the code object they hand it. Group words collect the codes: FirstColumnDots ORs the leading
// pair into them, and MergeLeadingByte must follow, because it overwrites the positions that
// belong to the caller.
constexpr int32_t kGroupPixels = 16;

}  // namespace

void BuildDotCode(uint32_t dotCode[4][17]) {
  for (uint32_t v = 0; v < 4; ++v) {
    // Pixels 0..3 fill the low byte from its top bits down: v = 2 at p = 5 gives 2 << 12 = 0x2000.
    for (int32_t p = 0; p < kGroupPixels; ++p) dotCode[v][p] = v << kPixelShift[p];
    dotCode[v][kGroupPixels] = 0;
  }
}

void ScreenRowPixelwise(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                        const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                        const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                        const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
  WalkRow<kGroupPixels>(FrameViewOf(work), segments, group, set, z, p, screenIndex, levelRow,
                        detailMask, out, bitMask, PixelDotCodes{work.screenMatrix, dotCode},
                        dotCode[3]);
}

void ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
               const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
               const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
               const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
#if defined(__SSE2__)
  // The vector form takes no code table, so a change to the dot rule must go into both DotOf and
  // BlockVectorCodes. Row 3 has both bits of each pixel set and so covers a pixel whatever its
  // code.
  WalkRow<kGroupPixels>(FrameViewOf(work), segments, group, set, z, p, screenIndex, levelRow,
                        detailMask, out, bitMask, BlockVectorCodes{work.screenMatrix}, dotCode[3]);
#else
  ScreenRowPixelwise(work, segments, group, set, z, p, screenIndex, levelRow, detailMask, out,
                     bitMask, dotCode);
#endif
}

void FirstColumnDots(const V1Work& work, KernelFrame& frame, int32_t n,
                     const ToneTriple triples[kV1Slots][4], const uint32_t dotCode[4][17]) {
  const int16_t* m = work.screenMatrix;
  const int32_t q = work.startPhase & ~1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = frame.screenIndex[k];
    const ToneTriple* t = triples[k];
    // The matrix holds a 2x2 block column by column, so the right neighbour is at i + 2 and the
    // pixel below at i + 1.
    frame.group[k][0] |= dotCode[DotOf(t[0], m[i])][q] | dotCode[DotOf(t[1], m[i + 2])][q + 1];
    frame.group[k][1] |= dotCode[DotOf(t[2], m[i + 1])][q] | dotCode[DotOf(t[3], m[i + 3])][q + 1];
  }
}

void MergeLeadingByte(const V1Work& work, KernelFrame& frame, int32_t n) {
  uint32_t keep = 0;
  for (int32_t i = 0; i < work.startPhase; ++i) keep |= uint32_t{3} << kPixelShift[i];
  const int32_t rows = work.rows == 2 ? 2 : 1;
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t i = 0; i < rows; ++i) {
      uint32_t& g = frame.group[k][i];
      // With startPhase 3, keep is 0xC0 | 0x30 | 0x0C = 0xFC, and of the new codes only pixel 3
      // survives. Codes past the first byte are dropped, so startPhase must stay within 0..3.
      g = (g & 0xFF & ~keep) | (frame.outRows[k][i][0] & keep);
    }
  }
}

int32_t Kernel2(V1Work& work) { return RunV1Kernel(work, work.channelCount, 2); }

}  // namespace dotgen
