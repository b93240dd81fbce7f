// Engine V1's kernels: the kernel frame with Engine V1's policy (the noise of the lone
// first pixel, the blend of the vertical ramps, the colour look-up or separated-ink
// pre-pass and the screen row routines), for one and two bits per pixel.
#include "engine_v1/kernel_frame.h"

#include "dotgen/dotgen.h"
#include "engine_v1/kernel_ops.h"
#include "engine_v1/kernels.h"
#include "engine_v1/levels.h"
#include "kernels/kernel_frame.h"
#include "kernels/noise.h"

namespace dotgen {

uint32_t NoiseSeed(V1Work& work) {
  uint32_t v = RngNext(work.rng);
  while (v < 0x1000000u) v = (v + 0x0F0F0F0Fu) * 17u;
  return v;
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

namespace {

// Engine V1 in the kernel frame.
struct V1FramePolicy {
  // After the lone first pixel the rest of the span is clipped with the call's count.
  static constexpr bool kRestExcludesLonePixel = false;
  // A line in a vertical ramp blends tone table 2 of every set before any pixel.
  static constexpr bool kBlendsVerticalRamps = true;

  V1Work& work;
  const KernelOps& ops;
  // Look-up-table offsets and rounding bit of the lone first pixel's two nodes.
  int32_t off1 = 0, off2 = 0, rbit = 0;

  FrameCall Call() const {
    return {work.screen, work.screenMatrix, work.hMargins,    work.hSegments,  work.vBounds,
            work.src,    work.dst,          work.planeStride, work.startPhase, work.count,
            work.startX, work.rows,         work.line,        work.magnify,    work.maxWidth};
  }

  // Only these channel counts have slots and pre-passes; colorant input has only the
  // eight-channel conversion. Then the frame's one draw of the generator, taken whether
  // or not a lone first pixel needs it: two bits take nodes at the noise byte and at 0,
  // one bit the same node twice with a rounding bit.
  int32_t Open(int32_t n, int32_t bits) {
    if (n != 5 && n != 8 && n != 9) return HT_ERR_MODE;
    const int32_t kind = work.inputKind;
    if (kind != 4 && kind != 9 && kind != 12 && kind != 13) return HT_ERR_MODE;
    if (kind == 4 && n != 8) return HT_ERR_MODE;
    const uint32_t seed = NoiseSeed(work);
    if (bits == 2) {
      off1 = static_cast<int32_t>(seed >> 24);  // 1..255
    } else {
      off1 = off2 = static_cast<int32_t>(seed >> 25);  // 0..127
      rbit = static_cast<int32_t>((seed >> 1) & 1);
    }
    return HT_OK;
  }

  void BlendVerticalRamp(int32_t line, int32_t bits) { BlendVerticalTables(work, line, bits == 1); }

  // The lone pixel's levels through the look-up table (eight channels; the other counts
  // leave them 0), its triples from the tone tables of the segment that holds it.
  void LonePixel(const KernelFrame& f, int32_t n, int32_t, ToneTriple pair[][4]) const {
    int32_t levels[kV1Slots][4] = {};
    if (n == 8) FirstPixelLevels(work, f.inputRows[0], f.inputRows[1], off1, off2, rbit, levels);
    for (int32_t k = 0; k < n; ++k) {
      FirstPixelTriples(work, work.toneTables[ToneSetOfSlot(k)], f.z, f.startX, levels[k], pair[k]);
    }
  }

  int32_t Prepass(const KernelFrame& f) const {
    if (work.inputKind == 4) {
      return ops.colourLevels(work, f.patternIndex, f.startX, f.lead, f.inputRows[0],
                              f.inputRows[1], f.bitMask);
    }
    return ops.separatedLevels(work);
  }

  void Row(const KernelFrame& f, int32_t k, int32_t bits) const {
    const ToneTriple(*set)[256] = work.toneTables[ToneSetOfSlot(k)];
    if (bits == 2) {
      ops.screenRow2(work, f.callSegments, f.group[k], set, f.z, f.groupPos, f.screenIndex[k],
                     work.levels[k], work.detailMask, f.outRows[k], f.bitMask, f.dotCode);
    } else {
      ops.screenRow1(work, f.callSegments, f.group[k], set, f.z, f.groupPos, f.screenIndex[k],
                     work.levels[k], work.detailMask, f.outRows[k], f.bitMask, f.pixelMask);
    }
  }
};

int32_t RunV1Kernel(V1Work& work, int32_t n, int32_t bits) {
  V1FramePolicy policy{work, work.ops != nullptr ? *work.ops : PlainKernelOps()};
  return RunKernelFrame(policy, n, bits);
}

}  // namespace

int32_t Kernel2(V1Work& work) { return RunV1Kernel(work, work.channelCount, 2); }
int32_t Mode1Kernel5(V1Work& work) { return RunV1Kernel(work, 5, 1); }
int32_t Mode1Kernel8(V1Work& work) { return RunV1Kernel(work, 8, 1); }
int32_t Mode1Kernel9(V1Work& work) { return RunV1Kernel(work, 9, 1); }

}  // namespace dotgen
