// Engine V1's side of the kernel frame: the shared frame routines on V1Work, and what only
// Engine V1's kernels do around them (the noise seed, the blend of the vertical ramps,
// the lone first pixel's triples).
#pragma once

#include <cstdint>

#include "engine_v1/v1_work.h"
#include "kernels/frame.h"

namespace dotgen {

// Ink position of a look-up-table node or separated pixel -> channel slot.
inline constexpr int32_t kInkSlot[10] = {0, 4, 1, 5, 2, 3, 6, 7, 8, 9};

// Tone table set of channel slot k (0..9).
inline int32_t ToneSetOfSlot(int32_t k) { return k < 3 ? k + 1 : (k == 3 ? 0 : k); }

inline FrameView FrameViewOf(const V1Work& work) {
  return {work.screen, work.hSegments, work.maxWidth, work.startPhase, work.count};
}

// The shared routines on the work block's call record, screen, segments and bounds.
inline void InputRowsOf(const V1Work& work, const uint8_t* rows[4]) {
  InputRowsOf(work.src, work.rows, rows);
}
inline void ScreenStartIndices(const V1Work& work, int32_t startX, int32_t line,
                               int32_t index[kV1Slots]) {
  ScreenStartIndices(work.screen, startX, line, index);
}
inline void BuildSegments(V1Work& work) {
  BuildSegments(work.maxWidth, work.hMargins, work.hSegments);
}
inline int32_t ClipSegments(const V1Work& work, int32_t startX, HSegment out[5]) {
  return ClipSegments(FrameViewOf(work), startX, out);
}
inline int32_t VerticalZone(const V1Work& work, int32_t line) {
  return VerticalZone(work.vBounds, line);
}

// One draw of the generator, stepped until it is at least 0x1000000.
uint32_t NoiseSeed(V1Work& work);

// Rewrites tone table 2 of all sets for a line in a vertical ramp; with largeOnly only
// the third value of each triple (the one-bit value).
void BlendVerticalTables(V1Work& work, int32_t line, bool largeOnly);

// Triples of the four levels of the lone first pixel's block at x (row 0 left, row 0 right,
// row 1 left, row 1 right) for slot set `set`; zero when x lies in no segment.
void FirstPixelTriples(const V1Work& work, const ToneTriple (*set)[256], int32_t z, int32_t x,
                       const int32_t levels[4], ToneTriple out[4]);

}  // namespace dotgen
