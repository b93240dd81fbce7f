// Engine V2's kernel frame: zone, screen indices, rows, segments, the leading partial
// byte, the gray or 16-bit pre-pass, then one row routine per channel; and the twelve
// kernels, which differ in bits per dot, aspect code and channel count.
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v2/kernels.h"
#include "kernels/dots1.h"
#include "kernels/dots2.h"

namespace dotgen {
namespace {

// Output channel c takes its levels and dot code from this slot.
constexpr int32_t kChannelSlot[kV2Slots] = {1, 2, 3, 0, 4, 5, 6, 7, 8, 9};

bool WideInput(const EngineV2& e) { return e.inputKind == 9 || e.inputKind == 10; }

uint32_t Value16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

struct V2Frame {
  uint32_t bitMask[33];
  uint32_t pixelMask[33];
  uint32_t dotCode[4][17];
  int32_t pattern[9];
  const uint8_t* rows[2];
  uint8_t* out[kV1Slots][2];
  int32_t screenIndex[kV1Slots];
  uint32_t group[kV1Slots][2];
  HSegment segments[5];
  int32_t z;
  int32_t startX;
  int32_t lead;
  int32_t patternIndex;
  int32_t groupPos;
};

// The lone first pixel of an odd startPhase: its gray stands for both pixels of its pair,
// which every channel decides by the threshold rule at its advanced screen index.
void LonePixel(const EngineV2& e, V2Frame& f, int32_t n, int32_t bits) {
  const uint32_t g0 = V2Gray(f.rows[0]), g1 = V2Gray(f.rows[1]);
  const int16_t* m = e.screenMatrix;
  const int32_t q = e.startPhase & ~1;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t i = f.screenIndex[c];
    const int32_t slot = kChannelSlot[c];
    if (bits == 1) {
      const int32_t v0 = e.oneBitLut[slot][g0], v1 = e.oneBitLut[slot][g1];
      if (v0 > m[i]) f.group[c][0] |= f.pixelMask[q];
      if (v0 > m[i + 2]) f.group[c][0] |= f.pixelMask[q + 1];
      if (v1 > m[i + 1]) f.group[c][1] |= f.pixelMask[q];
      if (v1 > m[i + 3]) f.group[c][1] |= f.pixelMask[q + 1];
    } else {
      const ToneTriple& t0 = e.levelTable[slot][f.z][g0];
      const ToneTriple& t1 = e.levelTable[slot][f.z][g1];
      f.group[c][0] |= f.dotCode[DotOf(t0, m[i])][q] | f.dotCode[DotOf(t0, m[i + 2])][q + 1];
      f.group[c][1] |= f.dotCode[DotOf(t1, m[i + 1])][q] | f.dotCode[DotOf(t1, m[i + 3])][q + 1];
    }
  }
}

// Keeps the caller's pixels before startPhase in the first byte of every channel.
void MergeLeading(const EngineV2& e, V2Frame& f, int32_t n, int32_t bits) {
  uint32_t keep = 0;
  for (int32_t p = 0; p < e.startPhase; ++p)
    keep |= bits == 1 ? f.pixelMask[p] : uint32_t{3} << kPixelShift[p];
  const int32_t rows = e.rowCount == 2 ? 2 : 1;
  for (int32_t c = 0; c < n; ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      uint32_t& g = f.group[c][r];
      g = (g & 0xFF & ~keep) | (f.out[c][r][0] & keep);
    }
  }
}

int32_t SegmentBlocks(const HSegment segments[5]) {
  int32_t blocks = 0;
  for (int32_t s = 0; s < 5; ++s)
    if (segments[s].startX < segments[s].endX)
      blocks += ((segments[s].endX - segments[s].startX - 1) >> 1) + 1;
  return blocks;
}

