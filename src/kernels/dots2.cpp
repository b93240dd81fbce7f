// Two-bit dots: each pixel takes the largest dot whose threshold exceeds its matrix entry;
// codes are packed 16 pixels to a group word and written four bytes at a time.
#include "kernels/dots2.h"

#include "dotgen/dotgen.h"
#include "kernels/kernels.h"

namespace dotgen {
namespace {

constexpr int32_t kGroupPixels = 16;

// Byte k of the group word goes to byte k of the line; row 1 before row 0, so that with
// one output line row 0 stays.
void WriteGroupBytes(uint8_t* const out[2], int32_t offset, uint32_t r0, uint32_t r1,
                     int32_t bytes) {
  for (int32_t k = 0; k < bytes; ++k) {
    out[1][offset + k] = static_cast<uint8_t>(r1 >> (8 * k));
    out[0][offset + k] = static_cast<uint8_t>(r0 >> (8 * k));
  }
}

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
  const int32_t mask = work.screen[0] * work.screen[1] - 1;
  const int16_t* m = work.screenMatrix;
  uint32_t r0 = group[0], r1 = group[1];
  int32_t offset = 0;
  int32_t level = 0, maskIndex = 0, maskBit = 0;
  int32_t i = screenIndex;

  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = segments[s];
    if (seg.startX >= seg.endX) continue;
    const int32_t primary = PrimaryTable(s, z), partner = PartnerTable(s, z);
    const bool flat = seg.flat != 0;
    int32_t d = seg.startX - work.hSegments[s].startX;
    const int32_t blocks = ((seg.endX - seg.startX - 1) >> 1) + 1;
    for (int32_t b = 0; b < blocks; ++b) {
      i = (i + 4) & mask;
      const uint32_t word = static_cast<uint32_t>(levelRow[level]);
      const int32_t w = flat ? 0 : RampWeight(d, seg.length);
      if ((detailMask[maskIndex] & bitMask[maskBit]) == 0) {
        if (word != 0) {
          ToneTriple t = SegmentTriple(set, primary, partner, flat, w, word);
          r0 |= dotCode[DotOf(t, m[i])][p] | dotCode[DotOf(t, m[i + 2])][p + 1];
          r1 |= dotCode[DotOf(t, m[i + 1])][p] | dotCode[DotOf(t, m[i + 3])][p + 1];
        }
      } else {
        ToneTriple t00 = SegmentTriple(set, primary, partner, flat, w, word >> 24);
        ToneTriple t01 = SegmentTriple(set, primary, partner, flat, w, word >> 16);
        ToneTriple t10 = SegmentTriple(set, primary, partner, flat, w, word >> 8);
        ToneTriple t11 = SegmentTriple(set, primary, partner, flat, w, word);
        r0 |= dotCode[DotOf(t00, m[i])][p] | dotCode[DotOf(t01, m[i + 2])][p + 1];
        r1 |= dotCode[DotOf(t10, m[i + 1])][p] | dotCode[DotOf(t11, m[i + 3])][p + 1];
      }
      ++level;
      ++maskBit;
      if (bitMask[maskBit] == 0) {
        maskBit = 0;
        ++maskIndex;
      }
      p += 2;
      if (p == kGroupPixels) {
        WriteGroupBytes(out, offset, r0, r1, 4);
        offset += 4;
        r0 = r1 = 0;
        p = 0;
      }
      d += 2;
    }
  }

  const int32_t r = (work.startPhase + work.count) & (kGroupPixels - 1);
  if (r & 1) {
    r0 &= ~dotCode[3][r];
    r1 &= ~dotCode[3][r];
  }
  if (p == 0) {
    if (r == kGroupPixels - 1 && offset > 0) {
      out[1][offset - 1] &= 0xFC;
      out[0][offset - 1] &= 0xFC;
    }
    return;
  }
  WriteGroupBytes(out, offset, r0, r1, (r + 3) / 4);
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
