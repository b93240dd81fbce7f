// Engine V2's kernels: the kernel frame with Engine V2's policy (the lone first pixel's
// gray, the gray or 16-bit pre-pass, one row routine per channel by its routineIndex),
// and the twelve kernels, which differ in bits per dot, aspect code and channel count;
// and the two pre-passes.
#include "kernels/kernel_frame.h"

#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v2/kernels.h"

namespace dotgen {
namespace {

// Output channel c takes its levels and dot code from this slot.
constexpr int32_t kChannelSlot[kV2Slots] = {1, 2, 3, 0, 4, 5, 6, 7, 8, 9};

bool WideInput(const EngineV2& e) { return e.inputKind == 9 || e.inputKind == 10; }

uint32_t Value16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

int32_t SegmentBlocks(const HSegment segments[5]) {
  int32_t blocks = 0;
  for (int32_t s = 0; s < 5; ++s)
    if (segments[s].startX < segments[s].endX)
      blocks += ((segments[s].endX - segments[s].startX - 1) >> 1) + 1;
  return blocks;
}

// Engine V2 in the kernel frame.
struct V2FramePolicy {
  // After the lone first pixel the rest of the span is clipped with pixelCount - 1: the
  // pre-pass reads, and the row routines walk, only the pixels that remain.
  static constexpr bool kRestExcludesLonePixel = true;
  // The vertical bounds keep every line out of a ramp: no table is ever blended.
  static constexpr bool kBlendsVerticalRamps = false;

  EngineV2& e;
  const V2RoutineTable& routines;
  int32_t channels = 0;
  V2RowRoutine routine[kV2Slots] = {};

  FrameCall Call() const {
    return {e.screen,    e.screenMatrix, e.hMargins,    e.hSegments,  e.vBounds,
            e.inputList, e.outputRows,   e.planeStride, e.startPhase, e.pixelCount,
            e.startX,    e.rowCount,     e.lineY,       e.stepCode,   e.maxWidth};
  }

  // The row routine of every channel: HT_ERR_PARAM for a routineIndex outside 0 to 2,
  // HT_ERR_MODE for one the kernel does not serve; and every call a replication pattern
  // for its stepCode (HT_ERR_PARAM). The frame draws no noise.
  int32_t Open(int32_t n, int32_t) {
    const bool wide = WideInput(e);
    for (int32_t c = 0; c < n; ++c) {
      const int32_t index = e.routineIndex[c];
      if (index < 0 || index > 2) return HT_ERR_PARAM;
      routine[c] = wide ? routines.wide[index] : routines.gray[index];
      if (routine[c] == nullptr) return HT_ERR_MODE;
    }
    int32_t pattern[9];
    ReplicationPatternOf(e.stepCode, pattern);
    if (pattern[0] < 0) return HT_ERR_PARAM;
    channels = n;
    return HT_OK;
  }

  // The lone first pixel's gray stands for both pixels of its pair, in every channel
  // through its slot's table (one bit: oneBitLut; two bits: the zone's level table),
  // whatever the channel's row routine.
  void LonePixel(const KernelFrame& f, int32_t n, int32_t bits, ToneTriple pair[][4]) const {
    const uint32_t g0 = V2Gray(f.inputRows[0]), g1 = V2Gray(f.inputRows[1]);
    for (int32_t c = 0; c < n; ++c) {
      const int32_t slot = kChannelSlot[c];
      const ToneTriple t0 =
          bits == 1 ? ToneTriple{0, 0, e.oneBitLut[slot][g0]} : e.levelTable[slot][f.z][g0];
      const ToneTriple t1 =
          bits == 1 ? ToneTriple{0, 0, e.oneBitLut[slot][g1]} : e.levelTable[slot][f.z][g1];
      pair[c][0] = pair[c][1] = t0;
      pair[c][2] = pair[c][3] = t1;
    }
  }

  // The 16-bit pre-pass needs startX 0, an even pixelCount and a repetition code
  // (HT_ERR_MODE), checked here, after the zone and the segments, so that a line past
  // the last zone bound is HT_ERR_PARAM whatever the span. An odd startPhase is refused
  // too: the pixel pairs after a lone first pixel would leave an odd span. Nothing has
  // been written yet: the leading byte lives in the group words until a row routine.
  int32_t Prepass(const KernelFrame& f) const {
    const int32_t blocks = SegmentBlocks(f.callSegments);
    if (WideInput(e)) {
      if (e.startX != 0 || (e.pixelCount & 1) != 0 || e.stepCode == -1 ||
          (e.startPhase & 1) != 0)
        return HT_ERR_MODE;
      V2WidePrepass(f.inputRows[0], f.inputRows[1], channels, e.stepCode, f.pattern, blocks,
                    e.lineBuffers);
    } else {
      V2GrayPrepass(f.inputRows[0], f.inputRows[1], e.stepCode, f.pattern, f.patternIndex, blocks,
                    e.pixelCount - f.lead, reinterpret_cast<uint32_t*>(e.lineBuffers[0]));
    }
    const int64_t bitmapWords = e.maxWidth / 32 + 1;
    std::memset(e.lineBitmap, 0xFF, static_cast<size_t>(bitmapWords) * 4);
    return HT_OK;
  }

