// Routines shared by the kernels of both engines: row pointers, screen indices,
// replication pattern, noise seed, horizontal segments and vertical zones. The routines
// that both engines call take a FrameView, what a kernel sees of its engine's screen,
// segments and call; the V1Work forms build one from Engine V1's work block.
#pragma once

#include <cstdint>

#include "kernels/v1_work.h"

namespace dotgen {

// Ink position of a look-up-table node or separated pixel -> channel slot.
inline constexpr int32_t kInkSlot[10] = {0, 4, 1, 5, 2, 3, 6, 7, 8, 9};

// Tone table set of channel slot k (0..9).
inline int32_t ToneSetOfSlot(int32_t k) { return k < 3 ? k + 1 : (k == 3 ? 0 : k); }

// 1 << i for i = 0..31, then 0 (end of a detail mask word).
void BuildBitMask(uint32_t bitMask[33]);

// {A row 0, A row 1, B row 0, B row 1} of the call; row 1 repeats row 0 unless rows is 2.
void InputRowsOf(const V1Work& work, const uint8_t* rows[4]);

// Two line pointers per slot; n = 1 goes to slot 3; n outside 1..10, 2 or 3 leaves all null.
void OutputRowsOf(uint8_t* const* dst, int32_t planeStride, int32_t rows, int32_t n,
                  uint8_t* out[kV1Slots][2]);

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

inline FrameView FrameViewOf(const V1Work& work) {
  return {work.screen, work.hSegments, work.maxWidth, work.startPhase, work.count};
}

// ScreenIndex of (startX, line, k) minus 4 for all ten slots.
void ScreenStartIndices(const int32_t screen[25], int32_t startX, int32_t line,
                        int32_t index[kV1Slots]);
inline void ScreenStartIndices(const V1Work& work, int32_t startX, int32_t line,
                               int32_t index[kV1Slots]) {
  ScreenStartIndices(work.screen, startX, line, index);
}

// Input-pixel advance per output pixel pair, ended by -1 (all -1 for an unknown magnify).
void ReplicationPatternOf(int32_t magnify, int32_t pattern[9]);

// One draw of the generator, stepped until it is at least 0x1000000.
uint32_t NoiseSeed(V1Work& work);

void AdvanceScreenIndices(int32_t index[kV1Slots], int32_t mask);

// The five horizontal segments of a line maxWidth wide with the given margins and ramps.
void BuildSegments(int32_t maxWidth, const int32_t hMargins[2][4], HSegment out[5]);
inline void BuildSegments(V1Work& work) {
  BuildSegments(work.maxWidth, work.hMargins, work.hSegments);
}

// Clips the view's segments to [startX, startX + count) into out; HT_OK or HT_ERR_MODE.
int32_t ClipSegments(const FrameView& view, int32_t startX, HSegment out[5]);
inline int32_t ClipSegments(const V1Work& work, int32_t startX, HSegment out[5]) {
  return ClipSegments(FrameViewOf(work), startX, out);
}

// Zone of a line by the six bounds: 0 edge, 1 body, 2 blend, -1 past the last bound.
int32_t VerticalZone(const int32_t bounds[6], int32_t line);
inline int32_t VerticalZone(const V1Work& work, int32_t line) {
  return VerticalZone(work.vBounds, line);
}

// Rewrites tone table 2 of all sets for a line in a vertical ramp; with largeOnly only
// the third value of each triple (the one-bit value).
void BlendVerticalTables(V1Work& work, int32_t line, bool largeOnly);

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

// Triples of the four levels of the lone first pixel's block at x (row 0 left, row 0 right,
// row 1 left, row 1 right) for slot set `set`; zero when x lies in no segment.
void FirstPixelTriples(const V1Work& work, const ToneTriple (*set)[256], int32_t z, int32_t x,
                       const int32_t levels[4], ToneTriple out[4]);

// State of one kernel call that the leading step hands to the pre-pass and row routines.
struct KernelFrame {
  uint32_t bitMask[33];
  int32_t pattern[9];
  const uint8_t* inputRows[4];
  uint8_t* outRows[kV1Slots][2];
  int32_t screenIndex[kV1Slots];
  uint32_t group[kV1Slots][2];  // leading group words per slot
  HSegment callSegments[5];
  int32_t z;
  int32_t startX;  // advanced past the lone first pixel
  int32_t lead;    // 1 when the lone first pixel was taken
  int32_t patternIndex;
  int32_t groupPos;  // first group position of the row routine
};

// Runs the common kernel flow for n channels at one or two bits per pixel.
int32_t RunV1Kernel(V1Work& work, int32_t n, int32_t bits);

}  // namespace dotgen
