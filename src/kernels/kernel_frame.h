// The kernel frame: what every kernel of both engines does around its pre-pass and its
// row routines, once per call. In order: the engine's own checks, the vertical zone,
// the screen start indices, the output and input rows, the replication pattern, the
// segments and their clip, the lone first pixel of an odd startPhase and the leading
// byte, the second clip, the pre-pass, and one row routine per channel (whose row walk
// ends the span, row_walk.h).
//
// An engine plugs in what its kernels do differently through a policy struct:
//
//   // After the lone first pixel the rest of the span is clipped with count - 1 (true),
//   // or with the call's count (false): the clip then reaches one pixel past the span's
//   // end, so an odd count gives a block past the span, and a span that ends at an even
//   // line width is refused with HT_ERR_MODE.
//   static constexpr bool kRestExcludesLonePixel;
//   // A line in a vertical ramp (zone 2) rewrites tone table 2 before any pixel is
//   // converted, by BlendVerticalRamp(line, bits).
//   static constexpr bool kBlendsVerticalRamps;
//   // The call record and configuration that the frame reads.
//   FrameCall Call() const;
//   // The engine's checks and preparations before the frame starts: HT_OK, or the status
//   // the kernel returns at once (nothing has been written).
//   int32_t Open(int32_t n, int32_t bits);
//   // The triples of the lone first pixel's pixel pair for channels 0..n-1 (row 0 left,
//   // row 0 right, row 1 left, row 1 right; one bit per pixel compares `large`), read at
//   // the frame's input rows before they advance.
//   void LonePixel(const KernelFrame& f, int32_t n, int32_t bits, ToneTriple pair[][4]);
//   // The pre-pass over the clipped span: HT_OK, or the status the kernel returns.
//   int32_t Prepass(KernelFrame& f);
//   // The row routine of channel c.
//   void Row(KernelFrame& f, int32_t c, int32_t bits);
//
// The frame is a template on the policy, so that each engine's kernels compile to one
// routine with the policy's steps inlined.
#pragma once

#include <cstdint>
#include <cstring>

#include "dotgen/dotgen.h"
#include "kernels/dot_codes.h"
#include "kernels/frame.h"
#include "kernels/kernel_types.h"

namespace dotgen {

// What the frame reads of a call: the engine's screen words and matrix, margins,
// segments (rebuilt by every call) and vertical bounds, and the call record.
struct FrameCall {
  const int32_t* screen;  // Mw, Mh, header words, offset pairs
  const int16_t* matrix;
  const int32_t (*hMargins)[4];
  HSegment* hSegments;
  const int32_t* vBounds;
  const uint8_t* const* src;  // four source rows: A row 0, A row 1, B row 0, B row 1
  uint8_t* const* dst;
  int32_t planeStride, startPhase, count, startX, rows, line;
  int32_t magnify;  // replication code of the pattern
  int32_t maxWidth;
};

// State of one kernel call that the frame hands to the pre-pass and the row routines.
struct KernelFrame {
  FrameView view;           // the whole call: the row routines end the span by it
  uint32_t bitMask[33];     // 1 << i, then 0
  uint32_t pixelMask[33];   // one bit per pixel: the position masks
  uint32_t dotCode[4][17];  // two bits per pixel: the code rows
  int32_t pattern[9];
  const uint8_t* inputRows[4];
  uint8_t* outRows[kKernelSlots][2];
  int32_t screenIndex[kKernelSlots];
  uint32_t group[kKernelSlots][2];  // leading group words per channel
  HSegment callSegments[5];
  int32_t z;
  int32_t startX;  // advanced past the lone first pixel
  int32_t lead;    // 1 when the lone first pixel was taken
  int32_t patternIndex;
  int32_t groupPos;  // first group position of the row routines
};

// Codes of the pixel pair that holds the lone first pixel, for channels 0..n-1, at the
// advanced screen indices: each pixel's triple against its own matrix entry.
void LonePairCodes(const int16_t* matrix, int32_t startPhase, int32_t n, int32_t bits,
                   const ToneTriple pair[][4], KernelFrame& f);

// Keeps the caller's pixels before startPhase in the first byte of channels 0..n-1.
void MergeLeadingByte(int32_t startPhase, int32_t rows, int32_t n, int32_t bits, KernelFrame& f);

// Runs one kernel call for n channels at one or two bits per pixel.
template <typename Policy>
int32_t RunKernelFrame(Policy& policy, int32_t n, int32_t bits) {
  int32_t status = policy.Open(n, bits);
  if (status != HT_OK) return status;
  const FrameCall call = policy.Call();

  KernelFrame f;
  std::memset(&f, 0, sizeof(f));
  BuildBitMask(f.bitMask);
  if (bits == 2) {
    BuildDotCode(f.dotCode);
  } else {
    BuildPixelMask(f.pixelMask);
  }

  f.z = VerticalZone(call.vBounds, call.line);
  if (f.z < 0) return HT_ERR_PARAM;
  if constexpr (Policy::kBlendsVerticalRamps) {
    if (f.z == 2) policy.BlendVerticalRamp(call.line, bits);
  }

  ScreenStartIndices(call.screen, call.startX, call.line, f.screenIndex);
  OutputRowsOf(call.dst, call.planeStride, call.rows, n, f.outRows);
  InputRowsOf(call.src, call.rows, f.inputRows);
  ReplicationPatternOf(call.magnify, f.pattern);

  BuildSegments(call.maxWidth, call.hMargins, call.hSegments);
  f.view = {call.screen, call.hSegments, call.maxWidth, call.startPhase, call.count};
  status = ClipSegments(f.view, call.startX, f.callSegments);
  if (status != HT_OK) return status;

  f.startX = call.startX;
  const int32_t phase = call.startPhase;
  if (phase != 0) {
    if (phase & 1) {
      ToneTriple pair[kKernelSlots][4];
      policy.LonePixel(f, n, bits, pair);
      if (f.pattern[0] != 0) {  // source A by one pixel, source B by one byte
        f.inputRows[0] += 4;
        f.inputRows[1] += 4;
        f.inputRows[2] += 1;
        f.inputRows[3] += 1;
      }
      AdvanceScreenIndices(f.screenIndex, call.screen[0] * call.screen[1] - 1);
      LonePairCodes(call.matrix, phase, n, bits, pair, f);
      f.startX += 1;
      f.lead = 1;
    }
    f.patternIndex = phase < 3 ? 1 : 2;
    if (f.pattern[f.patternIndex] < 0) f.patternIndex = 0;
    f.groupPos = (phase + 1) & ~1;
    MergeLeadingByte(phase, call.rows, n, bits, f);
  }

  FrameView rest = f.view;
  if constexpr (Policy::kRestExcludesLonePixel) rest.count -= f.lead;
  status = ClipSegments(rest, f.startX, f.callSegments);
  if (status != HT_OK) return status;

  status = policy.Prepass(f);
  if (status != HT_OK) return status;
  for (int32_t c = 0; c < n; ++c) policy.Row(f, c, bits);
  return HT_OK;
}

}  // namespace dotgen
