// Engine V1: the object, its creation and release, the resource chain, page end,
// the noise generator and post-init.
#include "engine_v1/engine_v1.h"

#include <cstring>

#include "dotgen/dotgen.h"
#include "kernels/curve_set.h"
#include "engine_v1/engine_v1_internal.h"
#include "engine_v1/kernel_ops.h"
#include "store/colour_order_table.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

// Carries an Engine V1 object from creation to release. V1Create copies the parameters and table
// structures and lays out a chain of load steps; the caller then hands the resource named by next
// to V1Load, which runs one step per call until next is kChainEnd. The steps fill V1Work, itself
// held in one of the object's memory blocks, with buffers, look-up tables, screen and optional
// offsets. V1PostInit relies on the ink list from the buffer step, and V1Destroy releases curves,
// blocks and object in that order.
bool OneOf(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (v == s) return true;
  return false;
}

// Releases every block record; HT_ERR_UNLOCK when an unlock was refused (the rest are
// freed without further checks), HT_ERR_FREE when a free was refused, else HT_OK.
int32_t ReleaseBlocks(EngineV1* e) {
  bool unlockFailed = false;
  for (MemBlock& b : e->blocks)
    if (b.handle != 0 && b.pointer != nullptr && HtMemUnlock(b.handle) != 0) {
      unlockFailed = true;
      break;
    }
  bool freeFailed = false;
  for (MemBlock& b : e->blocks) {
    if (b.handle != 0 && HtMemFree(b.handle) != 0) freeFailed = true;
    // The record is emptied even when the free was refused, so a later release skips it. The work
    // block is among these, so e->work must not be used afterwards.
    b = MemBlock{};
  }
  if (unlockFailed) return HT_ERR_UNLOCK;
  return freeFailed ? HT_ERR_FREE : HT_OK;
}

// Unlocks and frees the object's own block after its parts.
int32_t ReleaseSelf(HtHandle self, int32_t partsStatus) {
  bool unlocked = HtMemUnlock(self) == 0;
  // A failure from the parts takes precedence over one from the object's own block, which is still
  // freed if it unlocked.
  if (partsStatus != HT_OK) {
    if (unlocked) HtMemFree(self);
    return partsStatus;
  }
  if (!unlocked) return HT_ERR_UNLOCK;
  return HtMemFree(self) != 0 ? HT_ERR_FREE : HT_OK;
}

// Blocks 1, 2 and 4 with their V1Work pointers.
int32_t AllocBuffers(EngineV1* e) {
  V1Work& w = *e->work;
  MemBlock& lut = e->blocks[BLOCK_LUT];
  int32_t status = HtBlockAlloc(&lut, size_t{kV1LutPlaneBytes} * e->tablePlaneCount, true);
  if (status != HT_OK) return status;
  w.lut[0] = static_cast<uint8_t*>(lut.pointer);
  // With a single table plane both entries point to the same nodes; StepBuffers compares them to
  // avoid repacking twice.
  w.lut[1] = e->tablePlaneCount == 2 ? w.lut[0] + kV1LutPlaneBytes : w.lut[0];

  const int64_t width = w.maxWidth;
  // Rounds up to a multiple of 4 and adds a full 4 when width + 60 already is one: widths 100 and
  // 101 both give 164 words.
  const int64_t rowWords = (width + 60) + (4 - ((width + 60) % 4));
  MemBlock& rows = e->blocks[BLOCK_ROWS];
  status = HtBlockAlloc(&rows, static_cast<size_t>(kV1RowCount * rowWords * 4), true);
  if (status != HT_OK) return status;
  w.rowsBytes = rows.size;
  w.rowsBase = static_cast<int32_t*>(rows.pointer);
  for (int32_t k = 0; k < kV1Slots; ++k) {
    // Each slot owns two neighbouring rows, B then A. The pointers start kV1RowLead words into the
    // row, so that many words lie in front of them.
    w.rowsB[k] = w.rowsBase + (2 * k) * rowWords + kV1RowLead;
    w.rowsA[k] = w.rowsBase + (2 * k + 1) * rowWords + kV1RowLead;
  }

  const int64_t maskWords = width / 32 + 1;
  const int64_t levelWords = width / 2 + 1;
  MemBlock& levels = e->blocks[BLOCK_LEVELS];
  // One block holds the mask followed by ten level runs, which must cover kV1Slots. Width 100
  // needs 4 mask words and 10 runs of 51 words, 514 words in all.
  status = HtBlockAlloc(&levels, static_cast<size_t>((maskWords + 10 * levelWords) * 4), true);
  if (status != HT_OK) return status;
  w.detailMask = static_cast<uint32_t*>(levels.pointer);
  int32_t* levelBase = reinterpret_cast<int32_t*>(w.detailMask + maskWords);
  for (int32_t k = 0; k < kV1Slots; ++k) w.levels[k] = levelBase + k * levelWords;
  return HT_OK;
}

