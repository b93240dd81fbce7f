// The routines of the kernel frame that both engines run: row pointers, screen indices,
// the replication pattern, segments and their clip, vertical zones, and the lone first
// pixel's codes and the leading byte.
#include "kernels/frame.h"

#include <cstddef>
#include <cstring>

#include "dotgen/dotgen.h"
#include "kernels/dot_codes.h"
#include "kernels/kernel_frame.h"

namespace dotgen {

// RunKernelFrame calls these helpers in a fixed order, and they pass results on through the
// KernelFrame. Screen indices start one block early, so AdvanceScreenIndices must run before the
// matrix is read. Segments are built once per call but clipped twice, before and after the lone
// first pixel, which is why the clip leaves its input untouched. LonePairCodes fills whole pixel
// pairs and relies on MergeLeadingByte to put the caller's pixels back.
void BuildBitMask(uint32_t bitMask[33]) {
  for (int32_t i = 0; i < 32; ++i) bitMask[i] = uint32_t{1} << i;
  bitMask[32] = 0;
}

void InputRowsOf(const uint8_t* const* src, int32_t rows, const uint8_t* out[4]) {
  const bool two = rows == 2;
  out[0] = src[0];
  // src[1] and src[3] are read only when rows is 2; src[2] is read in either case, so the list
  // needs at least three entries.
  out[1] = two ? src[1] : src[0];
  out[2] = src[2];
  out[3] = two ? src[3] : src[2];
}

void OutputRowsOf(uint8_t* const* dst, int32_t planeStride, int32_t rows, int32_t n,
                  uint8_t* out[kKernelSlots][2]) {
  for (int32_t k = 0; k < kKernelSlots; ++k) out[k][0] = out[k][1] = nullptr;
  if (n < 1 || n > kKernelSlots || n == 2 || n == 3) return;
  for (int32_t i = 0; i < 2; ++i) {
    uint8_t* line = (i == 1 && rows != 2) ? dst[0] : dst[i];
    if (n == 1) {
      out[3][i] = line;
      continue;
    }
    // The cast comes before the multiplication, so a large stride is multiplied at pointer width.
    for (int32_t k = 0; k < n; ++k) out[k][i] = line + static_cast<ptrdiff_t>(k) * planeStride;
  }
}

int32_t ScreenIndex(const int32_t screen[25], int32_t x, int32_t y, int32_t k) {
  // Wide intermediates: the steps below are the repeated additions done at once, so a far
  // negative x or line costs no loop and cannot overflow.
  const int64_t mw = screen[0];
  const int64_t mh = screen[1];
  int64_t s = int64_t{x} + screen[5 + 2 * k];
  int64_t yy = y;
  // A negative s rises by whole double widths, each taking two lines off. With mw 8, mh 4, zero
  // offsets, x = -3 and y = 6: one step gives s = 13 and yy = 4, then q = 1, r = 5 and row = 6.
  if (s < 0) {
    int64_t steps = (-s + 2 * mw - 1) / (2 * mw);
    yy -= 2 * steps;
    s += 2 * mw * steps;
  }
  int64_t q = s / mw;
  int64_t r = s % mw;
  int64_t row = screen[6 + 2 * k] + 2 * q + yy;
  if (row < 0) row += mh * ((-row + mh - 1) / mh);
  // The mask wraps the row and makes it even in one step, which needs mh to be a power of two. The
  // example above ends at (2 & 6) * 8 + 10 = 26; 2 * r because each column of a row pair holds two
  // entries.
  return static_cast<int32_t>(((mh - 2) & row) * mw + 2 * r);
}

void ScreenStartIndices(const int32_t screen[25], int32_t startX, int32_t line,
                        int32_t index[kKernelSlots]) {
  for (int32_t k = 0; k < kKernelSlots; ++k) index[k] = ScreenIndex(screen, startX, line, k) - 4;
}

void ReplicationPatternOf(int32_t magnify, int32_t pattern[9]) {
  // Magnify + 1 output pixels share one input pixel: code 0 advances two inputs per pair, code 3
  // one input every second pair, code 15 one every eighth. The -1 tells the reader to restart at
  // entry 0.
  static constexpr int32_t kPatterns[5][9] = {{2, 2, 2, 2, -1, -1, -1, -1, -1},
                                              {1, 1, 1, 1, -1, -1, -1, -1, -1},
                                              {0, 1, 0, 1, -1, -1, -1, -1, -1},
                                              {0, 0, 0, 1, -1, -1, -1, -1, -1},
                                              {0, 0, 0, 0, 0, 0, 0, 1, -1}};
  int32_t row = -1;
  switch (magnify) {
    case 0:
      row = 0;
      break;
    case 1:
      row = 1;
      break;
    case 3:
      row = 2;
      break;
    case 7:
      row = 3;
      break;
    case 15:
      row = 4;
      break;
    default:
      break;
  }
  for (int32_t i = 0; i < 9; ++i) pattern[i] = row < 0 ? -1 : kPatterns[row][i];
}

void AdvanceScreenIndices(int32_t index[kKernelSlots], int32_t mask) {
  // The mask is matrix size - 1, so the size must be a power of two: for 32 entries, 28 + 4 wraps
  // to 0, and a start value of -4 also becomes 0.
  for (int32_t k = 0; k < kKernelSlots; ++k) index[k] = (index[k] + 4) & mask;
}

void BuildSegments(int32_t maxWidth, const int32_t hMargins[2][4], HSegment s[5]) {
  const int32_t w2 = maxWidth + (maxWidth & 1);
  const int32_t right = hMargins[0][2];
  const int32_t left = hMargins[0][3];
  const int32_t rightRamp = hMargins[1][2];
  const int32_t leftRamp = hMargins[1][3];
  s[0] = {0, left, left, 1};
  s[1] = {left, left + leftRamp, leftRamp, 0};
  int32_t bodyEnd = w2 - right - rightRamp;
  // Margins and ramps wider than the line leave no body; the two ramps then overlap, and
  // ClipSegments separates them.
  if (bodyEnd < left + leftRamp) {
    s[2] = {0, 0, 0, 1};
  } else {
    s[2] = {left + leftRamp, bodyEnd, bodyEnd - (left + leftRamp), 1};
  }
  s[3] = {bodyEnd, w2 - right, rightRamp, 0};
  s[4] = {w2 - right, w2, right, 1};
}

int32_t ClipSegments(const FrameView& view, int32_t startX, HSegment out[5]) {
  const int32_t w2 = view.maxWidth + (view.maxWidth & 1);
  const int32_t end = startX + view.count;
  HSegment copy[5];
  std::memcpy(copy, view.hSegments, sizeof(copy));
  if (copy[3].startX < copy[1].endX) {
    int32_t m = (copy[3].startX + copy[1].endX) / 2;
    // Overlapping ramps meet halfway, on an even pixel to keep blocks whole: [10, 60) and [40, 90)
    // become [10, 50) and [50, 90). Their length fields keep the full ramp length.
    if (m & 1) ++m;
    copy[3].startX = m;
    copy[1].endX = m;
  }
  std::memcpy(out, copy, sizeof(copy));

  int32_t first = -1;
  for (int32_t k = 0; k < 5 && first < 0; ++k) {
    if (copy[k].startX <= startX && startX < copy[k].endX) first = k;
  }
  if (first < 0) {
    // A start exactly at the rounded line width is accepted as an empty span; other starts outside
    // the segments are refused.
    if (startX != w2) return HT_ERR_MODE;
    for (int32_t k = 0; k < 5; ++k) out[k].startX = out[k].endX = end;
    return HT_OK;
  }
  out[first].startX = startX;
  for (int32_t k = 0; k < first; ++k) out[k].startX = out[k].endX = 0;

  int32_t last = -1;
  for (int32_t k = 0; k < 5 && last < 0; ++k) {
    // The end is exclusive, so one that falls on a boundary belongs to the segment before it.
    if (copy[k].startX < end && end <= copy[k].endX) last = k;
  }
  if (last < 0) {
    if (end != 0) return HT_ERR_MODE;
    for (int32_t k = 0; k < 5; ++k) out[k].startX = out[k].endX = 0;
    return HT_OK;
  }
  out[last].endX = end;
  for (int32_t k = last + 1; k < 5; ++k) out[k].startX = out[k].endX = 0;

  // Blocks are 2 pixels wide: an odd segment takes one more pixel and pushes the rest.
  for (int32_t k = 0; k < 5; ++k) {
    // For example, [5, 10) and [10, 20) become [5, 11) and [11, 21); the loop after this one cuts
    // the excess back to the span's end, 20.
    if (((out[k].endX - out[k].startX) & 1) == 0) continue;
    ++out[k].endX;
    for (int32_t later = k + 1; later < 5; ++later) {
      if (out[later].startX < out[later].endX) {
        ++out[later].startX;
        ++out[later].endX;
      }
    }
  }
  for (int32_t k = 0; k < 5; ++k) {
    if (out[k].endX > end) out[k].endX = end;
  }
  return HT_OK;
}

int32_t VerticalZone(const int32_t b[6], int32_t line) {
  if (line < b[1]) return 0;
  if (line < b[2]) return 2;
  if (line < b[3]) return 1;
  if (line < b[4]) return 2;
  if (line >= b[5]) return -1;
  return 0;
}

void LonePairCodes(const int16_t* m, int32_t startPhase, int32_t n, int32_t bits,
                   const ToneTriple pair[][4], KernelFrame& f) {
  // An odd startPhase is the right pixel of its pair: phase 3 gives q = 2, and the code computed
  // for pixel 2 is discarded by the merge.
  const int32_t q = startPhase & ~1;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t i = f.screenIndex[c];
    const ToneTriple* t = pair[c];
    uint32_t* g = f.group[c];
    if (bits == 2) {
      const uint32_t(*code)[17] = f.dotCode;
      g[0] |= code[DotOf(t[0], m[i])][q] | code[DotOf(t[1], m[i + 2])][q + 1];
      g[1] |= code[DotOf(t[2], m[i + 1])][q] | code[DotOf(t[3], m[i + 3])][q + 1];
    } else {
      if (t[0].large > m[i]) g[0] |= f.pixelMask[q];
      if (t[1].large > m[i + 2]) g[0] |= f.pixelMask[q + 1];
      if (t[2].large > m[i + 1]) g[1] |= f.pixelMask[q];
      if (t[3].large > m[i + 3]) g[1] |= f.pixelMask[q + 1];
    }
  }
}

void MergeLeadingByte(int32_t startPhase, int32_t rows, int32_t n, int32_t bits,
                      KernelFrame& f) {
  uint32_t keep = 0;
  for (int32_t p = 0; p < startPhase; ++p)
    keep |= bits == 2 ? uint32_t{3} << kPixelShift[p] : f.pixelMask[p];
  const int32_t lines = rows == 2 ? 2 : 1;
  for (int32_t c = 0; c < n; ++c) {
    for (int32_t r = 0; r < lines; ++r) {
      uint32_t& g = f.group[c][r];
      // With one bit and startPhase 3, keep is 0xE0. An even phase has no lone pixel, so g arrives
      // as zero and leaves holding just the caller's bits.
      g = (g & 0xFF & ~keep) | (f.outRows[c][r][0] & keep);
    }
  }
}

}  // namespace dotgen
