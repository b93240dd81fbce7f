// Classic table set: the table set that feeds Engine V1.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"
#include "idtable/id_table.h"
#include "platform/memory.h"
#include "store/keyed_directory.h"
#include "tableset_classic/classic_tables.h"
#include "tableset_classic/profile_area.h"

namespace dotgen {

// Byte layout of one input pixel for the LUT evaluators.
struct ChannelMap {
  int16_t pixelBytes;
  int16_t inputAt[3];  // byte positions of LUT inputs 0, 1, 2 within a pixel
};

struct FollowUp;

struct ClassicTableSet {
  HtHandle selfHandle;
  TableSetParams params;  // directory valid only while the chain runs
  EngineParams engine;
  int32_t stage;
  ClassicTables* block;
  HtHandle blockHandle;
  FollowUp* followUp;
  int16_t docTypeKey;
  int16_t cmmMark;
  int16_t blackPlane;  // plane whose ink code is 0; -1 when none
  ChannelMap channelMap;
  int16_t dncn[4];
  int16_t hucn[3];
  int16_t chcn;
  int16_t gammaValue;
  HtHandle greyTableHandle;
  uint8_t* greyTable;
  uint8_t greyMap[256];
  int32_t indexBase;  // thousands of the selected cmmId
  IdSelection selection;
  ProfileArea profile;
  int32_t modeFlag;   // 1 for a context made by VuveGetE3Slut
};

// Load stages of the chain.
inline constexpr int32_t kStageIdTable = 1;
inline constexpr int32_t kStageSourceProfile = 5;
inline constexpr int32_t kStageColourBlock = 6;
inline constexpr int32_t kStageDotTable = 7;
inline constexpr int32_t kStageFollowUp = 8;

// Creates the object; writes the first table index it wants (the ID table, 0).
int32_t ClassicCreate(const TableSetParams& params, const EngineParams& engine, int32_t* next,
                      void** impl, int32_t modeFlag);
// Consumes one unpacked table and writes the next index, or -1 when complete.
int32_t ClassicLoad(void* impl, std::span<const uint8_t> data, int32_t* next);
const void* ClassicHandOver(void* impl);
uint32_t ClassicWorkSize(void* impl);
int32_t ClassicDestroy(void* impl);

}  // namespace dotgen
