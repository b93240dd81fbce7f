// The walk that the one- and two-bit row routines of both engines share: segment by
// segment and block by block through a slot's level row, the detail mask and the
// threshold matrix, collecting codes in two group words that go out four bytes at a time,
// and the end of the span in its last byte.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernels/frame.h"
#include "kernels/kernel_types.h"

namespace dotgen {

// Byte k of the group words goes to byte k of the lines; row 1 before row 0, so that with
// one output line row 0 stays.
inline void WriteGroupBytes(uint8_t* const out[2], int32_t offset, uint32_t r0, uint32_t r1,
                            int32_t bytes) {
  for (int32_t k = 0; k < bytes; ++k) {
    out[1][offset + k] = static_cast<uint8_t>(r1 >> (8 * k));
    out[0][offset + k] = static_cast<uint8_t>(r0 >> (8 * k));
  }
}

// Where a row routine stands in its span: group words, group position of the block's left
// pixel, output offset, level, mask word and bit, and the block's screen index.
struct RowCursor {
  uint32_t r0, r1;
  int32_t p;
  int32_t offset;
  int32_t level;
  int32_t maskIndex, maskBit;
  int32_t i;
};

// One block at the cursor. `Codes::Block<kRamp, kRow1>(c, prim, part, w, word, detail)`
// ORs the block's codes into the group words at c.p and c.p + 1, reading the matrix at
// c.i; a flat segment takes the primary table alone, a ramp blends primary and partner
// with weight w. Without kRow1 only row 0 is worked out. A full group goes out. Always
// inlined: a block is a few instructions, and instantiations that compile to the same code
// would otherwise be folded into one function that every block calls.
template <int32_t kGroupPixels, bool kRamp, bool kRow1, typename Codes>
[[gnu::always_inline]] inline void WalkBlock(RowCursor& c, const ToneTriple* prim,
                                             const ToneTriple* part, int32_t w, int32_t mask,
                                             const int32_t* levelRow, const uint32_t* detailMask,
                                             uint8_t* const out[2], const uint32_t bitMask[33],
                                             const Codes& codes) {
  c.i = (c.i + 4) & mask;
  const uint32_t word = static_cast<uint32_t>(levelRow[c.level]);
  const bool detail = (detailMask[c.maskIndex] & bitMask[c.maskBit]) != 0;
  codes.template Block<kRamp, kRow1>(c, prim, part, w, word, detail);
  ++c.level;
  ++c.maskBit;
  if (bitMask[c.maskBit] == 0) {
    c.maskBit = 0;
    ++c.maskIndex;
  }
  c.p += 2;
  if (c.p == kGroupPixels) {
    WriteGroupBytes(out, c.offset, c.r0, kRow1 ? c.r1 : c.r0, 4);
    c.offset += 4;
    c.r0 = c.r1 = 0;
    c.p = 0;
  }
}

// The blocks of one segment, d the distance of the first into it.
template <int32_t kGroupPixels, bool kRamp, bool kRow1, typename Codes>
void WalkSegment(RowCursor& c, int32_t blocks, const ToneTriple* prim, const ToneTriple* part,
                 int32_t d, int32_t length, int32_t mask, const int32_t* levelRow,
                 const uint32_t* detailMask, uint8_t* const out[2], const uint32_t bitMask[33],
                 const Codes& codes) {
  for (int32_t b = 0; b < blocks; ++b, d += 2) {
    WalkBlock<kGroupPixels, kRamp, kRow1>(c, prim, part, kRamp ? RampWeight(d, length) : 0, mask,
                                          levelRow, detailMask, out, bitMask, codes);
  }
}

// The end of a span of `count` pixels from `startPhase`, after its last block left group
// position p at byte offset `offset`: the pixel past an odd span is cleared, and a partial
// group goes out as the bytes that hold span pixels; when the last group has just gone out
// whole and the span ends one pixel short of it, that pixel is cleared in the written
// bytes. pixelBits gives, per group position, all the bits of that pixel in a group word.
template <int32_t kGroupPixels>
inline void FinishSpan(int32_t startPhase, int32_t count, int32_t p, int32_t offset, uint32_t r0,
                       uint32_t r1, uint8_t* const out[2], const uint32_t* pixelBits) {
  constexpr int32_t kBitsPerPixel = 32 / kGroupPixels;
  constexpr uint8_t kLastPixel = (1u << kBitsPerPixel) - 1;  // a byte's last pixel
  const int32_t r = (startPhase + count) & (kGroupPixels - 1);
  if (r & 1) {  // the pixel past an odd span
    r0 &= ~pixelBits[r];
    r1 &= ~pixelBits[r];
  }
  if (p == 0) {
    if (r == kGroupPixels - 1 && offset > 0) {
      out[1][offset - 1] &= static_cast<uint8_t>(~kLastPixel);
      out[0][offset - 1] &= static_cast<uint8_t>(~kLastPixel);
    }
    return;
  }
  WriteGroupBytes(out, offset, r0, r1, (r * kBitsPerPixel + 7) / 8);
}

// A whole span: every non-empty segment of the call, then the end of the span.
template <int32_t kGroupPixels, typename Codes>
void WalkRow(const FrameView& view, const HSegment segments[5], const uint32_t group[2],
             const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
             const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
             const uint32_t bitMask[33], const Codes& codes, const uint32_t* pixelBits) {
  const int32_t mask = view.screen[0] * view.screen[1] - 1;
  RowCursor c{group[0], group[1], p, 0, 0, 0, 0, screenIndex};
  // With one output line row 1 lands on row 0's bytes and row 0 overwrites it, so row 1
  // is not worked out at all.
  const bool twoLines = out[0] != out[1];

  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = segments[s];
    if (seg.startX >= seg.endX) continue;
    const ToneTriple* prim = set[PrimaryTable(s, z)];
    const ToneTriple* part = set[PartnerTable(s, z)];
    const int32_t d = seg.startX - view.hSegments[s].startX;
    const int32_t blocks = ((seg.endX - seg.startX - 1) >> 1) + 1;
    auto walk = [&](auto ramp, auto row1) {
      WalkSegment<kGroupPixels, decltype(ramp)::value, decltype(row1)::value>(
          c, blocks, prim, part, d, seg.length, mask, levelRow, detailMask, out, bitMask, codes);
    };
    if (seg.flat == 0) {
      twoLines ? walk(std::true_type{}, std::true_type{})
               : walk(std::true_type{}, std::false_type{});
    } else {
      twoLines ? walk(std::false_type{}, std::true_type{})
               : walk(std::false_type{}, std::false_type{});
    }
  }

  FinishSpan<kGroupPixels>(view.startPhase, view.count, c.p, c.offset, c.r0, twoLines ? c.r1 : c.r0,
                           out, pixelBits);
}

}  // namespace dotgen