// Each 8-byte node b0..b7 becomes two words, b0 (b4) in the most significant byte.
void RepackNodes(uint8_t* table) {
  constexpr int32_t kNodes = kLutGridPoints * kLutGridPoints * kLutGridPoints * kLutGridPoints;
  for (int32_t i = 0; i < kNodes; ++i) {
    uint8_t* node = table + 8 * i;
    uint32_t words[2];
    // Both words are built before the node is overwritten in place. Bytes 1, 2, 3, 4 become
    // 0x01020304; on a little-endian host a second pass would restore the old byte order, so each
    // table is repacked just once.
    for (int h = 0; h < 2; ++h)
      words[h] = uint32_t{node[4 * h]} << 24 | uint32_t{node[4 * h + 1]} << 16 |
                 uint32_t{node[4 * h + 2]} << 8 | node[4 * h + 3];
    std::memcpy(node, words, 8);
  }
}

// Allocation comes first because the table build writes into w.lut. On failure, blocks already
// allocated stay in e->blocks for V1Destroy to release.
int32_t StepBuffers(EngineV1* e) {
  V1Work& w = *e->work;
  int32_t status = AllocBuffers(e);
  if (status != HT_OK) return status;
  w.subMode = V1RatioCode(e->params.hRes, e->params.vRes);
  if (w.subMode == 5) return HT_ERR_MODE;
  const int32_t row = e->params.inkSetRow;
  if (!OneOf(row, {0, 1, 9, 15, 16, 20, 21, 22})) return HT_ERR_PARAM;
  int32_t count = ColorOrderWords(w.inkIds, kColourOrderSlots, row);
  if (count <= 0) return HT_ERR_MODE;
  w.channelCount = count;
  if (w.inputKind == 4) {
    status = BuildColourLut(e, 0);
    if (status == HT_OK && e->tablePlaneCount == 2) status = BuildColourLut(e, 1);
    if (status != HT_OK) return status;
    // Copied after the build, so that the second entry also describes the new 32-point grid.
    if (e->tablePlaneCount == 1) e->planeTables[1] = e->planeTables[0];
    RepackNodes(w.lut[0]);
    if (w.lut[1] != w.lut[0]) RepackNodes(w.lut[1]);
  }
  const ClassicTables& t = e->planeTables[0];
  // For input kind 4 this is the grid that BuildColourLut has just put in place, not the source
  // grid.
  int32_t positions = t.gridSize[0];
  if (positions < 0) positions = 0;
  if (positions > 64) positions = 64;
  V1BuildGridCurve(w, t.gridPos[0], positions);
  return HT_OK;
}

int32_t StepScreen(EngineV1* e, std::span<const uint8_t> data) {
  V1Work& w = *e->work;
  int32_t status = V1ReadScreen(w, data, &e->blocks[BLOCK_SCREEN]);
  if (status != HT_OK) return status;
  w.screenMatrix = static_cast<int16_t*>(e->blocks[BLOCK_SCREEN].pointer);
  status = V1LoadDotTables(w, e->planeTables[0].dots, e->params.inkSetRow);
  if (status != HT_OK) return status;
  w.edgeMode = e->planeTables[0].dots.edgeMode;
  if (w.edgeMode == 5) return HT_ERR_MODE;
  std::memset(w.hMargins, 0, sizeof(w.hMargins));
  constexpr int32_t kZones[6] = {0, 0, 0, 2147483646, 2147483646, 2147483646};
  std::memcpy(w.vZone, kZones, sizeof(kZones));
  std::memcpy(w.vBounds, kZones, sizeof(kZones));
  if (e->params.lockWord != 0 && w.outBits == 1) return HT_ERR_MODE;
  return HT_OK;
}

// Runs once the chain has no further step; slots beyond the channel count keep their previous
// rowRoutine value.
void CloseChain(EngineV1* e) {
  V1Work& w = *e->work;
  for (int32_t k = 0; k < w.channelCount && k < kV1Slots; ++k) w.rowRoutine[k] = 1;
}

}  // namespace

// Compares in 64 bits so that the multiples cannot overflow. 1200 by 600 gives 2, 600 by 1200
// gives 1; 5 stands for any other ratio, which StepBuffers refuses.
int32_t V1RatioCode(int32_t hRes, int32_t vRes) {
  const int64_t a = hRes, b = vRes;
  if (a == b) return 0;
  if (a == 2 * b) return 2;
  if (a == 4 * b) return 3;
  if (2 * a == b) return 1;
  if (a == 3 * b) return 4;
  return 5;
}

