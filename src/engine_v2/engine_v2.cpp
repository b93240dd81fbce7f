// Engine V2: the object, its creation on the extended table set, the resource list
// and its load steps, the end of loading, page end, post-init and release.
#include "engine_v2/engine_v2.h"

#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v2/ed_table.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/ink_description.h"
#include "engine_v2/kernels.h"
#include "kernels/noise.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

// Output channel c takes its levels and dot code from this slot.
constexpr int32_t kChannelSlot[kV2Slots] = {1, 2, 3, 0, 4, 5, 6, 7, 8, 9};
// Ink code of each slot, by slot number; V2Create copies the first channelCount of them, so an
// 8-channel engine ends with code 11 and V2PostInit builds its curve set from that list.
constexpr int32_t kSlotCodes[kV2Slots] = {0, 1, 2, 3, 4, 5, 7, 11, 14, 15};
// The tone map's fixed index.
constexpr int32_t kV2ToneMapIndex = kToneMapIndex;

// Releases every extra block; the first failure (HT_ERR_UNLOCK or HT_ERR_FREE) is
// returned.
int32_t ReleaseBlocks(EngineV2* e) {
  // A failed release does not stop the loop, and its entry is cleared like the others, so a second
  // pass finds no handle and frees nothing twice.
  int32_t status = HT_OK;
  for (MemBlock& b : e->blocks) {
    if (b.handle != 0) {
      const int32_t s = HtFreeLocked(b.handle);
      if (s != HT_OK && status == HT_OK) status = s;
    }
    b = MemBlock{};
  }
  return status;
}

// Frees the memory that holds the engine itself, so `e` is dead after this call. An earlier
// failure passed in `status` wins over the result of this release.
int32_t ReleaseObject(EngineV2* e, int32_t status) {
  const int32_t self = HtFreeLocked(e->selfHandle);
  return status != HT_OK ? status : self;
}

// Relies on the ink description and supplied curves that V2Create has already stored. The raw
// triples stay in e->dots; curved ones go to their own array, and activeDots points at the set
// that V2FinishLoading will expand.
int32_t StepDots(EngineV2* e, std::span<const uint8_t> data) {
  const V2DotSettings settings{e->channelCount, e->bitsPerDot, e->halftoneMethod};
  int32_t status = V2ReadDotTable(data, settings, &e->dots);
  if (status != HT_OK) return status;
  e->activeDots = e->dots.rawDots;
  if (V2BuildSlotCurves(e->dots, e->inkDesc.curveMode, e->suppliedCurves, e->slotCurves)) {
    V2ApplySlotCurves(e->dots, e->slotCurves, e->curvedDots);
    e->activeDots = e->curvedDots;
  }
  return HT_OK;
}

int32_t StepScreen(EngineV2* e, std::span<const uint8_t> data) {
  const ByteReader r(data);
  uint8_t form, b23;
  // Only header form 2 with plain rows and value layout {2, 0} serves this engine.
  if (!r.U8At(9, &form) || !r.U8At(23, &b23) || form != 2 || b23 != 0) return HT_ERR_MODE;
  // A matrix without a positive width and height is a bad parameter of its allocation;
  // the reader's other refusals (magic, header, a size that is not a power of two or an
  // odd height) stay HT_ERR_MODE.
  uint8_t version, storage;
  int16_t width, height;
  // These fields are tested ahead of ReadScreenResource because only a version-3, storage-0 header
  // with the right magic gets HT_ERR_PARAM for its size; after that call the cases could no longer
  // be told apart.
  if (HasMagicAt(data, kLengthWordMagicOffset, kScreenMagic) && r.U8At(8, &version) &&
      version == 3 && r.U8At(25, &storage) && storage == 0 && r.I16At(12, &width) &&
      r.I16At(14, &height) && (width <= 0 || height <= 0))
    return HT_ERR_PARAM;
  int32_t status =
      ReadScreenResource(e->screen, e->channelCount, data, &e->blocks[V2_BLOCK_SCREEN]);
  if (status != HT_OK) return status;
  e->screenMatrix = static_cast<int16_t*>(e->blocks[V2_BLOCK_SCREEN].pointer);
  // Must precede the size calculations below, which turn maxWidth into byte counts and would wrap
  // to huge sizes if it were negative.
  if (e->maxWidth < 0) return HT_ERR_PARAM;

  const int64_t rowWords = V2ErrorRowWords(e->maxWidth);
  MemBlock& errors = e->blocks[V2_BLOCK_ERRORS];
  status = HtBlockAlloc(&errors, static_cast<size_t>(kV2ErrorRows * rowWords * 4), true);
  if (status != HT_OK) return status;
  e->errorBytes = errors.size;
  for (int32_t k = 0; k < kV2ErrorRows; ++k)
    e->errorRows[k] = static_cast<int32_t*>(errors.pointer) + k * rowWords;

  MemBlock& lines = e->blocks[V2_BLOCK_LINES];
  status = HtBlockAlloc(&lines, static_cast<size_t>(V2LineWords(e->maxWidth) * 4), true);
  if (status != HT_OK) return status;
  // One bit for each position 0..maxWidth, in whole words: a maxWidth of 4960 gives 155 + 1 = 156
  // words. The ten slot buffers of maxWidth + 1 words follow directly in the same block, so
  // V2LineWords has to cover both parts.
  const int64_t bitmapWords = e->maxWidth / 32 + 1;
  e->lineBitmap = static_cast<uint32_t*>(lines.pointer);
  for (int32_t k = 0; k < kV2Slots; ++k)
    e->lineBuffers[k] =
        reinterpret_cast<int32_t*>(e->lineBitmap + bitmapWords) + k * (e->maxWidth + 1);

  if (!BuildEdTable(e->aspectCode, e->bitsPerDot, e->edTable)) return HT_ERR_MODE;
  RngReset(e->rng);
  std::memset(e->hMargins, 0, sizeof(e->hMargins));
  constexpr int32_t kBounds[6] = {0, 0, 0, 2147483646, 2147483646, 2147483646};
  std::memcpy(e->vBounds, kBounds, sizeof(kBounds));
  return HT_OK;
}

