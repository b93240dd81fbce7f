// Engine V2's E3 S-LUT: the ink amount table, each channel's dot table with its
// scales and, where loaded, the tone-index groups, the ink response and the slot curve;
// an identity level map; the threshold matrix; and each slot's matrix offsets.
//
// The request is planned whole in the descriptor (every chunk's tag, length and
// section offsets) before the block is allocated, so a refusal never leaves a
// half-written block behind.
#include "engine_v2/e3_slut.h"

#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2.h"
#include "engine_v2/engine_v2_internal.h"
#include "kernels/slut_chunks.h"

namespace dotgen {
namespace {

// Output channel i: the slot it halftones with and the ink code it stands for.
constexpr int32_t kChannelSlot[kV2Slots] = {1, 2, 3, 0, 4, 5, 6, 7, 8, 9};
constexpr int32_t kChannelInk[kV2Slots] = {1, 2, 3, 0, 4, 5, 7, 11, 14, 15};

constexpr uint32_t kInkTableHead = 16;
constexpr uint32_t kChannelHead = 28;
constexpr uint32_t kDotValueBytes = 2 * kV2DotEntries;  // per dot size
constexpr uint32_t kLevelMapLength = 4 + 2 + 256 + 2;
constexpr uint32_t kCurveSectionLength = 4 + 2 * kV2CurveLevels;
constexpr int32_t kEdgeModePairs = 5;  // edgeMode whose slots may hold two dot sizes

uint32_t Low16(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFF; }

// The ink response record of an ink code among the records read, or -1.
int32_t ResponseRecordOf(const InkResponse& r, int32_t inkCode) {
  const int32_t records = r.inkCount < kInkResponseInks ? r.inkCount : kInkResponseInks;
  for (int32_t k = 0; k < records; ++k)
    if (r.inks[k].inkCode == inkCode) return k;
  return -1;
}

// Plans channel chunk i; returns its length, or 0 when the slot's dot table or the
// ink description cannot be described.
uint32_t PlanChannel(const EngineV2& e, const V2SlutDescriptor& d, int32_t i, V2SlutChannel* c) {
  const int32_t s = kChannelSlot[i];
  const int32_t n = e.dots.dotCode[s];
  const bool pairs = e.dots.edgeMode == kEdgeModePairs;
  if (n < 1 || n > 3 || (n == 2 && !pairs)) return 0;
  const int32_t* scales = e.dots.slotScales[s];
  *c = V2SlutChannel{};
  c->slot = s;
  c->inkCode = kChannelInk[i];
  c->sizes = n;
  c->edgeByte = pairs ? 2 : 0;
  for (int32_t k = 0; k < n; ++k)
    c->scales[k] = n == 1 ? scales[2] : n == 2 ? scales[0] : scales[k];

  const uint32_t body = kChannelHead + 2 * uint32_t(n) + kDotValueBytes * uint32_t(n);
  uint32_t length = body;
  if (d.sectionsAB) {
    const InkDescription& desc = e.inkDesc;
    const int32_t g = desc.groupSize;
    const int32_t selected = desc.selectedGroup;
    if (g < 0 || g > 255 || selected < 0 || selected > 2) return 0;
    c->groupSize = g;
    for (int32_t k = 0; k < n; ++k) {
      c->groups[k] = n == 3 ? k : selected;
      if ((c->groups[k] + 1) * g > kExtGroupBytes) return 0;
    }
    c->sectionA = length;
    length += SlutRoundUp2(2 + uint32_t(n) * uint32_t(g));

    const InkResponse& r = e.inkResponse;
    if (r.form != 0 && r.form != 1) return 0;
    // Without a record for the ink the section has nothing to say.
    c->responseInk = ResponseRecordOf(r, c->inkCode);
    if (c->responseInk < 0) return 0;
    c->form = r.form;
    for (int32_t k = 0; k < n; ++k) c->responseSize[k] = pairs && n == 2 ? 0 : k;
    c->sectionB = length;
    length += 2 + (r.form == 0 ? 2 * kInkResponseLevels : 2 * kInkResponsePoints) * uint32_t(n);
  }
  if (d.curveSection) {
    c->curve = length;
    length += kCurveSectionLength;
  }
  return SlutRoundUp4(length);
}

// Plans the whole block into the descriptor; false when it cannot be described.
bool Plan(const EngineV2& e, int32_t channelCount, V2SlutDescriptor* d) {
  d->channelCount = channelCount;
  d->layout = e.params[5];
  d->inkCount = e.mnchCount;
  if (d->inkCount < 0 || d->inkCount > kExtChannels) return false;
  d->sectionsAB = e.inkDesc.curveMode != 2 && e.inkDesc.inkIdIndex >= 1;
  d->curveSection = e.inkDesc.curveMode == 2 || e.dots.curveFlag == 1;
  d->matrixWidth = e.screen[kScreenWidth];
  d->matrixHeight = e.screen[kScreenHeight];
  d->attribute = e.screen[kScreenAttribute];

  int32_t n = 0;
  auto add = [d, &n](uint32_t tag, uint32_t length) { d->chunks[n++] = {tag, length}; };
  add(kV2SlutTagInkTable, kInkTableHead + 2 * kExtRows * uint32_t(d->inkCount));
  for (int32_t i = 0; i < channelCount; ++i) {
    const uint32_t length = PlanChannel(e, *d, i, &d->channels[i]);
    if (length == 0) return false;
    add(kSlutTagChannel + uint32_t(i), length);
  }
  add(kSlutTagLevels, kLevelMapLength);
  add(kSlutTagMatrix, SlutMatrixLength(d->matrixWidth, d->matrixHeight));
  for (int32_t s = 0; s < channelCount; ++s) {
    d->offsets[s][0] = e.screen[kScreenOffsets + 2 * s];
    d->offsets[s][1] = e.screen[kScreenOffsets + 2 * s + 1];
    add(kSlutTagOffsets + uint32_t(s), kSlutOffsetsLength);
  }
  add(kSlutTagEnd, 0);
  d->chunkCount = n;

  uint64_t total = 0;
  for (int32_t k = 0; k < n; ++k) total += kSlutChunkHead + d->chunks[k].length;
  if (total > 0xFFFFFFF0u) return false;
  d->total = static_cast<uint32_t>(total);
  return true;
}

void FillInkTable(const EngineV2& e, const V2SlutDescriptor& d, uint8_t* data) {
  SlutPut32(data, 1);
  SlutPut8(data + 4, uint32_t(d.inkCount));
  SlutPut8(data + 5, uint32_t(d.layout));
  SlutPut16(data + 6, kExtRows);
  uint8_t* p = data + kInkTableHead;
  const int32_t values = kExtRows * d.inkCount;  // row after row of K amounts
  for (int32_t k = 0; k < values; ++k, p += 2) SlutPut16(p, e.inkCopy[k]);
}

void FillChannel(const EngineV2& e, const V2SlutChannel& c, uint8_t* data) {
  const int32_t n = c.sizes;
  SlutPut32(data, 2);
  SlutPut8(data + 4, uint32_t(n));
  SlutPut8(data + 5, 2);
  SlutPut8(data + 6, uint32_t(c.edgeByte));
  SlutPut16(data + 8, kV2FullDot);
  SlutPut16(data + 10, kV2DotEntries);
  const uint32_t values = kChannelHead + 2 * uint32_t(n);
  SlutPut32(data + 12, values);
  SlutPut32(data + 16, c.sectionA);
  SlutPut32(data + 20, c.sectionB);
  SlutPut32(data + 24, c.curve);
  for (int32_t k = 0; k < n; ++k) SlutPut16(data + kChannelHead + 2 * k, Low16(c.scales[k]));

  uint8_t* p = data + values;
  for (const ToneTriple& t : e.dots.rawDots[c.slot]) {
    // One size prints the large dot; two sizes are the small and medium ones.
    if (n == 1) {
      SlutPut16(p, Low16(t.large));
    } else {
      SlutPut16(p, Low16(t.small));
      SlutPut16(p + 2, Low16(t.medium));
      if (n == 3) SlutPut16(p + 4, Low16(t.large));
    }
    p += 2 * n;
  }

  if (c.sectionA != 0) {
    p = data + c.sectionA;
    SlutPut8(p, uint32_t(c.groupSize));
    p += 2;
    const uint8_t* groups = e.inkDesc.indexGroups[c.slot];
    for (int32_t k = 0; k < n; ++k, p += c.groupSize)
      std::memcpy(p, groups + c.groups[k] * c.groupSize, size_t(c.groupSize));

    p = data + c.sectionB;
    SlutPut8(p, uint32_t(c.form));
    p += 2;
    const InkResponseRecord& r = e.inkResponse.inks[c.responseInk];
    for (int32_t k = 0; k < n; ++k) {
      const int32_t size = c.responseSize[k];
      if (c.form == 0) {
        for (int32_t v = 0; v < kInkResponseLevels; ++v, p += 2)
          SlutPut16(p, Low16(r.levels[size][v]));
      } else {
        for (int32_t w = 0; w < kInkResponsePoints; ++w, p += 2)
          SlutPut16(p, Low16(r.shape[kInkResponsePoints * size + w]));
      }
    }
  }

  if (c.curve != 0) {
    p = data + c.curve;
    SlutPut16(p, kV2CurveLevels);
    SlutPut8(p + 2, 16);
    p += 4;
    for (int32_t v = 0; v < kV2CurveLevels; ++v, p += 2)
      SlutPut16(p, Low16(e.slotCurves[c.slot][v]));
  }
}

void FillLevelMap(uint8_t* data) {
  SlutPut32(data, 1);
  SlutPut16(data + 4, 256);
  for (uint32_t v = 0; v < 256; ++v) SlutPut8(data + 6 + v, v);
}

// Writes every chunk the descriptor plans into the zero-filled block.
void Write(const EngineV2& e, const V2SlutDescriptor& d, const int16_t* matrix, uint8_t* block) {
  SlutChunkWriter chunks(block);
  for (int32_t k = 0; k < d.chunkCount; ++k) {
    const V2SlutChunkHead& h = d.chunks[k];
    uint8_t* data = chunks.Chunk(h.tag, h.length);
    if (h.tag == kV2SlutTagInkTable) {
      FillInkTable(e, d, data);
    } else if (h.tag >= kSlutTagChannel && h.tag < kSlutTagChannel + uint32_t(d.channelCount)) {
      FillChannel(e, d.channels[h.tag - kSlutTagChannel], data);
    } else if (h.tag == kSlutTagLevels) {
      FillLevelMap(data);
    } else if (h.tag == kSlutTagMatrix) {
      FillSlutMatrix(data, d.matrixWidth, d.matrixHeight, d.attribute, matrix);
    } else if (h.tag >= kSlutTagOffsets && h.tag < kSlutTagOffsets + uint32_t(d.channelCount)) {
      const int32_t* pair = d.offsets[h.tag - kSlutTagOffsets];
      FillSlutOffsets(data, pair[0], pair[1]);
    }
  }
}

// Releases the blocks of a request that did not complete.
void Abandon(EngineV2* e) {
  for (int32_t b : {V2_BLOCK_SLUT, V2_BLOCK_SLUT_MATRIX, V2_BLOCK_SLUT_DESCRIPTOR}) {
    HtFreeLocked(e->blocks[b].handle);
    e->blocks[b] = MemBlock{};
  }
}

}  // namespace

const void* V2GetE3Slut(void* impl, uint32_t* size) {
  if (size == nullptr) return nullptr;
  *size = 0;
  auto* e = static_cast<EngineV2*>(impl);
  if (e == nullptr) return nullptr;
  const int32_t layout = e->params[5];
  if (layout != 9 && layout != 16) return nullptr;
  const int32_t channelCount = layout == 9 ? 8 : 10;

  // The block is made once; its matrix copy marks it as made.
  MemBlock& matrixCopy = e->blocks[V2_BLOCK_SLUT_MATRIX];
  const int32_t mw = e->screen[kScreenWidth], mh = e->screen[kScreenHeight];
  if (mw < 1 || mh < 1 || e->screenMatrix == nullptr || matrixCopy.handle != 0 ||
      e->blocks[V2_BLOCK_SLUT_DESCRIPTOR].handle != 0 || e->blocks[V2_BLOCK_SLUT].handle != 0)
    return nullptr;
  const uint64_t matrixBytes = uint64_t(mw) * uint64_t(mh) * 2;
  if (matrixBytes > 0xFFFFFFF0u) return nullptr;

  MemBlock& descriptor = e->blocks[V2_BLOCK_SLUT_DESCRIPTOR];
  if (HtBlockAlloc(&descriptor, kV2SlutDescriptorBytes, true) != HT_OK ||
      HtBlockAlloc(&matrixCopy, static_cast<size_t>(matrixBytes), true) != HT_OK) {
    Abandon(e);
    return nullptr;
  }
  auto* d = static_cast<V2SlutDescriptor*>(descriptor.pointer);
  auto* matrix = static_cast<int16_t*>(matrixCopy.pointer);
  std::memcpy(matrix, e->screenMatrix, static_cast<size_t>(matrixBytes));
  if (!Plan(*e, channelCount, d)) {
    Abandon(e);
    return nullptr;
  }

  MemBlock& block = e->blocks[V2_BLOCK_SLUT];
  if (HtBlockAlloc(&block, d->total, true) != HT_OK) {
    Abandon(e);
    return nullptr;
  }
  Write(*e, *d, matrix, static_cast<uint8_t*>(block.pointer));
  *size = d->total;
  return block.pointer;
}

}  // namespace dotgen
