// Two-bit dots: each pixel takes the largest dot whose threshold exceeds its matrix entry;
// codes are packed 16 pixels to a group word and written four bytes at a time.
#include "kernels/dots2.h"

#include "dotgen/dotgen.h"
#include "kernels/kernels.h"
#include "kernels/row_walk.h"

namespace dotgen {
namespace {

constexpr int32_t kGroupPixels = 16;

// The codes of one block: each pixel takes its level's triple (blended in a ramp) and
// compares it with its own matrix entry.
struct TwoBitCodes {
  const int16_t* m;
  const uint32_t (*dotCode)[17];

  template <bool kRamp, bool kRow1>
  void Block(RowCursor& c, const ToneTriple* prim, const ToneTriple* part, int32_t w, uint32_t word,
             bool detail) const {
    auto triple = [&](uint32_t level) -> ToneTriple {
      const ToneTriple& a = prim[level & 0xFF];
      if (!kRamp) return a;
      const ToneTriple& b = part[level & 0xFF];
      return {Blend32(a.small, b.small, w), Blend32(a.medium, b.medium, w),
              Blend32(a.large, b.large, w)};
    };
    const int32_t i = c.i, p = c.p;
    if (!detail) {
      if (word == 0) return;  // a flat block of level 0 prints nothing
      const ToneTriple t = triple(word);
      c.r0 |= dotCode[DotOf(t, m[i])][p] | dotCode[DotOf(t, m[i + 2])][p + 1];
      if (kRow1) c.r1 |= dotCode[DotOf(t, m[i + 1])][p] | dotCode[DotOf(t, m[i + 3])][p + 1];
    } else {
      c.r0 |= dotCode[DotOf(triple(word >> 24), m[i])][p] |
              dotCode[DotOf(triple(word >> 16), m[i + 2])][p + 1];
      if (kRow1) {
        c.r1 |= dotCode[DotOf(triple(word >> 8), m[i + 1])][p] |
                dotCode[DotOf(triple(word), m[i + 3])][p + 1];
      }
    }
  }
};

}  // namespace

void BuildDotCode(uint32_t dotCode[4][17]) {
  for (uint32_t v = 0; v < 4; ++v) {
    for (int32_t p = 0; p < kGroupPixels; ++p) dotCode[v][p] = v << kPixelShift[p];
    dotCode[v][kGroupPixels] = 0;
  }
}

void ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
               const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
               const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
               const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
  const int32_t r = (work.startPhase + work.count) & (kGroupPixels - 1);
  WalkRow<kGroupPixels>(work, segments, group, set, z, p, screenIndex, levelRow, detailMask, out,
                        bitMask, TwoBitCodes{work.screenMatrix, dotCode}, dotCode[3][r], 0x03);
}

void FirstColumnDots(const V1Work& work, KernelFrame& frame, int32_t n,
                     const ToneTriple triples[kV1Slots][4], const uint32_t dotCode[4][17]) {
  const int16_t* m = work.screenMatrix;
  const int32_t q = work.startPhase & ~1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = frame.screenIndex[k];
    const ToneTriple* t = triples[k];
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
      g = (g & 0xFF & ~keep) | (frame.outRows[k][i][0] & keep);
    }
  }
}

int32_t Kernel2(V1Work& work) { return RunV1Kernel(work, work.channelCount, 2); }

}  // namespace dotgen