// {s, m, l} -> {s + m + l, m + l, l}: thresholds of any dot, medium or large, large.
void Cumulate(ToneTriple& t) {
  // Medium must be summed first, since small then adds the new medium: {3, 2, 1} becomes {6, 3,
  // 1}.
  t.medium += t.large;
  t.small += t.medium;
}

}  // namespace

// Compares in 64 bits so that the multiples cannot overflow. For example 1200 x 600 gives 1, 2400
// x 600 gives 2 and 600 x 1200 gives 3; other ratios give -1, which V2Create refuses. The code
// later picks the default screen and the error-diffusion breakpoints.
int32_t V2AspectCode(int32_t hRes, int32_t vRes) {
  const int64_t h = hRes, v = vRes;
  if (h == v) return 0;
  if (h == 2 * v) return 1;
  if (h == 4 * v) return 2;
  if (2 * h == v) return 3;
  return -1;
}

// Runs once the resource chain has reached its end, because the routine choice needs the dot codes
// and edge mode, and the wide levels need activeDots. It derives both tables without touching the
// stored triples.
int32_t V2FinishLoading(EngineV2* e) {
  const int32_t layout = e->params[5];
  if (layout != 9 && layout != 16) return HT_ERR_PARAM;
  if (e->halftoneMethod != 1 && e->halftoneMethod != 3) return HT_ERR_PARAM;
  for (int32_t c = 0; c < kV2Slots; ++c) {
    const bool diffuses = c >= 4 && c <= 6 && e->halftoneMethod == 1;
    e->routineIndex[c] = diffuses ? 0 : 1;
  }
  // This case replaces the choice above for every channel, so routine 0 is no longer used at all.
  // Dot codes are kept by slot, hence the mapping: channel 0 looks at slot 1 and channel 3 at slot
  // 0.
  if (e->bitsPerDot == 1 && e->dots.edgeMode == 5 && e->halftoneMethod == 1) {
    for (int32_t c = 0; c < kV2Slots; ++c)
      e->routineIndex[c] = e->dots.dotCode[kChannelSlot[c]] == 2 ? 2 : 1;
  }

  // Expands 512 triples to one entry per input value: the value divided by 128 picks a
  // neighbouring pair and the remainder the place between them. The 511 pairs fill entries 0 to
  // 65407.
  for (int32_t s = 0; s < kV2Slots; ++s) {
    const ToneTriple* d = e->activeDots[s];
    ToneTriple* wide = e->wideLevels[s];
    for (int32_t k = 0; k < kV2DotEntries - 1; ++k) {
      const ToneTriple& a = d[k];
      const ToneTriple& b = d[k + 1];
      for (int32_t t = 0; t < 128; ++t) {
        // Counts back from b, so t = 0 gives exactly a, and t = 64 between 100 and 200 gives 200 -
        // 50 = 150. The division truncates toward zero, which moves fractions toward b: between 0
        // and 1, t = 1 already yields 1.
        wide[128 * k + t] = {b.small + (b.small - a.small) * (t - 128) / 128,
                             b.medium + (b.medium - a.medium) * (t - 128) / 128,
                             b.large + (b.large - a.large) * (t - 128) / 128};
      }
    }
    // Input values past the last interpolated block print as the last one does.
    for (int32_t i = 128 * (kV2DotEntries - 1); i < kV2WideEntries; ++i)
      wide[i] = wide[128 * (kV2DotEntries - 1) - 1];
    // Done only after interpolation and the tail copy, so that each entry is summed exactly once.
    // Slots printing a single size at one bit keep their plain values.
    if (e->bitsPerDot == 2 || (e->bitsPerDot == 1 && e->dots.dotCode[s] == 2))
      for (int32_t i = 0; i < kV2WideEntries; ++i) Cumulate(wide[i]);
  }
  return HT_OK;
}

