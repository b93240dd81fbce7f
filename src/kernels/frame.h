// Routines that the kernel frame of both engines runs: row pointers, screen indices, the
// replication pattern, horizontal segments and their clip, vertical zones, and the tone
// table of a segment. The frame itself, which runs them in order, is kernel_frame.h.
#pragma once

#include <cstdint>

#include "kernels/kernel_types.h"

namespace dotgen {

// 1 << i for i = 0..31, then 0 (end of a detail mask word).
void BuildBitMask(uint32_t bitMask[33]);

// {A row 0, A row 1, B row 0, B row 1} of a four-entry source list; row 1 repeats row 0
// unless rows is 2.
void InputRowsOf(const uint8_t* const* src, int32_t rows, const uint8_t* out[4]);

// Two line pointers per slot; n = 1 goes to slot 3; n outside 1..10, 2 or 3 leaves all null.
void OutputRowsOf(uint8_t* const* dst, int32_t planeStride, int32_t rows, int32_t n,
                  uint8_t* out[kKernelSlots][2]);

// Index of the first matrix entry of the 2x2 block at (x, y) for slot k.
int32_t ScreenIndex(const int32_t screen[25], int32_t x, int32_t y, int32_t k);

// What a kernel sees of its engine: the screen words (Mw, Mh, header words, offset
// pairs), the line's horizontal segments, and the call's width, phase and count.
struct FrameView {
  const int32_t* screen;
  const HSegment* hSegments;
  int32_t maxWidth;
  int32_t startPhase;
  int32_t count;
};

// ScreenIndex of (startX, line, k) minus 4 for all ten slots.
void ScreenStartIndices(const int32_t screen[25], int32_t startX, int32_t line,
                        int32_t index[kKernelSlots]);

// Input-pixel advance per output pixel pair, ended by -1 (all -1 for an unknown magnify).
void ReplicationPatternOf(int32_t magnify, int32_t pattern[9]);

void AdvanceScreenIndices(int32_t index[kKernelSlots], int32_t mask);

// The five horizontal segments of a line maxWidth wide with the given margins and ramps.
void BuildSegments(int32_t maxWidth, const int32_t hMargins[2][4], HSegment out[5]);

// Clips the view's segments to [startX, startX + count) into out; HT_OK, or HT_ERR_MODE
// when startX or the span's end lies in no segment.
int32_t ClipSegments(const FrameView& view, int32_t startX, HSegment out[5]);

// Zone of a line by the six bounds: 0 edge, 1 body, 2 blend, -1 past the last bound.
int32_t VerticalZone(const int32_t bounds[6], int32_t line);

// Primary and partner tone table of segment s under zone z.
inline int32_t PrimaryTable(int32_t s, int32_t z) { return (s == 2 || s == 3) ? z : 0; }
inline int32_t PartnerTable(int32_t s, int32_t z) { return (s == 1 || s == 2) ? z : 0; }

// Ramp weight 0..32 of distance d into a ramp of the given length.
inline int32_t RampWeight(int32_t d, int32_t length) {
  return length > 0 ? static_cast<int32_t>(int64_t{d} * 32 / length) : 0;
}

// (a * (32 - w) + b * w) / 32, truncating.
inline int32_t Blend32(int32_t a, int32_t b, int32_t w) {
  return static_cast<int32_t>((int64_t{a} * (32 - w) + int64_t{b} * w) / 32);
}

// Triple of level byte `level` from a segment's tables: the primary table alone in a flat
// segment, else primary and partner blended with weight w.
inline ToneTriple SegmentTriple(const ToneTriple* prim, const ToneTriple* part, bool flat,
                                int32_t w, uint32_t level) {
  const ToneTriple& a = prim[level & 0xFF];
  if (flat) return a;
  const ToneTriple& b = part[level & 0xFF];
  return {Blend32(a.small, b.small, w), Blend32(a.medium, b.medium, w),
          Blend32(a.large, b.large, w)};
}

}  // namespace dotgen
