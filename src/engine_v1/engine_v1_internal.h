// Engine V1 internals: the object, its blocks and chain, and the helpers that the
// loader, the call path and the tests share.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"
#include "engine_v1/kernels.h"
#include "engine_v1/v1_work.h"
#include "kernels/noise.h"
#include "kernels/screen_resource.h"
#include "platform/memory.h"
#include "tableset_classic/classic_tables.h"

namespace dotgen {

// Block numbers of EngineV1::blocks.
inline constexpr int32_t BLOCK_WORK = 0;
inline constexpr int32_t BLOCK_LUT = 1;
inline constexpr int32_t BLOCK_ROWS = 2;
inline constexpr int32_t BLOCK_SCREEN = 3;
inline constexpr int32_t BLOCK_LEVELS = 4;
inline constexpr int32_t BLOCK_SLUT = 5;
inline constexpr int32_t kV1BlockCount = 20;

// Chain step kinds.
inline constexpr int32_t STEP_BUFFERS = 1;
inline constexpr int32_t STEP_SCREEN = 3;
inline constexpr int32_t STEP_OFFSETS = 4;
inline constexpr int32_t STEP_NONE = 9;
inline constexpr int32_t kV1ChainLength = 9;

// Bytes of one plane's colour look-up table in block 1 (32^4 nodes of 8 bytes fit).
inline constexpr uint32_t kV1LutPlaneBytes = 12582916;


struct ChainEntry {
  int32_t stepKind;
  int32_t resourceIndex;
};

struct EngineV1 {
  EngineParams params;
  ClassicTables planeTables[2];
  MemBlock blocks[kV1BlockCount];
  V1Work* work;
  int32_t tablePlaneCount;
  int32_t chainStep;
  HtHandle selfHandle;
  ChainEntry chain[kV1ChainLength];
};

// Resolution ratio code of (hRes, vRes): 0 equal, 2 for 2:1, 3 for 4:1, 1 for 1:2,
// 4 for 3:1, else 5.
int32_t V1RatioCode(int32_t hRes, int32_t vRes);

// Tone table set of an ink code for the row; -1 when the code has none.
int32_t V1ToneSetOf(int32_t inkSetRow, int32_t inkCode);

// Screen resource: fills work.screen (size, header values, slot offsets for
// work.channelCount channels) and allocates and fills the matrix into *matrixBlock.
// HT_ERR_MODE for any malformed resource; the allocator's status on a refused allocation.
// On failure *matrixBlock may hold a block that the caller releases.
int32_t V1ReadScreen(V1Work& work, std::span<const uint8_t> data, MemBlock* matrixBlock);

// Matrix-offset resource: replaces the slot offsets of work.screen. HT_ERR_MODE when
// malformed.
int32_t V1ReadOffsets(V1Work& work, std::span<const uint8_t> data);

// Dot tables of the plane 0 table set into the tone table sets of work; HT_ERR_PARAM or
// HT_ERR_MODE.
int32_t V1LoadDotTables(V1Work& work, const DotTables& dots, int32_t inkSetRow);

// Builds the colour look-up table of table plane `plane` into work.lut[plane].
int32_t BuildColourLut(EngineV1* engine, int32_t plane);

// The grid curve from the first axis's grid positions (count entries).
void V1BuildGridCurve(V1Work& work, const uint8_t* positions, int32_t count);

// The noise generator.

// The kernel a validated call goes to; null when nothing serves the combination.
V1Kernel V1SelectKernel(const V1Work& work);

}  // namespace dotgen
