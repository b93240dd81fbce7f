// V1Work: the working block of Engine V1 (block 0), shared by the engine's loader,
// call validation, page end, ink curves, colour look-up table and the kernels.
//
// Fields are in the documented order; pointers are full width in this build.
#pragma once

#include <cstdint>

#include "kernels/kernel_types.h"

namespace dotgen {

inline constexpr int32_t kV1Slots = kKernelSlots;  // output channels (slots) at most
inline constexpr int32_t kToneTableSets = 11;      // one per ink role
inline constexpr int32_t kToneEdge = 0;            // tone table j of a set: edge, body, blend
inline constexpr int32_t kToneBody = 1;
inline constexpr int32_t kToneBlend = 2;
inline constexpr int32_t kV1RowCount = 20;     // line rows of block 2, two per slot
inline constexpr int32_t kV1RowLead = 30;      // words before each row pointer
inline constexpr int32_t kLutGridPoints = 32;  // grid points per axis of the engine's LUT

// Interval tables over the source grid, used while the colour LUT is built.
struct LutGrid {
  int32_t index[256];     // interval i with q_i <= u < q_(i+1)
  int32_t offset[256];    // u - q_i
  int32_t length[256];    // q_(i+1) - q_i
  int32_t step3[256][2];  // i * n^3, (i + 1) * n^3
  int32_t step2[256][2];  // i * n^2, (i + 1) * n^2
  int32_t step1[256][2];  // i * n, (i + 1) * n
  int32_t n;
  int32_t inkCount;     // bytes per source node
  const uint8_t* data;  // source nodes
};

struct CurveSet;
struct KernelOps;

struct V1Work {
  uint8_t* lut[2];  // colour look-up table of table plane 0 and 1
  int32_t nodeBytes;
  int32_t channelCount;
  int32_t inkIds[20];
  int32_t gridCurve[256];  // input level -> LUT grid coordinate in 1/256 grid steps
  int32_t lutVariant;
  int32_t subMode;  // resolution ratio code 0..4
  ToneTriple toneTables[kToneTableSets][3][256];
  ToneTriple toneBase[kToneTableSets][256];  // body tables as loaded
  int32_t callScratch[132];
  int32_t dotTables[kToneTableSets][256][8];  // loader staging
  int32_t dotCount[kToneTableSets];
  int32_t rowRoutine[kV1Slots];
  int32_t edgeMode;
  // Mw, Mh, three header values, then ten (x, y) offset pairs, one per slot.
  int32_t screen[25];
  int16_t* screenMatrix;
  uint32_t rng[4];
  LutGrid lutGrid;
  uint32_t rowsBytes;
  int32_t* rowsBase;
  int32_t* rowsA[kV1Slots];  // rows 1, 3, .., 19
  int32_t* rowsB[kV1Slots];  // rows 0, 2, .., 18
  uint32_t* detailMask;
  int32_t* levels[kV1Slots];
  HSegment hSegments[5];
  int32_t hMargins[2][4];
  int32_t vZone[6];
  int32_t vBounds[6];
  int32_t inputKind;
  int32_t maxWidth;
  int32_t outBits;
  int32_t magnify;
  int32_t needRow1;
  // The call record.
  const uint8_t* const* src;
  uint8_t* const* dst;
  int32_t planeStride;
  int32_t startPhase;
  int32_t count;
  int32_t startX;
  int32_t rows;
  int32_t line;
  int32_t halftoneKind;
  CurveSet* inkCurves;
  int32_t curves[kV1Slots][256];
  // Kernel forms chosen for this engine when it was created; null takes the plain forms.
  const KernelOps* ops;
};

// Block 0 is allocated at its documented size; the typed struct must fit in it.
inline constexpr uint32_t kV1WorkBytes = 328896;
static_assert(sizeof(V1Work) <= kV1WorkBytes);

}  // namespace dotgen
