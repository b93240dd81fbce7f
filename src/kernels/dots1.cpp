// One-bit dots: a pixel prints when the one-bit value of its level exceeds its matrix
// entry; bits are packed 32 pixels to a group word and written four bytes at a time.
#include "kernels/dots1.h"

#include <type_traits>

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

// pixelMask when v exceeds the matrix entry, else 0, without a branch: the matrix is
// noise, so a branch on it would mispredict half the time.
inline uint32_t BitIfAbove(uint32_t pixelMask, int32_t v, int32_t entry) {
  return pixelMask & (0u - static_cast<uint32_t>(v > entry));
}

// Where Mode1ScreenRow stands in the span: group words, group position, output offset,
// level, mask word and bit, and screen index.
struct RowCursor {
  uint32_t r0, r1;
  int32_t p;
  int32_t offset;
  int32_t level;
  int32_t maskIndex, maskBit;
  int32_t i;
};

// The blocks of one segment; the one-bit value of a level is the large value of its
// triple, blended in a ramp between primary and partner tables.
template <bool kRamp, bool kRow1>
void ScreenSegment(RowCursor& c, int32_t blocks, const ToneTriple* prim, const ToneTriple* part,
                   int32_t d, int32_t length, int32_t mask, const int16_t* m,
                   const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                   const uint32_t bitMask[33], const uint32_t pixelMask[33]) {
  auto value = [&](uint32_t level, int32_t w) -> int32_t {
    const int32_t a = prim[level & 0xFF].large;
    return kRamp ? Blend32(a, part[level & 0xFF].large, w) : a;
  };
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t i = c.i = (c.i + 4) & mask;
    const int32_t p = c.p;
    const uint32_t word = static_cast<uint32_t>(levelRow[c.level]);
    const int32_t w = kRamp ? RampWeight(d, length) : 0;
    if ((detailMask[c.maskIndex] & bitMask[c.maskBit]) == 0) {
      if (word != 0) {
        const int32_t v = value(word, w);
        c.r0 |= BitIfAbove(pixelMask[p], v, m[i]) | BitIfAbove(pixelMask[p + 1], v, m[i + 2]);
        if (kRow1)
          c.r1 |= BitIfAbove(pixelMask[p], v, m[i + 1]) | BitIfAbove(pixelMask[p + 1], v, m[i + 3]);
      }
    } else {
      c.r0 |= BitIfAbove(pixelMask[p], value(word >> 24, w), m[i]) |
              BitIfAbove(pixelMask[p + 1], value(word >> 16, w), m[i + 2]);
      if (kRow1)
        c.r1 |= BitIfAbove(pixelMask[p], value(word >> 8, w), m[i + 1]) |
                BitIfAbove(pixelMask[p + 1], value(word, w), m[i + 3]);
    }
    ++c.level;
    ++c.maskBit;
    if (bitMask[c.maskBit] == 0) {
      c.maskBit = 0;
      ++c.maskIndex;
    }
    c.p = p + 2;
    if (c.p == kGroupPixels) {
      WriteGroupBytes(out, c.offset, c.r0, kRow1 ? c.r1 : c.r0, 4);
      c.offset += 4;
      c.r0 = c.r1 = 0;
      c.p = 0;
    }
    d += 2;
  }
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
  RowCursor c{group[0], group[1], p, 0, 0, 0, 0, screenIndex};
  const bool twoLines = out[0] != out[1];

  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = segments[s];
    if (seg.startX >= seg.endX) continue;
    const ToneTriple* prim = set[PrimaryTable(s, z)];
    const ToneTriple* part = set[PartnerTable(s, z)];
    const int32_t d = seg.startX - work.hSegments[s].startX;
    const int32_t blocks = ((seg.endX - seg.startX - 1) >> 1) + 1;
    // With one output line row 1 lands on row 0's bytes and row 0 overwrites it, so row 1
    // is not worked out at all.
    const bool ramp = seg.flat == 0;
    auto run = [&](auto rampTag, auto row1Tag) {
      ScreenSegment<decltype(rampTag)::value, decltype(row1Tag)::value>(
          c, blocks, prim, part, d, seg.length, mask, work.screenMatrix, levelRow, detailMask, out,
          bitMask, pixelMask);
    };
    if (ramp && twoLines) run(std::true_type{}, std::true_type{});
    if (ramp && !twoLines) run(std::true_type{}, std::false_type{});
    if (!ramp && twoLines) run(std::false_type{}, std::true_type{});
    if (!ramp && !twoLines) run(std::false_type{}, std::false_type{});
  }

  const int32_t e = (work.startPhase + work.count) & (kGroupPixels - 1);
  if (e & 1) {
    c.r0 &= ~pixelMask[e];
    c.r1 &= ~pixelMask[e];
  }
  if (c.p == 0) {
    if (e == kGroupPixels - 1 && c.offset > 0) {
      out[1][c.offset - 1] &= 0xFE;
      out[0][c.offset - 1] &= 0xFE;
    }
    return;
  }
  WriteGroupBytes(out, c.offset, c.r0, twoLines ? c.r1 : c.r0, (e + 7) / 8);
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