// Row 22 has its own numbering: code 133 maps to set 2 there and to set 5 elsewhere. Several codes
// may share a set, and -1 makes V1PostInit fail.
int32_t V1ToneSetOf(int32_t inkSetRow, int32_t code) {
  if (inkSetRow == 22) {
    switch (code) {
      case 128: return 0;
      case 132: return 1;
      case 133: return 2;
      case 131: return 3;
      case 144: return 4;
      default: return -1;
    }
  }
  switch (code) {
    case 0: case 128: return 0;
    case 1: case 129: return 1;
    case 2: case 130: return 2;
    case 3: case 131: return 3;
    case 4: case 8: case 132: return 4;
    case 5: case 9: case 133: return 5;
    case 6: case 7: case 10: case 14: case 142: return 6;
    case 11: case 13: case 15: case 143: return 7;
    case 16: case 144: return 8;
    default: return -1;
  }
}

// Maps a byte value to its place on the grid in steps of 256 per node. Positions must increase;
// values before the first or after the last position are left unwritten.
void V1BuildGridCurve(V1Work& w, const uint8_t* q, int32_t count) {
  int32_t j = 0;
  for (int32_t v = 0; v < 256 && j < count; ++v) {
    const int32_t base = 256 * j;
    if (v == q[j]) {
      w.gridCurve[v] = 256 * j;
      ++j;
    } else if (q[j] > v && j > 0) {
      // Here j is the node above v, so the term is negative and truncates towards zero. With q =
      // 0, 4 and v = 2, it gives 256 - 127 = 129. The divisor is positive because v already lies
      // past q[j - 1].
      w.gridCurve[v] = base + (v - q[j]) * 255 / (q[j] - q[j - 1]);
    }
  }
}

int32_t V1Create(const void* engineParams, const void* const handOver[2], int32_t* next,
                 void** impl) {
  *impl = nullptr;
  if (engineParams == nullptr || handOver == nullptr || handOver[0] == nullptr)
    return HT_ERR_PARAM;
  const auto* p = static_cast<const EngineParams*>(engineParams);
  if (!OneOf(p->inputKind, {4, 9, 12, 13}) || !OneOf(p->inkSetRow, {9, 20, 21, 22, 15}) ||
      p->halftoneKind != 3 || !OneOf(p->outBits, {1, 2}))
    return HT_ERR_PARAM;

  int32_t status = HT_OK;
  auto* e = HtNewOwned<EngineV1>(&status);
  if (e == nullptr) return status;
  const HtHandle self = e->selfHandle;
  e->params = *p;
  // Only the structure is copied: memory it points to, such as the colour table read during
  // V1Load, has to stay valid.
  std::memcpy(&e->planeTables[0], handOver[0], sizeof(ClassicTables));
  e->tablePlaneCount = 1;
  if (handOver[1] != nullptr) {
    std::memcpy(&e->planeTables[1], handOver[1], sizeof(ClassicTables));
    e->tablePlaneCount = 2;
  }

  const ClassicTables& t = e->planeTables[0];
  e->chainStep = 0;
  // Filling the whole chain with end marks lets it stop after two or three steps.
  for (ChainEntry& c : e->chain) c = {STEP_NONE, kChainEnd};
  int32_t screen = t.ubecDither;
  // Without a screen of its own, the table set gets the default for the resolution ratio; if that
  // is missing too, creation fails.
  if (screen == kNoTable) screen = V1DefaultScreenIndex(V1RatioCode(p->hRes, p->vRes));
  if (screen < kNoTable || screen == kNoTable) {
    ReleaseSelf(self, HT_OK);
    return HT_ERR_MODE;
  }
  // The index is reported through next like the others, although StepBuffers takes no data from
  // the resource.
  e->chain[0] = {STEP_BUFFERS, t.htId};
  e->chain[1] = {STEP_SCREEN, screen};
  if (t.ubecVinfo != kNoTable) e->chain[2] = {STEP_OFFSETS, t.ubecVinfo};

  status = HtBlockAlloc(&e->blocks[BLOCK_WORK], kV1WorkBytes, true);
  if (status != HT_OK) {
    e->blocks[BLOCK_WORK] = MemBlock{};
    ReleaseSelf(self, HT_OK);
    return status;
  }
  V1Work& w = *static_cast<V1Work*>(e->blocks[BLOCK_WORK].pointer);
  e->work = &w;
  w.maxWidth = p->maxWidth;
  w.magnify = p->magnify;
  w.needRow1 = p->needRow1;
  w.outBits = p->outBits;
  w.halftoneKind = p->halftoneKind;
  w.inputKind = p->inputKind;
  // Rounds the plane count up to whole 32-bit words: 8 planes take 8 bytes, 10 take 12.
  w.nodeBytes = (t.planeCount + 3) / 4 * 4;
  w.lutVariant = t.ubecTmp == 1 ? 0 : 1;
  w.ops = &ChooseKernelOps();

  *impl = e;
  *next = e->chain[0].resourceIndex;
  return HT_OK;
}

