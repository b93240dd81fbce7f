// Routines shared by the one-bit and two-bit Engine V1 kernels, and the kernel flow that
// both follow: noise, zone, segments, the leading partial byte, pre-pass, row routines.
#include "kernels/frame.h"

#include <cstddef>
#include <cstring>

#include "dotgen/dotgen.h"
#include "kernels/dispatch.h"
#include "kernels/dots1.h"
#include "kernels/dots2.h"
#include "kernels/levels.h"
#include "kernels/noise.h"

namespace dotgen {

void BuildBitMask(uint32_t bitMask[33]) {
  for (int32_t i = 0; i < 32; ++i) bitMask[i] = uint32_t{1} << i;
  bitMask[32] = 0;
}

void InputRowsOf(const V1Work& work, const uint8_t* rows[4]) {
  bool two = work.rows == 2;
  rows[0] = work.src[0];
  rows[1] = two ? work.src[1] : work.src[0];
  rows[2] = work.src[2];
  rows[3] = two ? work.src[3] : work.src[2];
}

void OutputRowsOf(uint8_t* const* dst, int32_t planeStride, int32_t rows, int32_t n,
                  uint8_t* out[kV1Slots][2]) {
  for (int32_t k = 0; k < kV1Slots; ++k) out[k][0] = out[k][1] = nullptr;
  if (n < 1 || n > kV1Slots || n == 2 || n == 3) return;
  for (int32_t i = 0; i < 2; ++i) {
    uint8_t* line = (i == 1 && rows != 2) ? dst[0] : dst[i];
    if (n == 1) {
      out[3][i] = line;
      continue;
    }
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
  if (s < 0) {
    int64_t steps = (-s + 2 * mw - 1) / (2 * mw);
    yy -= 2 * steps;
    s += 2 * mw * steps;
  }
  int64_t q = s / mw;
  int64_t r = s % mw;
  int64_t row = screen[6 + 2 * k] + 2 * q + yy;
  if (row < 0) row += mh * ((-row + mh - 1) / mh);
  return static_cast<int32_t>(((mh - 2) & row) * mw + 2 * r);
}

void ScreenStartIndices(const int32_t screen[25], int32_t startX, int32_t line,
                        int32_t index[kV1Slots]) {
  for (int32_t k = 0; k < kV1Slots; ++k) index[k] = ScreenIndex(screen, startX, line, k) - 4;
}

void ReplicationPatternOf(int32_t magnify, int32_t pattern[9]) {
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

uint32_t NoiseSeed(V1Work& work) {
  uint32_t v = RngNext(work.rng);
  while (v < 0x1000000u) v = (v + 0x0F0F0F0Fu) * 17u;
  return v;
}

void AdvanceScreenIndices(int32_t index[kV1Slots], int32_t mask) {
  for (int32_t k = 0; k < kV1Slots; ++k) index[k] = (index[k] + 4) & mask;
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
    if (startX != w2) return HT_ERR_MODE;
    for (int32_t k = 0; k < 5; ++k) out[k].startX = out[k].endX = end;
    return HT_OK;
  }
  out[first].startX = startX;
  for (int32_t k = 0; k < first; ++k) out[k].startX = out[k].endX = 0;

  int32_t last = -1;
  for (int32_t k = 0; k < 5 && last < 0; ++k) {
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

void BlendVerticalTables(V1Work& work, int32_t line, bool largeOnly) {
  const int32_t* e = work.vZone;
  bool top = line < work.vBounds[2];
  // Equal zone ends would divide by zero; the ramp then has no width and takes the
  // outer (edge) table.
  int64_t num = top ? int64_t{e[2]} - line : int64_t{e[4]} - line;
  int64_t den = top ? int64_t{e[2]} - e[1] : int64_t{e[4]} - e[3];
  int32_t w = den != 0 ? static_cast<int32_t>(num * 32 / den) : (top ? 32 : 0);
  for (int32_t t = 0; t < kToneTableSets; ++t) {
    ToneTriple(*tables)[256] = work.toneTables[t];
    for (int32_t v = 0; v < 256; ++v) {
      const ToneTriple& edge = tables[kToneEdge][v];
      const ToneTriple& body = tables[kToneBody][v];
      ToneTriple& out = tables[kToneBlend][v];
      // Top ramp: edge at the outer end (w = 32); bottom ramp: body at the outer end.
      const ToneTriple& a = top ? body : edge;
      const ToneTriple& b = top ? edge : body;
      if (!largeOnly) {
        out.small = Blend32(a.small, b.small, w);
        out.medium = Blend32(a.medium, b.medium, w);
      }
      out.large = Blend32(a.large, b.large, w);
    }
  }
}

void FirstPixelTriples(const V1Work& work, const ToneTriple (*set)[256], int32_t z, int32_t x,
                       const int32_t levels[4], ToneTriple out[4]) {
  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = work.hSegments[s];
    if (!(seg.startX <= x && x < seg.endX)) continue;
    bool flat = seg.flat != 0;
    int32_t w = flat ? 0 : RampWeight(x - seg.startX, seg.length);
    for (int32_t q = 0; q < 4; ++q) {
      out[q] = SegmentTriple(set[PrimaryTable(s, z)], set[PartnerTable(s, z)], flat, w,
                             static_cast<uint32_t>(levels[q]));
    }
    return;
  }
  for (int32_t q = 0; q < 4; ++q) out[q] = {0, 0, 0};
}

int32_t RunV1Kernel(V1Work& work, int32_t n, int32_t bits) {
  // Only these channel counts have slots and pre-passes; colorant input has only the
  // eight-channel conversion.
  if (n != 5 && n != 8 && n != 9) return HT_ERR_MODE;
  const int32_t kind = work.inputKind;
  if (kind != 4 && kind != 9 && kind != 12 && kind != 13) return HT_ERR_MODE;
  if (kind == 4 && n != 8) return HT_ERR_MODE;

  KernelFrame f;
  std::memset(&f, 0, sizeof(f));
  BuildBitMask(f.bitMask);
  uint32_t dotCode[4][17];
  uint32_t pixelMask[33];
  if (bits == 2) {
    BuildDotCode(dotCode);
  } else {
    BuildPixelMask(pixelMask);
  }

  // Lone-first-pixel noise: two-bit takes nodes at the noise byte and at 0, one-bit the
  // same node twice with a rounding bit.
  uint32_t seed = NoiseSeed(work);
  int32_t off1, off2, rbit;
  if (bits == 2) {
    off1 = static_cast<int32_t>(seed >> 24);  // 1..255
    off2 = 0;
    rbit = 0;
  } else {
    off1 = off2 = static_cast<int32_t>(seed >> 25);  // 0..127
    rbit = static_cast<int32_t>((seed >> 1) & 1);
  }

  f.z = VerticalZone(work, work.line);
  if (f.z < 0) return HT_ERR_PARAM;
  if (f.z == 2) BlendVerticalTables(work, work.line, bits == 1);

  ScreenStartIndices(work, work.startX, work.line, f.screenIndex);
  OutputRowsOf(work.dst, work.planeStride, work.rows, n, f.outRows);
  InputRowsOf(work, f.inputRows);
  ReplicationPatternOf(work.magnify, f.pattern);

  BuildSegments(work);
  int32_t status = ClipSegments(work, work.startX, f.callSegments);
  if (status != HT_OK) return status;

  f.startX = work.startX;
  const int32_t mask = work.screen[0] * work.screen[1] - 1;
  const int32_t phase = work.startPhase;
  if (phase != 0) {
    if (phase & 1) {
      int32_t levels[kV1Slots][4];
      std::memset(levels, 0, sizeof(levels));
      if (n == 8) {
        FirstPixelLevels(work, f.inputRows[0], f.inputRows[1], off1, off2, rbit, levels);
      }
      ToneTriple triples[kV1Slots][4];
      for (int32_t k = 0; k < n; ++k) {
        FirstPixelTriples(work, work.toneTables[ToneSetOfSlot(k)], f.z, f.startX, levels[k],
                          triples[k]);
      }
      if (f.pattern[0] != 0) {
        f.inputRows[0] += 4;
        f.inputRows[1] += 4;
        f.inputRows[2] += 1;
        f.inputRows[3] += 1;
      }
      AdvanceScreenIndices(f.screenIndex, mask);
      if (bits == 2) {
        FirstColumnDots(work, f, n, triples, dotCode);
      } else {
        Mode1FirstColumn(work, f, n, triples, pixelMask);
      }
      f.startX += 1;
      f.lead = 1;
    }
    f.patternIndex = phase < 3 ? 1 : 2;
    if (f.pattern[f.patternIndex] < 0) f.patternIndex = 0;
    f.groupPos = (phase + 1) & ~1;
    if (bits == 2) {
      MergeLeadingByte(work, f, n);
    } else {
      Mode1MergeLeading(work, f, n, pixelMask);
    }
  }

  status = ClipSegments(work, f.startX, f.callSegments);
  if (status != HT_OK) return status;

  const KernelOps& ops = work.ops != nullptr ? *work.ops : PlainKernelOps();
  if (kind == 4) {
    status = ops.colourLevels(work, f.patternIndex, f.startX, f.lead, f.inputRows[0],
                              f.inputRows[1], f.bitMask);
  } else {
    status = ops.separatedLevels(work);
  }
  if (status != HT_OK) return status;

  for (int32_t k = 0; k < n; ++k) {
    const ToneTriple(*set)[256] = work.toneTables[ToneSetOfSlot(k)];
    if (bits == 2) {
      ops.screenRow2(work, f.callSegments, f.group[k], set, f.z, f.groupPos, f.screenIndex[k],
                     work.levels[k], work.detailMask, f.outRows[k], f.bitMask, dotCode);
    } else {
      ops.screenRow1(work, f.callSegments, f.group[k], set, f.z, f.groupPos, f.screenIndex[k],
                     work.levels[k], work.detailMask, f.outRows[k], f.bitMask, pixelMask);
    }
  }
  return HT_OK;
}

}  // namespace dotgen