// On success the caller owns *impl and must load resource *next first; on failure *impl is null
// and everything allocated here has been released.
int32_t V2Create(const void* engineParams, const void* const handOver[2], int32_t* next,
                 void** impl) {
  *impl = nullptr;
  if (engineParams == nullptr || handOver == nullptr || handOver[0] == nullptr) return HT_ERR_PARAM;
  if (handOver[1] != nullptr) return HT_ERR_MODE;
  const auto* p = static_cast<const EngineParams*>(engineParams);
  const auto* x = static_cast<const ExtendedTables*>(handOver[0]);
  if (p->inputKind == 0 || (p->inkSetRow != 9 && p->inkSetRow != 16) ||
      (p->outBits != 1 && p->outBits != 2))
    return HT_ERR_PARAM;

  int32_t status = HT_OK;
  auto* e = HtNewOwned<EngineV2>(&status);
  if (e == nullptr) return status;

  // Other code reads this copy by position: V2FinishLoading and V2GetE3Slut take the layout, 9 or
  // 16, from index 5.
  const int32_t copy[10] = {p->hRes,      p->vRes,        p->halftoneKind, p->outBits,
                            p->inputKind, p->inkSetRow,   p->maxWidth,     p->word13,
                            p->magnify,   p->halftoneKind};
  std::memcpy(e->params, copy, sizeof(copy));
  e->channelCount = p->inkSetRow == 9 ? 8 : 10;
  e->inkCode = x->inkCode;
  e->mnchCount = x->inkHeader.channelCount;
  std::memcpy(&e->inkDesc, &x->inkDesc, sizeof(InkDescription));
  e->bitsPerDot = p->outBits;
  e->maxWidth = p->maxWidth;
  e->word13 = p->word13;
  e->stepCode = p->magnify;
  e->halftoneMethod = p->halftoneKind;
  e->inputKind = p->inputKind;
  e->prevLineY = -1;
  e->ops = &ChooseV2KernelOps();

  e->aspectCode = V2AspectCode(p->hRes, p->vRes);
  if (e->aspectCode < 0) return ReleaseObject(e, HT_ERR_MODE);
  for (int32_t k = 0; k < e->channelCount; ++k) e->slotCodes[k] = kSlotCodes[k];

  // From here on the engine holds a block, so later failures must call ReleaseBlocks before
  // ReleaseObject, which frees only the object.
  status = HtBlockAlloc(&e->blocks[V2_BLOCK_INK], kV2InkBlockBytes, true);
  if (status != HT_OK) {
    e->blocks[V2_BLOCK_INK] = MemBlock{};
    return ReleaseObject(e, status);
  }
  e->inkCopy = static_cast<uint16_t*>(e->blocks[V2_BLOCK_INK].pointer);
  // The work area starts right behind the table copy in the same block; the byte count is halved
  // because the pointer steps in 16-bit words.
  e->inkWork = e->inkCopy + kV2InkTableBytes / 2;
  std::memcpy(e->inkCopy, x->inkTable, kV2InkTableBytes);
  // Brings the curves to the 4080 scale of the dot triples: 255 * 16 = 4080.
  for (int32_t s = 0; s < kV2Slots; ++s)
    for (int32_t i = 0; i < kV2CurveLevels; ++i)
      e->suppliedCurves[s][i] = int32_t{x->curves[s][i]} * 16;

  // Filling the whole list with end entries first means the chain is terminated wherever the
  // optional entries below stop.
  for (V2ListEntry& l : e->list) l = {V2_KIND_END, kChainEnd};
  int32_t screen = x->ditherIndex;
  if (screen == kNoTable) screen = V2DefaultScreenIndex(e->aspectCode);
  // A negative SMB-ID names its resource like any index (index + 100, 16 bits), except
  // -1: as the first index it ends the chain at once, and the kernels would then run
  // without a dot table or a threshold matrix.
  if (screen == kNoTable || x->smbIndex == kChainEnd) {
    ReleaseBlocks(e);
    return ReleaseObject(e, HT_ERR_MODE);
  }
  // The order matters: the offsets go into the same e->screen as the screen resource, and the ink
  // response step tests toneFlag in the description that the tone map step is given.
  int32_t n = 0;
  e->list[n++] = {V2_KIND_DOTS, x->smbIndex};
  e->list[n++] = {V2_KIND_SCREEN, screen};
  if (x->vinfoIndex != kNoTable) e->list[n++] = {V2_KIND_OFFSETS, x->vinfoIndex};
  if (e->inkDesc.curveMode != 2 && e->inkDesc.inkIdIndex > 0) {
    e->list[n++] = {V2_KIND_TONE_MAP, kV2ToneMapIndex};
    e->list[n++] = {V2_KIND_INK_RESPONSE, e->inkDesc.inkIdIndex};
  }
  e->chainStep = 0;
  *impl = e;
  *next = e->list[0].resourceIndex;
  return HT_OK;
}