int32_t RunV2Kernel(EngineV2& e, int32_t n, int32_t bits, const V2RoutineTable& routines) {
  const bool wide = WideInput(e);
  V2RowRoutine routine[kV2Slots] = {};
  for (int32_t c = 0; c < n; ++c) {
    const int32_t index = e.routineIndex[c];
    if (index < 0 || index > 2) return HT_ERR_PARAM;
    routine[c] = wide ? routines.wide[index] : routines.gray[index];
    if (routine[c] == nullptr) return HT_ERR_MODE;
  }
  if (wide &&
      (e.startX != 0 || (e.pixelCount & 1) != 0 || e.stepCode == -1 || (e.startPhase & 1) != 0))
    return HT_ERR_MODE;

  V2Frame f;
  std::memset(&f, 0, sizeof(f));
  BuildBitMask(f.bitMask);
  BuildPixelMask(f.pixelMask);
  BuildDotCode(f.dotCode);

  f.z = VerticalZone(e.vBounds, e.lineY);
  if (f.z < 0) return HT_ERR_PARAM;
  ScreenStartIndices(e.screen, e.startX, e.lineY, f.screenIndex);
  OutputRowsOf(e.outputRows, e.planeStride, e.rowCount, n, f.out);
  f.rows[0] = e.inputList[0];
  f.rows[1] = e.inputList[1];
  ReplicationPatternOf(e.stepCode, f.pattern);
  if (f.pattern[0] < 0) return HT_ERR_PARAM;

  BuildSegments(e.maxWidth, e.hMargins, e.hSegments);
  const FrameView view{e.screen, e.hSegments, e.maxWidth, e.startPhase, e.pixelCount};
  int32_t status = ClipSegments(view, e.startX, f.segments);
  if (status != HT_OK) return status;

  f.startX = e.startX;
  const int32_t mask = e.screen[kScreenWidth] * e.screen[kScreenHeight] - 1;
  const int32_t phase = e.startPhase;
  if (phase != 0) {
    if (phase & 1) {
      AdvanceScreenIndices(f.screenIndex, mask);
      LonePixel(e, f, n, bits);
      if (f.pattern[0] != 0) {
        f.rows[0] += 4;
        f.rows[1] += 4;
      }
      f.startX += 1;
      f.lead = 1;
    }
    f.patternIndex = phase < 3 ? 1 : 2;
    if (f.pattern[f.patternIndex] < 0) f.patternIndex = 0;
    f.groupPos = (phase + 1) & ~1;
    MergeLeading(e, f, n, bits);
  }

  // The rest of the span after the lone pixel.
  const FrameView rest{e.screen, e.hSegments, e.maxWidth, e.startPhase, e.pixelCount - f.lead};
  status = ClipSegments(rest, f.startX, f.segments);
  if (status != HT_OK) return status;
  const int32_t blocks = SegmentBlocks(f.segments);
  if (wide) {
    V2WidePrepass(f.rows[0], f.rows[1], n, e.stepCode, f.pattern, blocks, e.lineBuffers);
  } else {
    V2GrayPrepass(f.rows[0], f.rows[1], e.stepCode, f.pattern, f.patternIndex, blocks,
                  e.pixelCount - f.lead, reinterpret_cast<uint32_t*>(e.lineBuffers[0]));
  }
  const int64_t bitmapWords = e.maxWidth / 32 + 1;
  std::memset(e.lineBitmap, 0xFF, static_cast<size_t>(bitmapWords) * 4);

  const auto* gray = reinterpret_cast<const uint32_t*>(e.lineBuffers[0]);
  for (int32_t c = 0; c < n; ++c) {
    const V2Row row{&view,          f.segments,   f.group[c], f.groupPos, f.screenIndex[c],
                    e.screenMatrix, e.lineBitmap, f.out[c],   f.bitMask};
    const V2ChannelRun run{row,  c,           kChannelSlot[c], f.z,
                           gray, e.lineBuffers[c], f.pixelMask,     f.dotCode};
    routine[c](e, run);
  }
  return HT_OK;
}

// The twelve kernels: the frame with the row routines of their bits per dot and aspect
// code, for their number of channels.
template <int32_t kBits, int32_t kAspect, int32_t kChannels>
int32_t Kernel(EngineV2& e) {
  return RunV2Kernel(e, kChannels, kBits, V2RoutinesOf(kBits, kAspect));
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
