// Follow-up of the classic table set: the last tables of its chain, on the tone path
// (tone map 991 and ink response) or the ink path (measured ink weights).
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"
#include "platform/memory.h"
#include "store/module_layout.h"
#include "tableset_classic/ink_curves.h"
#include "tableset_classic/ink_path.h"

namespace dotgen {

struct ClassicTableSet;
struct ClassicTables;

inline constexpr intptr_t kKeyToneBytes = 514;

inline constexpr int32_t kPathNone = 0;
inline constexpr int32_t kPathInk = 1;
inline constexpr int32_t kPathTone = 2;

inline constexpr int32_t kToneStageMap = 1;
inline constexpr int32_t kToneStageResponse = 4;
inline constexpr int32_t kToneStageDone = 5;

// State of the tone path.
struct ToneState {
  int32_t toneStage;
  int32_t mapVersion;
  int32_t inkIndex;  // the resource after the tone map: the selection's inkId
  int32_t dotTableIndex;
  char microName[16];
  char inkSetName[16];
  int32_t layout;      // ink-set row
  int32_t bitsPerDot;
  ClassicTables* tables;
  int32_t* curvesAdjusted;  // ClassicTables word 172
  int32_t entryLen, microLen, sizeLen;
  int32_t inkCount;
  int32_t inkCodes[19];
  int32_t groupSize;
  int32_t entryValues[19][2];
  int32_t microIndex, selectedGroup;
  int32_t reserved80;
  int32_t toneCount;
  int32_t tone[254];
  int32_t groupCode[19];
  int32_t sizesPerInk[19];
  int32_t itemTotal;
  int32_t respInkCount, respSizeCount, respForm;
  int32_t respInkCode[19];
  int32_t respData[29184];
  CurveList curves;
  int32_t items[19][6][2];
  int32_t modeFlag;
};

struct FollowUp {
  HtHandle handle;
  int32_t path;
  InkPathState* inkPath;
  ToneState tone;
};

// Creates the follow-up after the dot table and chooses its path; writes the next
// index (-1 when nothing follows).
int32_t FollowUpCreate(ClassicTableSet& set, int32_t* next, FollowUp** out);
// Feeds one table. On failure the follow-up is released and the next index is -1.
int32_t FollowUpLoad(FollowUp* followUp, std::span<const uint8_t> data, int32_t* next);
// Releases the follow-up (and the ink path's state).
int32_t FollowUpEnd(FollowUp* followUp);

}  // namespace dotgen
