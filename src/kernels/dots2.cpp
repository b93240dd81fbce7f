// Two-bit dots: each pixel takes the largest dot whose threshold exceeds its matrix entry;
// codes are packed 16 pixels to a group word and written four bytes at a time.
#include "kernels/dots2.h"

#include <type_traits>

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

namespace {

// Where ScreenRow stands in the span: group words, group position, output offset, level,
// mask word and bit, and screen index.
struct RowCursor {
  uint32_t r0, r1;
  int32_t p;
  int32_t offset;
  int32_t level;
  int32_t maskIndex, maskBit;
  int32_t i;
};

// The blocks of one segment. A flat segment takes its primary table alone; a ramp blends
// primary and partner with a weight that grows with the distance d into the ramp.
template <bool kRamp, bool kRow1>
void ScreenSegment(RowCursor& c, int32_t blocks, const ToneTriple* prim, const ToneTriple* part,
                   int32_t d, int32_t length, int32_t mask, const int16_t* m,
                   const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                   const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
  auto triple = [&](uint32_t level, int32_t w) -> ToneTriple {
    const ToneTriple& a = prim[level & 0xFF];
    if (!kRamp) return a;
    const ToneTriple& b = part[level & 0xFF];
    return {Blend32(a.small, b.small, w), Blend32(a.medium, b.medium, w),
            Blend32(a.large, b.large, w)};
  };
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t i = c.i = (c.i + 4) & mask;
    const int32_t p = c.p;
    const uint32_t word = static_cast<uint32_t>(levelRow[c.level]);
    const int32_t w = kRamp ? RampWeight(d, length) : 0;
    if ((detailMask[c.maskIndex] & bitMask[c.maskBit]) == 0) {
      if (word != 0) {
        const ToneTriple t = triple(word, w);
        c.r0 |= dotCode[DotOf(t, m[i])][p] | dotCode[DotOf(t, m[i + 2])][p + 1];
        if (kRow1) c.r1 |= dotCode[DotOf(t, m[i + 1])][p] | dotCode[DotOf(t, m[i + 3])][p + 1];
      }
    } else {
      const ToneTriple t00 = triple(word >> 24, w), t01 = triple(word >> 16, w);
      const ToneTriple t10 = triple(word >> 8, w), t11 = triple(word, w);
      c.r0 |= dotCode[DotOf(t00, m[i])][p] | dotCode[DotOf(t01, m[i + 2])][p + 1];
      if (kRow1) c.r1 |= dotCode[DotOf(t10, m[i + 1])][p] | dotCode[DotOf(t11, m[i + 3])][p + 1];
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

void ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
               const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
               const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
               const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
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
          bitMask, dotCode);
    };
    if (ramp && twoLines) run(std::true_type{}, std::true_type{});
    if (ramp && !twoLines) run(std::true_type{}, std::false_type{});
    if (!ramp && twoLines) run(std::false_type{}, std::true_type{});
    if (!ramp && !twoLines) run(std::false_type{}, std::false_type{});
  }

  const int32_t r = (work.startPhase + work.count) & (kGroupPixels - 1);
  if (r & 1) {
    c.r0 &= ~dotCode[3][r];
    c.r1 &= ~dotCode[3][r];
  }
  if (c.p == 0) {
    if (r == kGroupPixels - 1 && c.offset > 0) {
      out[1][c.offset - 1] &= 0xFC;
      out[0][c.offset - 1] &= 0xFC;
    }
    return;
  }
  WriteGroupBytes(out, c.offset, c.r0, twoLines ? c.r1 : c.r0, (r + 3) / 4);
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
