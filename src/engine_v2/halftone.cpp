// Engine V2's Halftone call: the call record, its checks against the engine's fixed
// configuration, the per-call level tables, the input list and the choice of kernel.
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/kernels.h"

namespace dotgen {
namespace {

// Ink-table column (ink codes 1, 4, 2, 5, 3, 0, 7, 11, 14, 15) -> channel slot.
constexpr int32_t kColumnSlot[kV2Slots] = {1, 4, 2, 5, 3, 0, 6, 7, 8, 9};

bool OneOf(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (v == s) return true;
  return false;
}

// Checks 1 to 7 of a recorded call; false gives HT_ERR_PARAM.
bool CallFits(const EngineV2& e) {
  // Both counts have their own column of kernels; every later loop over channels relies on this
  // being 8 or 10.
  if (e.channelCount != 8 && e.channelCount != 10) return false;
  if (e.halftoneMethod != 1 && e.halftoneMethod != 3) return false;
  const int32_t x = e.startX, phase = e.startPhase;
  // Each accepted stepCode is one less than a power of two, so it doubles as the mask that proves
  // startX is a multiple of stepCode + 1: with stepCode 3, startX 6 gives 6 & 3 = 2 and is
  // refused.
  switch (e.stepCode) {
    case 0:
      break;
    case 1:
      if ((x & 1) != 0 || (phase & 1) != 0) return false;
      break;
    case 3:
      if ((x & 3) != 0) return false;
      // Groups of four dots may begin only on a multiple of four: a byte of one-bit dots has two
      // such places, 0 and 4, while a byte of two-bit dots has just 0.
      if (e.bitsPerDot == 1 ? !(phase == 0 || phase == 4) : phase != 0) return false;
      break;
    case 7:
      if ((x & 7) != 0 || phase != 0) return false;
      break;
    case 15:
      if ((x & 15) != 0 || phase != 0) return false;
      break;
    default:
      return false;
  }
  // The sum is taken in 64 bits so that a large startX and pixelCount cannot wrap around and pass
  // the width limit.
  if (int64_t{x} + e.pixelCount > e.maxWidth) return false;
  if (e.bitsPerDot == 1) {
    if (e.aspectCode != 0 && e.aspectCode != 1) return false;
    // The whole array is tested, so with 8 channels the entries past the eighth must hold accepted
    // values too. Index 2 is accepted for one bit per dot only.
    for (int32_t r : e.routineIndex)
      if (!OneOf(r, {0, 1, 2})) return false;
  } else if (e.bitsPerDot == 2) {
    if (e.aspectCode < 0 || e.aspectCode > 3) return false;
    for (int32_t r : e.routineIndex)
      if (r != 0 && r != 1) return false;
  } else {
    return false;
  }
  if (e.rowCount != 1 && e.rowCount != 2) return false;
  // bitsPerDot is 1 or 2 by now, so the division is defined and the limit is the number of dots in
  // a byte, 8 or 4.
  if (phase < 0 || phase >= 8 / e.bitsPerDot) return false;
  if (e.inputRows == nullptr || e.outputRows == nullptr) return false;
  // The second row's pointer is read only when two rows are announced; a one-row call may pass a
  // one-entry array.
  if (e.inputRows[0] == nullptr || (e.rowCount == 2 && e.inputRows[1] == nullptr)) return false;
  if (e.outputRows[0] == nullptr || (e.rowCount == 2 && e.outputRows[1] == nullptr)) return false;
  if (e.aspectCode == 3 && e.halftoneMethod != 3) return false;
  return true;
}

}  // namespace

// Works in three passes: ink amounts go through curveBank into inkWork, each amount is looked up
// in activeDots to give a dot triple per level, and the triples are then put into the form that
// the row routines compare against.
int32_t V2RebuildLevels(EngineV2& e) {
  for (auto& curve : e.curveBank)
    for (int32_t i = 0; i < 256; ++i) curve[i] = i * 256;
  // The ink table's row stride is its own channel count; columns past it read as 0.
  const int32_t stride = e.mnchCount >= 1 && e.mnchCount <= kV2Slots ? e.mnchCount : e.channelCount;
  for (int32_t row = 0; row < 256; ++row) {
    for (int32_t c = 0; c < e.channelCount; ++c) {
      const int32_t v = c < stride ? e.inkCopy[row * stride + c] : 0;
      // The identity curves of curveBank keep v and clamp it to 65280.
      const int32_t* curve = e.curveBank[kColumnSlot[c]];
      const int32_t h = v >> 8;
      const int32_t amount =
          h < 255 ? curve[h] + (curve[h + 1] - curve[h]) * (v & 255) / 256 : curve[255] & 0xFFFF;
      // inkWork is packed by channelCount, whatever the stride of inkCopy, and the next pass must
      // index it the same way.
      e.inkWork[row * e.channelCount + c] = static_cast<uint16_t>(amount);
    }
  }
  for (int32_t row = 0; row < 256; ++row) {
    for (int32_t c = 0; c < e.channelCount; ++c) {
      const int32_t v = e.inkWork[row * e.channelCount + c];
      const int32_t slot = kColumnSlot[c];
      const ToneTriple* d = e.activeDots[slot];
      const int32_t i = v >> 7;
      ToneTriple t = d[kV2DotEntries - 1];
      // Amounts at or beyond the last entry take that entry unchanged, which keeps d[i + 1] inside
      // the table.
      if (i < kV2DotEntries - 1) {
        // Interpolation runs backwards from the upper entry, with f from -128 to -1. For v = 200,
        // i = 1 and f = -56; between 100 and 228 that gives 228 - 56 = 172. Division truncates
        // toward zero, so on a rising table fractions round up toward the upper entry.
        const int32_t f = (v & 127) - 128;
        const ToneTriple& a = d[i];
        const ToneTriple& b = d[i + 1];
        t = {b.small + (b.small - a.small) * f / 128, b.medium + (b.medium - a.medium) * f / 128,
             b.large + (b.large - a.large) * f / 128};
      }
      // Only the middle zone's table is filled.
      e.levelTable[slot][1][row] = t;
    }
  }
  // The first channelCount entries of kColumnSlot are a permutation of slots 0 to channelCount -
  // 1, so this loop meets exactly the slots filled above.
  for (int32_t s = 0; s < e.channelCount; ++s) {
    ToneTriple* body = e.levelTable[s][1];
    if (e.bitsPerDot == 2) {
      for (int32_t i = 0; i < 256; ++i) {
        // medium must be summed before small, which uses the new value: small 10, medium 20, large
        // 30 become 60, 50, 30.
        body[i].medium += body[i].large;
        body[i].small += body[i].medium;
      }
    } else if (e.bitsPerDot == 1) {
      switch (e.dots.dotCode[s]) {
        case 1:
        case 3:
          for (int32_t i = 0; i < 256; ++i) e.oneBitLut[s][i] = body[i].large;
          break;
        case 2:
          // Dot code 2 fills both halves of the table: the total of the two sizes at 0 to 255 and
          // the medium share alone at 256 to 511. The other codes write only the first half.
          for (int32_t i = 0; i < 256; ++i) {
            e.oneBitLut[s][i] = body[i].small + body[i].medium;
            e.oneBitLut[s][256 + i] = body[i].medium;
          }
          break;
        default:
          return HT_ERR_MODE;
      }
    }
  }
  return HT_OK;
}

int32_t V2Halftone(void* impl, const uint8_t* const* inputRows, uint8_t* const* outputRows,
                   int32_t planeStride, int32_t startPhase, int32_t count, int32_t startX,
                   int32_t rows, int32_t line, intptr_t, intptr_t) {
  auto* e = static_cast<EngineV2*>(impl);
  if (e == nullptr) return HT_ERR_PARAM;
  // An engine whose loading did not finish has no tables to halftone with.
  if (e->activeDots == nullptr || e->screenMatrix == nullptr) return HT_ERR_MODE;
  e->inputRows = inputRows;
  e->outputRows = outputRows;
  e->planeStride = planeStride;
  e->startPhase = startPhase;
  e->pixelCount = count;
  e->startX = startX;
  e->rowCount = rows;
  // The previous line has to be saved before lineY is overwritten. The record is stored ahead of
  // the checks because CallFits reads it from the engine.
  e->prevLineY = e->lineY;
  e->lineY = line;
  if (!CallFits(*e)) return HT_ERR_PARAM;

  // The kernel reads the level tables and oneBitLut, so they must be rebuilt before it runs.
  const int32_t status = V2RebuildLevels(*e);
  if (status != HT_OK) return status;

  e->inputList[0] = inputRows[0];
  // A one-row call uses its row twice, so kernels can read a pair of rows without testing
  // rowCount; the list's second half repeats the first.
  e->inputList[1] = rows == 2 ? inputRows[1] : inputRows[0];
  e->inputList[2] = e->inputList[0];
  e->inputList[3] = e->inputList[1];

  // CallFits has already narrowed these values to one bit with aspect codes 0 and 1, or two bits
  // with 0 to 3, the pairs listed in the kernel table.
  const V2Kernel kernel = V2SelectKernel(e->bitsPerDot, e->aspectCode, e->channelCount);
  if (kernel == nullptr)
    return e->channelCount == 8 || e->channelCount == 10 ? HT_ERR_PARAM : HT_OK;
  // The kernel can still refuse the call, for example with HT_ERR_MODE for 16-bit input whose
  // startX is not 0.
  return kernel(*e);
}

}  // namespace dotgen
