// The E3 S-LUT of Engine V1: one block of tagged chunks that describes, for a consumer
// outside the library, the dot tables, the colour look-up table, its grid, the
// threshold matrix and the matrix offsets the engine halftones with.
//
// Chunk: uint32 tag, uint32 length (a multiple of 4), then the data; unwritten bytes
// stay 0. Sequence: one ink chunk per position, grid, matrix, one offset chunk per
// position, the table chunk, and the end chunk {0, 0}.
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v1/engine_v1.h"
#include "engine_v1/engine_v1_internal.h"
#include "kernels/slut_chunks.h"
#include "store/colour_order_table.h"
#include "tableset_classic/dot_table.h"

namespace dotgen {
namespace {

constexpr int32_t kMaxPositions = 10;
// Positions in block order, and the fixed ink code of each position.
constexpr int32_t kPositionOrder[kMaxPositions] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
constexpr int32_t kCodeOfPosition[kMaxPositions] = {1, 2, 3, 0, 4, 5, 7, 11, 14, 15};

constexpr uint32_t kTagTable4 = 3;  // four-input table
constexpr uint32_t kTagTable3 = 1;  // three-input table
constexpr uint32_t kTableHead = 16;
constexpr uint32_t kInkHead = 28;
constexpr uint32_t kCurveSection = 4 + 2 * kLevels;  // 256, 16, then the curve
constexpr int32_t kMaxStampGroup = 2;                // tone-byte indices per dot size
constexpr int32_t kMaxSizes = 8;

// The record and block of one position, and the layout of its ink chunk.
struct InkChunk {
  const InkRecord* record;
  const DotBlock* block;
  int32_t sizes;
  int32_t group;       // record word 260 when sections A and B are present
  uint32_t sectionA;   // offsets within the chunk data, 0 when absent
  uint32_t sectionB;
  uint32_t curve;
  uint32_t length;
};

int32_t LowByte(int32_t v) { return v & 0xFF; }

// Lays out the ink chunk of a record and block; false when the record's counts do not
// fit the chunk's form.
bool PlanInkChunk(const InkRecord* record, const DotBlock* block, InkChunk* out) {
  InkChunk c{record, block, block->sizeCount, 0, 0, 0, 0, 0};
  if (c.sizes < 0 || c.sizes > kMaxSizes) return false;
  const uint32_t s = static_cast<uint32_t>(c.sizes);
  uint32_t length = kInkHead + 2 * s + 2 * kLevels * s;
  if (record->toneStamps[kStampSet] != 0) {
    c.group = record->toneStamps[kStampGroupSize];
    if (c.group < 0 || c.group > kMaxStampGroup) return false;
    c.sectionA = length;
    length = SlutRoundUp2(length + 2 + static_cast<uint32_t>(c.group) * s);
    c.sectionB = length;
    const int32_t m = LowByte(record->toneStamps[kStampForm]);
    length += 2 + (m == 0 ? 2 * kLevels * s : m == 1 ? 8 * s : 0);
    length = SlutRoundUp2(length);
  }
  if (record->curveSet != 0) {
    c.curve = length;
    length += kCurveSection;
  }
  c.length = SlutRoundUp4(length);
  *out = c;
  return true;
}

void FillInkChunk(const InkChunk& c, uint8_t* data) {
  const int32_t s = c.sizes;
  const int32_t* stamp = c.record->toneStamps;
  SlutPut32(data, 2);
  SlutPut8(data + 4, static_cast<uint32_t>(s));
  SlutPut8(data + 5, 2);
  SlutPut16(data + 8, kFullDot);
  SlutPut16(data + 10, kLevels);
  const uint32_t values = kInkHead + 2 * static_cast<uint32_t>(s);
  SlutPut32(data + 12, values);
  SlutPut32(data + 16, c.sectionA);
  SlutPut32(data + 20, c.sectionB);
  SlutPut32(data + 24, c.curve);
  for (int32_t k = 0; k < s; ++k) {
    SlutPut16(data + kInkHead + 2 * k, static_cast<uint32_t>(c.block->sizeValues[k] * 10));
  }
  uint8_t* p = data + values;
  for (int32_t v = 0; v < kLevels; ++v) {
    for (int32_t k = 0; k < s; ++k, p += 2) SlutPut16(p, static_cast<uint32_t>(c.block->values[v][k]));
  }
  if (c.sectionA != 0) {
    p = data + c.sectionA;
    SlutPut16(p, static_cast<uint32_t>(LowByte(c.group)));
    p += 2;
    for (int32_t k = 0; k < s; ++k) {
      for (int32_t j = 0; j < c.group; ++j) {
        SlutPut8(p++, static_cast<uint32_t>(stamp[kStampItems + 2 * k + j]));
      }
    }
    p = data + c.sectionB;
    const int32_t m = LowByte(stamp[kStampForm]);
    SlutPut16(p, static_cast<uint32_t>(m));
    p += 2;
    const int32_t perSize = m == 0 ? kLevels : m == 1 ? 4 : 0;
    for (int32_t k = 0; k < s; ++k) {
      for (int32_t i = 0; i < perSize; ++i, p += 2) {
        SlutPut16(p, static_cast<uint32_t>(stamp[kStampResponse + perSize * k + i]));
      }
    }
  }
  if (c.curve != 0) {
    p = data + c.curve;
    SlutPut16(p, kLevels);
    SlutPut16(p + 2, 16);
    p += 4;
    for (int32_t v = 0; v < kLevels; ++v, p += 2) {
      SlutPut16(p, static_cast<uint32_t>(c.record->suppliedCurve[v]));
    }
  }
}

// Table chunk nodes in the colour table's own byte order: byte k of a node is bits
// (3 - k mod 4) * 8 upwards of word k / 4 of the engine's node, on any host.
void FillTableNodes(const uint8_t* lut, uint32_t nodes, int32_t inks, int32_t nodeBytes,
                    uint8_t* out) {
  auto byteOf = [](const uint8_t* node, int32_t k) {
    uint32_t word;
    std::memcpy(&word, node + 4 * (k / 4), 4);
    return static_cast<uint8_t>(word >> (8 * (3 - k % 4)));
  };
  for (uint32_t i = 0; i < nodes; ++i) {
    const uint8_t* node = lut + size_t{i} * static_cast<size_t>(nodeBytes);
    if (inks == 10) {
      // Ten inks sit in twelve bytes; bytes 9 and 11 carry nothing.
      for (int32_t k = 0; k < 9; ++k) out[k] = byteOf(node, k);
      out[9] = byteOf(node, 10);
    } else {
      for (int32_t k = 0; k < inks; ++k) out[k] = byteOf(node, k);
    }
    out += inks;
  }
}

}  // namespace

const void* V1GetE3Slut(void* impl, uint32_t* size) {
  if (size == nullptr) return nullptr;
  *size = 0;
  auto* e = static_cast<EngineV1*>(impl);
  if (e == nullptr || e->work == nullptr) return nullptr;
  V1Work& w = *e->work;
  MemBlock& slut = e->blocks[BLOCK_SLUT];
  if (slut.handle != 0) {  // built once per context
    *size = slut.size;
    return slut.pointer;
  }

  // Qualify before anything is looked up or allocated.
  const int32_t row = e->params.inkSetRow;
  const ClassicTables& t = e->planeTables[0];
  const int32_t inks = t.planeCount;
  if (row != 0 && row != 1 && row != 9 && row != 16) return nullptr;
  if (inks != 1 && inks != 4 && inks != 8 && inks != 10) return nullptr;
  const int32_t channels = OutColorNum(row);
  const int32_t n = t.gridSize[0];
  const bool threeInput = t.gridSize[3] == 1;
  const int32_t mw = w.screen[kScreenWidth], mh = w.screen[kScreenHeight];
  if (channels < 1 || channels > kMaxPositions || n < 2 || n > 64 || w.lut[0] == nullptr ||
      mw <= 0 || mh <= 0 || w.screenMatrix == nullptr) {
    return nullptr;
  }

  // Lengths of every chunk; a position without a record or dot block has no chunk.
  InkChunk ink[kMaxPositions] = {};
  for (int32_t i = 0; i < channels; ++i) {
    const int32_t p = kPositionOrder[i];
    const int32_t code = kCodeOfPosition[p];
    const InkRecord* record = DotRecordFind(&t.dots, code);
    const DotBlock* block = DotBlockFind(&t.dots, code);
    if (record == nullptr || block == nullptr || !PlanInkChunk(record, block, &ink[i])) {
      return nullptr;
    }
  }
  const uint64_t nodes = threeInput ? uint64_t(n) * n * n : uint64_t(n) * n * n * n;
  const uint32_t gridLength = SlutRoundUp4(uint64_t(n) + 6);
  const uint32_t matrixLength = SlutMatrixLength(mw, mh);
  const uint32_t tableLength = SlutRoundUp4(nodes * static_cast<uint64_t>(inks) + kTableHead);
  uint64_t total = 0;
  for (int32_t i = 0; i < channels; ++i) total += kSlutChunkHead + ink[i].length;
  total += kSlutChunkHead + gridLength + kSlutChunkHead + matrixLength;
  total += uint64_t(channels) * (kSlutChunkHead + kSlutOffsetsLength);
  total += kSlutChunkHead + tableLength + kSlutChunkHead;
  if (total > 0xFFFFFFF0u) return nullptr;

  if (HtBlockAlloc(&slut, static_cast<size_t>(total), true) != HT_OK) return nullptr;
  auto* block = static_cast<uint8_t*>(slut.pointer);

  // Headers, and where each chunk's data starts.
  SlutChunkWriter chunks(block);
  uint8_t* inkData[kMaxPositions] = {};
  for (int32_t i = 0; i < channels; ++i) {
    inkData[i] =
        chunks.Chunk(kSlutTagChannel + static_cast<uint32_t>(kPositionOrder[i]), ink[i].length);
  }
  uint8_t* grid = chunks.Chunk(kSlutTagLevels, gridLength);
  uint8_t* matrix = chunks.Chunk(kSlutTagMatrix, matrixLength);
  uint8_t* offsets[kMaxPositions] = {};
  for (int32_t i = 0; i < channels; ++i) {
    offsets[i] = chunks.Chunk(kSlutTagOffsets + static_cast<uint32_t>(kPositionOrder[i]),
                              kSlutOffsetsLength);
  }
  uint8_t* table = chunks.Chunk(threeInput ? kTagTable3 : kTagTable4, tableLength);
  chunks.Chunk(kSlutTagEnd, 0);

  SlutPut32(table, 1);
  SlutPut8(table + 4, static_cast<uint32_t>(channels));
  SlutPut8(table + 5, static_cast<uint32_t>(row));
  SlutPut16(table + 6, static_cast<uint32_t>(n));
  FillTableNodes(w.lut[0], static_cast<uint32_t>(nodes), inks, w.nodeBytes, table + kTableHead);

  // With any other edge mode the ink chunks keep their headers and zero data.
  if (w.edgeMode == 0) {
    for (int32_t i = 0; i < channels; ++i) FillInkChunk(ink[i], inkData[i]);
  }

  SlutPut32(grid, 1);
  SlutPut16(grid + 4, static_cast<uint32_t>(n));
  std::memcpy(grid + 6, t.gridPos[0], static_cast<size_t>(n));

  FillSlutMatrix(matrix, mw, mh, w.screen[kScreenAttribute], w.screenMatrix);
  for (int32_t i = 0; i < channels; ++i) {
    const int32_t p = kPositionOrder[i];
    FillSlutOffsets(offsets[i], w.screen[kScreenOffsets + 2 * p],
                    w.screen[kScreenOffsets + 2 * p + 1]);
  }

  *size = static_cast<uint32_t>(total);
  return block;
}

}  // namespace dotgen
