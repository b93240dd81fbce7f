// Follow-up creation, path choice, and the tone path: its setup and its two tables,
// the tone map and the ink response.
#include "tableset_classic/follow_up.h"

#include <cstring>

#include "platform/byte_reader.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/tone_path.h"

namespace dotgen {
namespace {

// Fills the tone path's state; false when it cannot start.
bool ToneSetup(ClassicTableSet& set, ToneState& tone, int32_t* next) {
  tone.toneStage = kToneStageMap;
  *next = kToneMapIndex;
  tone.tables = set.block;
  tone.curvesAdjusted = &set.block->curvesAdjusted;
  tone.inkIndex = set.selection.inkId;
  tone.dotTableIndex = set.block->dotTableIndex;
  if (set.selection.micro[0] == '\0') return false;
  std::memcpy(tone.microName, set.selection.micro, sizeof tone.microName);
  std::memcpy(tone.inkSetName, set.selection.inkSet, sizeof tone.inkSetName);
  if (set.modeFlag == 0) {
    // Tone bytes: byte 1 is the count plus one, the bytes start at 3.
    const auto* bytes =
        static_cast<const uint8_t*>(DirectoryFind(set.params.directory, kKeyToneBytes));
    ByteReader in(bytes, 3 + 254);
    uint8_t countPlusOne = 0;
    if (!in.U8At(1, &countPlusOne) || countPlusOne < 2) return false;
    tone.toneCount = countPlusOne - 1;
    for (int32_t i = 0; i < tone.toneCount; ++i) {
      uint8_t b = 0;
      if (!in.U8At(3 + static_cast<size_t>(i), &b)) return false;
      tone.tone[i] = b;
    }
  }
  tone.modeFlag = set.modeFlag;
  tone.layout = set.engine.inkSetRow;
  tone.bitsPerDot = set.engine.outBits;
  return true;
}

constexpr int32_t kEdgeModeAllSizes = 5;

// Ends the chain at the tone map: nothing stamped, the curves stay as the table gave.
int32_t ToneChainEnds(ToneState& tone, int32_t* next) {
  *tone.curvesAdjusted = 0;
  *next = -1;
  return HT_OK;
}

// One table of the tone path. Any failure is HT_ERR_MODE.
int32_t ToneLoad(ToneState& tone, std::span<const uint8_t> data, int32_t* next) {
  if (tone.toneStage == kToneStageMap) {
    const int32_t result = ToneMapReadClassic(tone, data);
    if (result == kToneMapNothing) return ToneChainEnds(tone, next);
    if (result != HT_OK) return HT_ERR_MODE;
    if (tone.mapVersion == 1) {
      if (tone.groupSize == 0) return ToneChainEnds(tone, next);  // no ink entry fits
      if (ToneItemsV1(tone) != HT_OK) return HT_ERR_MODE;
    }
    StampToneItems(tone);
    *next = tone.inkIndex;
    tone.toneStage = kToneStageResponse;
    return HT_OK;
  }
  if (tone.toneStage == kToneStageResponse) {
    if (InkResponseReadClassic(tone, data) != HT_OK) return HT_ERR_MODE;
    if (tone.tables->dots.edgeMode == kEdgeModeAllSizes && tone.respSizeCount == 1 &&
        (tone.mapVersion == 1 || tone.sizeLen == 1) && EdgeFiveCopy(tone) != HT_OK) {
      return HT_ERR_MODE;
    }
    StampResponse(tone);
    if (tone.modeFlag == 0) {
      if (ToneCurvesBuild(tone) != HT_OK || BlackCurveCopy(tone) != HT_OK) return HT_ERR_MODE;
      CurveListApply(tone.curves, tone.tables->dots);
    }
    tone.toneStage = kToneStageDone;
    *next = -1;
    return HT_OK;
  }
  return HT_ERR_MODE;
}

}  // namespace

int32_t FollowUpCreate(ClassicTableSet& set, int32_t* next, FollowUp** out) {
  *out = nullptr;
  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* followUp = HtNewZeroed<FollowUp>(&handle, &status);
  if (followUp == nullptr) return status;
  followUp->handle = handle;
  followUp->path = kPathNone;
  followUp->tone.tables = set.block;
  *out = followUp;
  // inkId names the ink response (tone path) or, offset by indexBase, the grade data
  // (ink path); -1 names neither, whatever indexBase is.
  if (set.selection.inkId == kNoTable) {
    *next = -1;
    return HT_OK;
  }
  const bool toneBytes = DirectoryFind(set.params.directory, kKeyToneBytes) != nullptr;
  if (!toneBytes && set.modeFlag == 0) {
    followUp->path = kPathInk;
    if (InkPathCreate(set, next, &followUp->inkPath) != HT_OK) {
      *out = nullptr;
      HtFreeLocked(handle);
      *next = -1;
      return HT_ERR_PARAM;
    }
    return HT_OK;
  }
  followUp->path = kPathTone;
  if (!ToneSetup(set, followUp->tone, next)) {
    *out = nullptr;
    HtFreeLocked(handle);
    *next = -1;
    return HT_ERR_PARAM;
  }
  if (set.modeFlag == 0) {
    bool anyTone = false;
    for (int32_t i = 0; i < followUp->tone.toneCount; ++i) anyTone |= followUp->tone.tone[i] != 0;
    if (!anyTone) *next = -1;
  }
  return HT_OK;
}

int32_t FollowUpLoad(FollowUp* followUp, std::span<const uint8_t> data, int32_t* next) {
  if (followUp == nullptr) {
    *next = -1;
    return HT_ERR_PARAM;
  }
  int32_t status = HT_OK;
  if (data.data() == nullptr) {
    status = HT_ERR_PARAM;
  } else if (followUp->path == kPathNone) {
    *next = -1;
    return HT_OK;
  } else if (followUp->path == kPathInk) {
    status = InkPathLoad(followUp->inkPath, data, next);
    if (status == HT_OK) return HT_OK;
  } else if (followUp->path == kPathTone) {
    status = ToneLoad(followUp->tone, data, next);
    if (status == HT_OK) return HT_OK;
    status = HT_ERR_MODE;
  } else {
    status = HT_ERR_PARAM;
  }
  *next = -1;
  FollowUpEnd(followUp);
  return status;
}

int32_t FollowUpEnd(FollowUp* followUp) {
  if (followUp == nullptr) return HT_OK;
  const int32_t path = followUp->path;
  int32_t status = HT_OK;
  if (path == kPathInk) status = InkPathEnd(followUp->inkPath);
  int32_t released = HtFreeLocked(followUp->handle);
  if (released != HT_OK) status = released;
  if (path != kPathNone && path != kPathInk && path != kPathTone) return HT_ERR_PARAM;
  return status;
}

}  // namespace dotgen