  void Row(const KernelFrame& f, int32_t c, int32_t) const {
    const auto* gray = reinterpret_cast<const uint32_t*>(e.lineBuffers[0]);
    const V2Row row{&f.view,        f.callSegments, f.group[c],   f.groupPos, f.screenIndex[c],
                    e.screenMatrix, e.lineBitmap,   f.outRows[c], f.bitMask};
    const V2ChannelRun run{row,         c,        kChannelSlot[c], f.z, gray, e.lineBuffers[c],
                           f.pixelMask, f.dotCode};
    routine[c](e, run);
  }
};

// The twelve kernels: the frame with the row routines of their bits per dot and aspect
// code, in the engine's forms, for their number of channels.
template <int32_t kBits, int32_t kAspect, int32_t kChannels>
int32_t Kernel(EngineV2& e) {
  const V2KernelOps& ops = e.ops != nullptr ? *e.ops : PlainV2KernelOps();
  V2FramePolicy policy{e, V2RoutinesOf(ops, kBits, kAspect)};
  return RunKernelFrame(policy, kChannels, kBits);
}

}  // namespace

void V2GrayPrepass(const uint8_t* row0, const uint8_t* row1, int32_t stepCode,
                   const int32_t pattern[9], int32_t patternIndex, int32_t blocks, int32_t pixels,
                   uint32_t* words) {
  int32_t j = patternIndex;
  for (int32_t b = 0; b < blocks; ++b) {
    // A pair takes the next two pixels with stepCode 0, else its one pixel twice; the last
    // pair of an odd span repeats its pixel.
    const bool two = stepCode == 0 && 2 * b + 1 < pixels;
    const uint8_t* right0 = two ? row0 + 4 : row0;
    const uint8_t* right1 = two ? row1 + 4 : row1;
    words[b] = V2Gray(row0) << 24 | V2Gray(right0) << 16 | V2Gray(row1) << 8 | V2Gray(right1);
    const int32_t advance = stepCode == 0 ? 2 : (pattern[j] != 0 ? 1 : 0);
    row0 += 4 * advance;
    row1 += 4 * advance;
    if (stepCode != 0 && pattern[++j] < 0) j = 0;
  }
}

void V2WidePrepass(const uint8_t* row0, const uint8_t* row1, int32_t n, int32_t stepCode,
                   const int32_t pattern[9], int32_t blocks, int32_t* const words[kV2Slots]) {
  const int32_t pixelBytes = 2 * n;
  int32_t j = 0;
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t right = stepCode == 0 ? pixelBytes : 0;
    for (int32_t c = 0; c < n; ++c) {
      words[c][2 * b] =
          static_cast<int32_t>(Value16(row0 + 2 * c) << 16 | Value16(row0 + right + 2 * c));
      words[c][2 * b + 1] =
          static_cast<int32_t>(Value16(row1 + 2 * c) << 16 | Value16(row1 + right + 2 * c));
    }
    row0 += pattern[j] * pixelBytes;
    row1 += pattern[j] * pixelBytes;
    if (pattern[++j] < 0) j = 0;
  }
}

V2Kernel V2SelectKernel(int32_t bits, int32_t aspect, int32_t channels) {
  struct Entry {
    int32_t bits, aspect;
    V2Kernel k8, k10;
  };
  static constexpr Entry kTable[] = {
      {1, 0, Kernel<1, 0, 8>, Kernel<1, 0, 10>}, {1, 1, Kernel<1, 1, 8>, Kernel<1, 1, 10>},
      {2, 0, Kernel<2, 0, 8>, Kernel<2, 0, 10>}, {2, 1, Kernel<2, 1, 8>, Kernel<2, 1, 10>},
      {2, 2, Kernel<2, 2, 8>, Kernel<2, 2, 10>}, {2, 3, Kernel<2, 3, 8>, Kernel<2, 3, 10>},
  };
  for (const Entry& t : kTable) {
    if (t.bits != bits || t.aspect != aspect) continue;
    if (channels == 8) return t.k8;
    if (channels == 10) return t.k10;
  }
  return nullptr;
}

}  // namespace dotgen
