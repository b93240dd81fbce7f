// Extended table set: creation with the host's ToneAdjust, the two load states
// (index text, then CMM block), the hand-over block and teardown.
#include "tableset_extended/extended_table_set.h"

#include <cstdint>

#include "platform/memory.h"
#include "tableset_extended/extended_readers.h"
#include "tableset_extended/extended_tables.h"

namespace dotgen {
namespace {

constexpr int32_t kExtendedDocType = 7;
constexpr int32_t kLayout8 = 9;    // EngineParams word 3 for 8 channels
constexpr int32_t kLayout10 = 16;  // for 10 channels
constexpr uint32_t kWorkSize = 90288;
// The point (toneX, toneY) must lie in a disc of radius 75, edge included: 45, 60 gives 2025 +
// 3600 = 5625 and passes, 45, 61 gives 5746 and fails.
constexpr int64_t kToneRadiusSquared = 75 * 75;
constexpr int32_t kBendLimit = 25;
constexpr int32_t kDarkLimitMin = -50;
constexpr int32_t kScaledMax = 65280;  // the ink scale caps here, not at 65535
constexpr int32_t kScaleShift = 10;    // inkScale is in 1/1024

bool Within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool ToneAdjustValid(const ToneAdjust& a) {
  // gamma becomes the numerator of the exponent in adjustTables; 0 or less would send every curve
  // entry above kTiny to 1.
  if (a.gamma < 1) return false;
  // 64 bits: a word of 65536 squares to 2^32, which wraps to 0 in 32 bits.
  const int64_t x = a.toneX, y = a.toneY;
  if (x * x + y * y > kToneRadiusSquared) return false;
  if (a.whiteCut != 0 && a.whiteCut != 1) return false;
  if (!Within(a.darkLimit, kDarkLimitMin, 0)) return false;
  for (int32_t bend : {a.highlightBend, a.shadowBend, a.midBend, a.contrastBend}) {
    if (!Within(bend, -kBendLimit, kBendLimit)) return false;
  }
  return true;
}

void FillEngineCopy(const EngineParams& e, EngineCopy* c) {
  c->hRes = e.hRes;
  c->vRes = e.vRes;
  c->halftoneMethod = e.halftoneKind;
  c->bitsPerDot = e.outBits;
  c->inputKind = e.inputKind;
  c->layout = e.inkSetRow;
  c->maxWidth = e.maxWidth;
  c->word13 = e.word13;
  c->stepCode = e.magnify;
}

// Presets of the ink description that the engine completes later.
void PresetInkDescription(ExtendedTableSet* set) {
  InkDescription& d = set->tables.inkDesc;
  // Read from the set, so this must run after readIndex has stored the row's indices.
  d.inkIdIndex = set->inkIdIndex;
  for (auto& entry : d.inkEntries) {
    for (int32_t& word : entry) word = -1;
  }
  for (auto& avg : d.toneAvg) {
    for (int32_t& word : avg) word = -1;
  }
  for (int32_t& code : d.slotCode) code = kExtNoInk;
  d.toneFlag = -1;
}

// Inks 14 and 15 carry nothing in a ten-channel table, whatever the block held.
void ClearInks14And15(ExtendedTables* t) {
  const int32_t n = t->inkHeader.channelCount;
  if (n < kExtChannels) return;
  for (int32_t code : {14, 15}) {
    const int32_t c = InkChannelOf(*t, code);
    // A ten-channel table that lacks the code has no column to clear.
    if (c < 0) continue;
    for (int32_t r = 0; r < t->inkHeader.rowCount; ++r) t->inkTable[r * n + c] = 0;
  }
}

void ApplyInkScale(ExtendedTables* t, int32_t scale) {
  // At 1024 the table is left whole, so amounts above 65280 survive here, while any other scale
  // caps them.
  if (scale == kExtDefaultInkScale) return;
  const int32_t used = t->inkHeader.rowCount * t->inkHeader.channelCount;
  // Amounts are packed rows x channels, so the used part is one run. Adding 512 rounds to nearest:
  // 1001 at scale 512 is 500.5 and becomes 501.
  for (int32_t i = 0; i < used; ++i) {
    // 0 .. 65535 * 8192 + 512: fits 32 bits, kept in 64 for clarity of range
    const int64_t v = (int64_t{t->inkTable[i]} * scale + 512) >> kScaleShift;
    // 40000 at scale 2048 would be 80000 and is stored as 65280; without the cap the cast to 16
    // bits would wrap.
    t->inkTable[i] = static_cast<uint16_t>(v > kScaledMax ? kScaledMax : v);
  }
}

int32_t LoadIndex(ExtendedTableSet* set, std::span<const uint8_t> data, int32_t* next) {
  const int32_t status = readIndex(data, set);
  if (status != HT_OK) return status;
  PresetInkDescription(set);
  *next = set->cmmIndex;
  // Moves on only after the text was accepted, so a rejected text can be followed by another index
  // load.
  set->state = STATE_CMM;
  return HT_OK;
}

int32_t LoadCmm(ExtendedTableSet* set, std::span<const uint8_t> data, int32_t* next) {
  ExtendedTables& t = set->tables;
  int32_t status = readCmm(data, &t);
  if (status != HT_OK) return status;
  const int32_t layout = set->engineCopy.layout;
  const int32_t n = t.inkHeader.channelCount;
  // The engine's layout and the block must agree on the channel count: layout 9 with a ten-channel
  // block fails even though each is valid alone.
  if (!(layout == kLayout8 && n == 8) && !(layout == kLayout10 && n == kExtChannels)) {
    return HT_ERR_MODE;
  }
  // Cleared before adjustTables, whose ink limit sums every channel of a row; leftovers in 14 and
  // 15 would otherwise force the other inks down.
  ClearInks14And15(&t);
  // applyDirectory writes to a local, so the caller's *next keeps its value if this or a later
  // step fails.
  int32_t nextIndex = *next;
  status = applyDirectory(set, &nextIndex);
  if (status != HT_OK) return status;
  status = adjustTables(set);
  if (status != HT_OK) return status;
  // Set only after the last step that can fail; an error above leaves the set waiting for a CMM
  // block.
  set->state = STATE_DONE;
  // The directory is the context's, alive only while the chain runs.
  set->directory = nullptr;
  *next = nextIndex;
  // Scaling comes after the ink limit, so the limit is measured on unscaled amounts and a scale
  // above 1024 can lift a row's sum past it.
  if (nextIndex == -1) ApplyInkScale(&t, set->inkScale);
  return HT_OK;
}

}  // namespace

int32_t ExtendedCreate(const TableSetParams& params, const EngineParams& engine, int32_t* next,
                       void** impl) {
  if (impl == nullptr || next == nullptr) return HT_ERR_PARAM;
  *impl = nullptr;
  if (params.docType != kExtendedDocType) return HT_ERR_MODE;
  if (params.toneAdjust == nullptr) return HT_ERR_PARAM;
  if (engine.inputKind == 0 || (engine.inkSetRow != kLayout8 && engine.inkSetRow != kLayout10) ||
      (engine.outBits != 1 && engine.outBits != 2)) {
    return HT_ERR_PARAM;
  }

  int32_t status = HT_OK;
  auto* set = HtNewOwned<ExtendedTableSet>(&status);
  if (set == nullptr) return status;
  // Taken now because the rejection path below frees the block by this handle.
  const HtHandle handle = set->selfHandle;
  set->state = STATE_INDEX;
  set->wantDocType = params.docType;
  set->wantMedia = params.mediaNumber;
  set->wantSubType = params.subType;
  set->adjust = *params.toneAdjust;
  set->directory = params.directory;
  for (auto& curve : set->tables.curves) {
    for (int32_t i = 0; i < kExtLevels; ++i) curve[i] = static_cast<uint16_t>(i * 16);
  }
  FillEngineCopy(engine, &set->engineCopy);

  // Checked on the copy, before the caller sees the object.
  if (!ToneAdjustValid(set->adjust)) {
    // *impl is still null here, so the caller never holds a pointer to the freed set.
    HtFreeLocked(handle);
    return HT_ERR_PARAM;
  }
  *impl = set;
  *next = 0;
  return HT_OK;
}

int32_t ExtendedLoad(void* impl, std::span<const uint8_t> data, int32_t* next) {
  auto* set = static_cast<ExtendedTableSet*>(impl);
  if (set == nullptr || next == nullptr) return HT_ERR_PARAM;
  switch (set->state) {
    case STATE_INDEX:
      return LoadIndex(set, data, next);
    case STATE_CMM:
      return LoadCmm(set, data, next);
    default:
      return HT_ERR_MODE;
  }
}

const void* ExtendedHandOver(void* impl) {
  auto* set = static_cast<ExtendedTableSet*>(impl);
  return set == nullptr ? nullptr : &set->tables;
}

uint32_t ExtendedWorkSize(void*) { return kWorkSize; }

int32_t ExtendedDestroy(void* impl) {
  auto* set = static_cast<ExtendedTableSet*>(impl);
  // Null counts as already destroyed, which lets a caller pass on the null that a failed
  // ExtendedCreate leaves.
  if (set == nullptr) return HT_OK;
  // The handle lives inside the block being freed, so the set must not be touched after this call.
  return HtFreeLocked(set->selfHandle);
}

}  // namespace dotgen
