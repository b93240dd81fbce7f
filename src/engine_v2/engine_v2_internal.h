// Engine V2 internals: the object, its extra blocks and resource list, and the steps
// that creation, loading and the tests share.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"
#include "engine_v2/dot_tables.h"
#include "engine_v2/ink_response.h"
#include "kernels/curve_set.h"
#include "kernels/kernel_types.h"
#include "kernels/screen_resource.h"
#include "platform/memory.h"
#include "tableset_extended/extended_tables.h"

namespace dotgen {

// Extra blocks of EngineV2::blocks.
inline constexpr int32_t V2_BLOCK_INK = 0;     // inkCopy and inkWork
inline constexpr int32_t V2_BLOCK_SCREEN = 1;  // threshold matrix
inline constexpr int32_t V2_BLOCK_ERRORS = 2;  // error rows
inline constexpr int32_t V2_BLOCK_LINES = 3;   // bitmap and line buffers
// The E3 S-LUT: its descriptor, the copy of the threshold matrix, the block itself.
inline constexpr int32_t V2_BLOCK_SLUT_DESCRIPTOR = 4;
inline constexpr int32_t V2_BLOCK_SLUT_MATRIX = 5;
inline constexpr int32_t V2_BLOCK_SLUT = 6;
inline constexpr int32_t kV2BlockCount = 20;

inline constexpr uint32_t kV2InkBlockBytes = 10240;
inline constexpr uint32_t kV2InkTableBytes = 5120;  // 256 rows x 10 uint16
inline constexpr int32_t kV2ErrorRows = 20;
inline constexpr int32_t kV2ListLength = 9;
// wideLevels entries per slot: one for every 16-bit input value.
inline constexpr int32_t kV2WideEntries = 65536;

// Resource list kinds.
inline constexpr int32_t V2_KIND_DOTS = 2;
inline constexpr int32_t V2_KIND_SCREEN = 3;
inline constexpr int32_t V2_KIND_OFFSETS = 4;
inline constexpr int32_t V2_KIND_TONE_MAP = 7;
inline constexpr int32_t V2_KIND_INK_RESPONSE = 8;
inline constexpr int32_t V2_KIND_END = 9;

struct V2KernelOps;

struct V2ListEntry {
  int32_t kind;
  int32_t resourceIndex;
};

struct EngineV2 {
  uint16_t* inkCopy;  // 256 rows of mnchCount amounts, as handed over
  uint16_t* inkWork;  // the same through curveBank, per call
  const int32_t* inkCode;
  int32_t mnchCount;  // K, the ink table's channel count
  int32_t aspectCode;
  int32_t edTable[256];  // error-diffusion thresholds, built with the screen
  int32_t screen[kScreenWords];  // Mw, Mh, header words, offset pairs by output channel
  int16_t* screenMatrix;
  uint32_t errorBytes;
  int32_t* errorRows[kV2ErrorRows];
  uint32_t rng[4];
  V2DotTable dots;  // rawDots, slotScales, dotCode, edgeMode, ownCurves, curveFlag
  ToneTriple curvedDots[kV2Slots][kV2DotEntries];
  ToneTriple inkedDots[kV2Slots][kV2DotEntries];
  const ToneTriple (*activeDots)[kV2DotEntries];
  ToneTriple wideLevels[kV2Slots][kV2WideEntries];  // table 1; table 0 reads as zeros
  // Configuration.
  int32_t channelCount;
  int32_t chainStep;
  int32_t inputKind;
  int32_t maxWidth;
  int32_t word13;
  int32_t bitsPerDot;
  int32_t stepCode;
  // The call record.
  const uint8_t* const* inputRows;
  uint8_t* const* outputRows;
  int32_t planeStride;
  int32_t startPhase;
  int32_t pixelCount;
  int32_t startX;
  int32_t rowCount;
  int32_t lineY;
  int32_t prevLineY;
  const uint8_t* inputList[4];
  int32_t halftoneMethod;
  int32_t routineIndex[kV2Slots];
  int32_t params[10];  // EngineParams words 4, 5, 0, 6, 2, 3, 9, 13, 7, 0
  // Zone state: horizontal margins and ramps (all 0) and the vertical bounds.
  HSegment hSegments[5];
  int32_t hMargins[2][4];
  int32_t vBounds[6];
  MemBlock blocks[kV2BlockCount];
  uint32_t* lineBitmap;
  int32_t* lineBuffers[kV2Slots];
  HtHandle selfHandle;
  ToneTriple levelTable[kV2Slots][3][256];
  int32_t oneBitLut[kV2Slots][512];
  int32_t slotCurves[kV2Slots][kV2CurveLevels];
  int32_t suppliedCurves[kV2Slots][kV2CurveLevels];
  InkDescription inkDesc;  // completed by the tone map and ink response steps
  InkResponse inkResponse;
  V2ListEntry list[kV2ListLength];
  CurveSet* inkCurves;
  int32_t curveBank[kV2Slots][256];
  int32_t slotCodes[kV2Slots];
  // Kernel forms chosen for this engine when it was created; null takes the plain forms.
  const V2KernelOps* ops;
};

// Aspect code of (H, V): 0 equal, 1 for 2:1, 2 for 4:1, 3 for 1:2; -1 for any other.
int32_t V2AspectCode(int32_t hRes, int32_t vRes);

// Words of the 32-bit line buffers: the bitmap, then ten buffers of maxWidth + 1.
inline int64_t V2LineWords(int64_t maxWidth) { return maxWidth / 32 + 1 + 10 * (maxWidth + 1); }

// Words of one error row: maxWidth + 60 raised to the next multiple of 4 above it.
inline int64_t V2ErrorRowWords(int64_t maxWidth) {
  const int64_t w = maxWidth + 60;
  return w + (4 - (w % 4));
}

// Error-row columns left of page column 0.
inline constexpr int32_t kV2ErrorLeft = 30;

// Error buffer row k (0 to 19) at page column 0.
inline int32_t* V2ErrorRow(EngineV2& e, int32_t k) { return e.errorRows[k] + kV2ErrorLeft; }

// The end of loading: routine indices and the wideLevels tables.
int32_t V2FinishLoading(EngineV2* e);

}  // namespace dotgen
