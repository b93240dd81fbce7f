// One-bit dots: a pixel prints when the one-bit value of its level exceeds its matrix
// entry; bits are packed 32 pixels to a group word and written four bytes at a time.
#include "kernels/dots1.h"

#include "dotgen/dotgen.h"
#include "kernels/kernels.h"

namespace dotgen {
namespace {

constexpr int32_t kGroupPixels = 32;

void WriteGroupBytes(uint8_t* const out[2], int32_t offset, uint32_t r0, uint32_t r1,
                     int32_t bytes) {
  for (int32_t k = 0; k < bytes; ++k) {
    out[1][offset + k] = static_cast<uint8_t>(r1 >> (8 * k));
    out[0][offset + k] = static_cast<uint8_t>(r0 >> (8 * k));
  }
}

// The one-bit value of a level: the large value of its (possibly blended) triple.
inline int32_t OneBitValue(const ToneTriple (*set)[256], int32_t primary, int32_t partner,
                           bool flat, int32_t w, uint32_t level) {
  const int32_t a = set[primary][level & 0xFF].large;
  return flat ? a : Blend32(a, set[partner][level & 0xFF].large, w);
}

}  // namespace

void BuildPixelMask(uint32_t pixelMask[33]) {
  for (int32_t p = 0; p < kGroupPixels; ++p) pixelMask[p] = uint32_t{1} << kPixelBit[p];
  pixelMask[kGroupPixels] = 0;
}

void Mode1ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                    const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                    const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                    const uint32_t bitMask[33], const uint32_t pixelMask[33]) {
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
          const int32_t v = OneBitValue(set, primary, partner, flat, w, word);
          if (v > m[i]) r0 |= pixelMask[p];
          if (v > m[i + 2]) r0 |= pixelMask[p + 1];
          if (v > m[i + 1]) r1 |= pixelMask[p];
          if (v > m[i + 3]) r1 |= pixelMask[p + 1];
        }
      } else {
        if (OneBitValue(set, primary, partner, flat, w, word >> 24) > m[i]) r0 |= pixelMask[p];
        if (OneBitValue(set, primary, partner, flat, w, word >> 16) > m[i + 2]) {
          r0 |= pixelMask[p + 1];
        }
        if (OneBitValue(set, primary, partner, flat, w, word >> 8) > m[i + 1]) {
          r1 |= pixelMask[p];
        }
        if (OneBitValue(set, primary, partner, flat, w, word) > m[i + 3]) {
          r1 |= pixelMask[p + 1];
        }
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

  const int32_t e = (work.startPhase + work.count) & (kGroupPixels - 1);
  if (e & 1) {
    r0 &= ~pixelMask[e];
    r1 &= ~pixelMask[e];
  }
  if (p == 0) {
    if (e == kGroupPixels - 1 && offset > 0) {
      out[1][offset - 1] &= 0xFE;
      out[0][offset - 1] &= 0xFE;
    }
    return;
  }
  WriteGroupBytes(out, offset, r0, r1, (e + 7) / 8);
}

void Mode1FirstColumn(const V1Work& work, KernelFrame& frame, int32_t n,
                      const ToneTriple triples[kV1Slots][4], const uint32_t pixelMask[33]) {
  const int16_t* m = work.screenMatrix;
  const int32_t q = work.startPhase & ~1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = frame.screenIndex[k];
    const ToneTriple* t = triples[k];
    if (t[0].large > m[i]) frame.group[k][0] |= pixelMask[q];
    if (t[1].large > m[i + 2]) frame.group[k][0] |= pixelMask[q + 1];
    if (t[2].large > m[i + 1]) frame.group[k][1] |= pixelMask[q];
    if (t[3].large > m[i + 3]) frame.group[k][1] |= pixelMask[q + 1];
  }
}

void Mode1MergeLeading(const V1Work& work, KernelFrame& frame, int32_t n,
                       const uint32_t pixelMask[33]) {
  uint32_t keep = 0;
  for (int32_t k = 0; k < work.startPhase; ++k) keep |= pixelMask[k];
  const int32_t rows = work.rows == 2 ? 2 : 1;
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t j = 0; j < rows; ++j) {
      uint32_t& g = frame.group[k][j];
      g = (g & 0xFF & ~keep) | (frame.outRows[k][j][0] & keep);
    }
  }
}

int32_t Mode1Kernel5(V1Work& work) { return RunV1Kernel(work, 5, 1); }
int32_t Mode1Kernel8(V1Work& work) { return RunV1Kernel(work, 8, 1); }
int32_t Mode1Kernel9(V1Work& work) { return RunV1Kernel(work, 9, 1); }

}  // namespace dotgen
