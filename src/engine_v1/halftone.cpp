// Engine V1 calls: recording, validation, the tone refresh from the ink curves, the
// source list, and the choice of kernel.
#include <cstring>

#include "dotgen/dotgen.h"
#include "kernels/curve_set.h"
#include "engine_v1/engine_v1.h"
#include "engine_v1/engine_v1_internal.h"

namespace dotgen {
namespace {

bool MultipleOf(int32_t v, int32_t m) { return v % m == 0; }

// The accepted values are one less than a power of two, and startX must be a multiple of that
// power. A startX of 12 passes with magnify 3 (multiple of 4) but not with 7 (multiple of 8). Any
// other value is refused.
bool MagnifyFits(const V1Work& w) {
  switch (w.magnify) {
    case 0:
      return true;
    case 1:
      return MultipleOf(w.startX, 2) && MultipleOf(w.startPhase, 2);
    case 3:
      // Phase 4, the middle of an output byte, exists only at one bit per pixel; two-bit output
      // has phases 0 to 3.
      return MultipleOf(w.startX, 4) &&
             (w.startPhase == 0 || (w.outBits == 1 && w.startPhase == 4));
    case 7:
      return MultipleOf(w.startX, 8) && w.startPhase == 0;
    case 15:
      return MultipleOf(w.startX, 16) && w.startPhase == 0;
    default:
      return false;
  }
}

// Besides pairing subMode and row routines with the bit depth, this establishes that outBits is 1
// or 2, which CallValid relies on afterwards.
bool ModeFits(const V1Work& w) {
  int32_t routineTop;
  if (w.outBits == 1) {
    if (w.subMode != 0 && w.subMode != 2) return false;
    routineTop = 2;
  } else if (w.outBits == 2) {
    if (w.subMode < 0 || w.subMode > 3) return false;
    routineTop = 1;
  } else {
    return false;
  }
  for (int32_t k = 0; k < w.channelCount && k < kV1Slots; ++k)
    if (w.rowRoutine[k] < 0 || w.rowRoutine[k] > routineTop) return false;
  return true;
}

bool CallValid(const V1Work& w, int32_t planes, const uint8_t* const* src,
               uint8_t* const* dst) {
  if (w.halftoneKind != 1 && w.halftoneKind != 3) return false;
  if (w.magnify == -1 || !MagnifyFits(w)) return false;
  if (w.needRow1 != 0 && w.needRow1 != 1) return false;
  // The sum is formed in 64 bits, since two large 32-bit values could overflow before the
  // comparison.
  if (static_cast<int64_t>(w.startX) + w.count > w.maxWidth) return false;
  if (!ModeFits(w)) return false;
  if (w.rows != 1 && w.rows != 2) return false;
  // The phase is a pixel position inside one output byte: 0 to 7 at one bit, 0 to 3 at two.
  // ModeFits must come first, because an outBits of 0 would divide by zero here.
  if (w.startPhase < 0 || w.startPhase >= 8 / w.outBits) return false;
  // Source rows; a second table set's rows are read as well.
  if (src == nullptr || src[0] == nullptr || (w.rows == 2 && src[1] == nullptr)) return false;
  if (planes == 2 && (src[2] == nullptr || (w.rows == 2 && src[3] == nullptr))) return false;
  if (dst == nullptr || dst[0] == nullptr) return false;
  // needRow1 demands a second output row even when the call has a single source row.
  if ((w.rows == 2 || w.needRow1 == 1) && dst[1] == nullptr) return false;
  return true;
}

// Body tables from the base tables through the per-call curves.
void RefreshToneTables(V1Work& w) {
  // Only the body table is rewritten, and from the base each time, so the curves of successive
  // calls do not pile up. BlendVerticalTables mixes body and edge inside the kernel, so this must
  // finish before the kernel runs.
  for (int32_t s = 0; s < w.channelCount && s < kV1Slots; ++s) {
    const ToneTriple* base = w.toneBase[s];
    ToneTriple* body = w.toneTables[s][kToneBody];
    for (int32_t i = 0; i < kLevels; ++i) {
      const uint32_t v = static_cast<uint32_t>(w.curves[s][i]);
      // Curve values are 8.8 fixed point: 0x1280 gives j = 18 and f = 128, halfway between base
      // entries 18 and 19. Entry 255 has no successor, so its fraction is dropped.
      const int32_t j = (v >> 8) & 255, f = v & 255;
      // A whole step (identity curves are all whole steps) lands on base[j] exactly:
      // b1 + (b1 - b0) x -256 / 256 = b0.
      if (j == 255 || f == 0) {
        body[i] = base[j];
        continue;
      }
      const ToneTriple& b0 = base[j];
      const ToneTriple& b1 = base[j + 1];
      // The step goes back from b1, and the division truncates towards zero, so results lean
      // towards b1: b0 = 10, b1 = 20, f = 64 gives 20 - 1920 / 256 = 20 - 7 = 13.
      body[i].small = b1.small + (b1.small - b0.small) * (f - 256) / 256;
      body[i].medium = b1.medium + (b1.medium - b0.medium) * (f - 256) / 256;
      body[i].large = b1.large + (b1.large - b0.large) * (f - 256) / 256;
    }
  }
}

}  // namespace

V1Kernel V1SelectKernel(const V1Work& w) {
  const int32_t n = w.channelCount;
  if (n != 5 && n != 8 && n != 9) return nullptr;
  if (w.outBits == 1 && (w.subMode == 0 || w.subMode == 2))
    return n == 5 ? Mode1Kernel5 : n == 8 ? Mode1Kernel8 : Mode1Kernel9;
  if (w.outBits == 2 && w.subMode >= 0 && w.subMode <= 3) return Kernel2;
  return nullptr;
}

int32_t V1Halftone(void* impl, const uint8_t* const* inputRows, uint8_t* const* outputRows,
                   int32_t planeStride, int32_t startPhase, int32_t count, int32_t startX,
                   int32_t rows, int32_t line, intptr_t, intptr_t) {
  auto* e = static_cast<EngineV1*>(impl);
  if (e == nullptr || e->work == nullptr) return HT_ERR_PARAM;
  V1Work& w = *e->work;
  // The call is recorded before it is checked because CallValid reads it from the work block; a
  // refused call therefore leaves its values there.
  w.dst = outputRows;
  w.planeStride = planeStride;
  w.startPhase = startPhase;
  w.count = count;
  w.startX = startX;
  w.rows = rows;
  w.line = line;
  w.src = inputRows;
  std::memset(w.callScratch, 0, sizeof(w.callScratch));
  if (!CallValid(w, e->tablePlaneCount, inputRows, outputRows)) return HT_ERR_PARAM;

  if (w.inkCurves == nullptr) return HT_ERR_PARAM;
  CurveSetCopy(w.inkCurves, &w.curves[0][0], kV1Slots);
  RefreshToneTables(w);

  const uint8_t* const* s = inputRows;
  const uint8_t* list[4];
  const bool two = rows == 2;
  // All four entries are always set: a single-row call repeats its row, and with one table plane
  // the second pair repeats the first.
  list[0] = s[0];
  list[1] = two ? s[1] : s[0];
  if (e->tablePlaneCount == 2) {
    list[2] = s[2];
    list[3] = two ? s[3] : s[2];
  } else {
    list[2] = list[0];
    list[3] = list[1];
  }

  // CallValid has already settled outBits and subMode, so null here means a channel count other
  // than 5, 8 or 9.
  const V1Kernel kernel = V1SelectKernel(w);
  if (kernel == nullptr) return HT_ERR_PARAM;
  w.src = list;
  const int32_t status = kernel(w);
  // The list dies with this call.
  w.src = inputRows;
  return status;
}

}  // namespace dotgen