// Takes the data of the resource last named in *next and names the following one, until kChainEnd.
// A step that fails leaves chainStep where it was, and *next is not written.
int32_t V2Load(void* impl, std::span<const uint8_t> data, int32_t* next) {
  auto* e = static_cast<EngineV2*>(impl);
  if (e == nullptr) return HT_ERR_PARAM;
  // Stops one short of the list length because the step after this one is read from the list
  // below.
  if (e->chainStep < 0 || e->chainStep >= kV2ListLength - 1) return HT_ERR_MODE;
  int32_t status;
  switch (e->list[e->chainStep].kind) {
    case V2_KIND_DOTS:
      status = StepDots(e, data);
      break;
    case V2_KIND_SCREEN:
      status = StepScreen(e, data);
      break;
    case V2_KIND_OFFSETS:
      status = ReadMatrixOffsets(e->screen, e->channelCount, data);
      break;
    case V2_KIND_TONE_MAP:
      status = readToneMap(data, &e->inkDesc);
      break;
    case V2_KIND_INK_RESPONSE:
      status = readInkResponse(e, data, &e->inkResponse);
      // Reshaping runs once, when the tone bytes ask for it; the kernels then use
      // inkedDots.
      if (status == HT_OK && e->inkDesc.toneFlag != 0) status = reshapeDots(e);
      break;
    default:
      // Also reached when data arrives after the chain has ended, since chainStep then rests on an
      // end entry.
      status = HT_ERR_MODE;
      break;
  }
  if (status != HT_OK) return status;
  ++e->chainStep;
  *next = e->list[e->chainStep].resourceIndex;
  if (*next == kChainEnd) return V2FinishLoading(e);
  return HT_OK;
}

int32_t V2PageEnd(void* impl) {
  auto* e = static_cast<EngineV2*>(impl);
  if (e == nullptr) return HT_ERR_PARAM;
  const MemBlock& errors = e->blocks[V2_BLOCK_ERRORS];
  // Clears the carried errors and, with the generator reset below, starts the next page from the
  // state that StepScreen set up, so nothing carries over between pages.
  if (errors.pointer != nullptr) std::memset(errors.pointer, 0, errors.size);
  RngReset(e->rng);
  return HT_OK;
}

int32_t V2PostInit(void* impl, int32_t postValue1, int32_t postValue2) {
  auto* e = static_cast<EngineV2*>(impl);
  if (e == nullptr) return HT_ERR_PARAM;
  int32_t status = HT_OK;
  // The set belongs to the engine and is given back in V2Destroy.
  e->inkCurves =
      CurveSetCreate(&status, e->slotCodes, e->channelCount, nullptr, 0, postValue1, postValue2);
  // No set, for whatever reason the curve layer gives, is HT_ERR_PARAM.
  return e->inkCurves != nullptr ? HT_OK : HT_ERR_PARAM;
}

uint32_t V2WorkSize(void* impl) {
  const auto* e = static_cast<const EngineV2*>(impl);
  if (e == nullptr) return 0;
  uint32_t size = 0;
  // Counts the extra blocks only, not the object or its curve set, so the result grows once
  // V2GetE3Slut has made its three blocks.
  for (const MemBlock& b : e->blocks)
    if (b.handle != 0) size += b.size;
  return size;
}

int32_t V2Destroy(void* impl) {
  auto* e = static_cast<EngineV2*>(impl);
  if (e == nullptr) return HT_OK;
  int32_t status = HT_OK;
  if (e->inkCurves != nullptr) {
    status = CurveSetDestroy(e->inkCurves) != HT_OK ? HT_ERR_FREE : HT_OK;
    e->inkCurves = nullptr;
  }
  // Blocks go before the object because their handles are stored in it. Each release runs even
  // after a failure, and the first failure is the one returned.
  const int32_t blocks = ReleaseBlocks(e);
  if (status == HT_OK) status = blocks;
  return ReleaseObject(e, status);
}

}  // namespace dotgen