int32_t V1Destroy(void* impl) {
  auto* e = static_cast<EngineV1*>(impl);
  if (e == nullptr) return HT_OK;
  // The handle is read out first because it is stored inside the block that it releases.
  const HtHandle self = e->selfHandle;
  // The curve set goes before the blocks, since its pointer lives in the work block. If destroying
  // it fails, everything else is still released and that status is returned.
  if (e->work != nullptr && e->work->inkCurves != nullptr) {
    int32_t status = CurveSetDestroy(e->work->inkCurves);
    e->work->inkCurves = nullptr;
    if (status != HT_OK) {
      ReleaseBlocks(e);
      ReleaseSelf(self, status);
      return status;
    }
  }
  return ReleaseSelf(self, ReleaseBlocks(e));
}

// Adds up the blocks held now, so the result grows as steps are loaded; the object's own block and
// the curve set are not counted.
uint32_t V1WorkSize(void* impl) {
  const auto* e = static_cast<const EngineV1*>(impl);
  if (e == nullptr) return 0;
  uint32_t size = 0;
  for (const MemBlock& b : e->blocks)
    if (b.handle != 0) size += b.size;
  return size;
}

int32_t V1Load(void* impl, std::span<const uint8_t> data, int32_t* next) {
  auto* e = static_cast<EngineV1*>(impl);
  if (e == nullptr || e->work == nullptr) return HT_ERR_PARAM;
  V1Work& w = *e->work;
  if (!OneOf(w.halftoneKind, {1, 3}) || !OneOf(w.outBits, {1, 2})) return HT_ERR_PARAM;
  // Stopping one short of the chain length keeps the entry read after the increment within the
  // array.
  if (e->chainStep < 0 || e->chainStep >= kV1ChainLength - 1) return HT_ERR_MODE;
  int32_t status;
  switch (e->chain[e->chainStep].stepKind) {
    case STEP_BUFFERS:
      status = StepBuffers(e);
      break;
    case STEP_SCREEN:
      status = StepScreen(e, data);
      break;
    case STEP_OFFSETS:
      status = V1ReadOffsets(w, data);
      break;
    default:
      status = HT_ERR_MODE;
      break;
  }
  // A failed step leaves chainStep and next unchanged.
  if (status != HT_OK) return status;
  ++e->chainStep;
  // The first page starts from the same state as every later one.
  if (e->chainStep == 1) V1PageEnd(e);
  *next = e->chain[e->chainStep].resourceIndex;
  if (*next == kChainEnd) CloseChain(e);
  return HT_OK;
}

int32_t V1PageEnd(void* impl) {
  auto* e = static_cast<EngineV1*>(impl);
  if (e == nullptr || e->work == nullptr) return HT_ERR_PARAM;
  V1Work& w = *e->work;
  // Clears the rows including their lead words; before the buffer step there are none to clear.
  if (w.rowsBase != nullptr) std::memset(w.rowsBase, 0, w.rowsBytes);
  RngReset(w.rng);
  return HT_OK;
}

int32_t V1PostInit(void* impl, int32_t postValue1, int32_t postValue2) {
  auto* e = static_cast<EngineV1*>(impl);
  if (e == nullptr || e->work == nullptr) return HT_ERR_PARAM;
  V1Work& w = *e->work;
  const int32_t n = w.channelCount;
  int32_t codeBySet[kToneTableSets];
  // -1 marks tone sets that no ink uses.
  for (int32_t& c : codeBySet) c = -1;
  for (int32_t i = 0; i < n && i < kV1Slots; ++i) {
    int32_t t = V1ToneSetOf(e->params.inkSetRow, w.inkIds[i]);
    if (t < 0) return HT_ERR_MODE;
    // When two inks map to the same set, the later one in the ink list wins.
    codeBySet[t] = w.inkIds[i];
  }
  const DotTables& dots = e->planeTables[0].dots;
  int32_t status = HT_OK;
  w.inkCurves = CurveSetCreate(&status, codeBySet, n, dots.records, dots.recordCount,
                               postValue1, postValue2);
  return w.inkCurves != nullptr ? HT_OK : HT_ERR_PARAM;
}

}  // namespace dotgen
