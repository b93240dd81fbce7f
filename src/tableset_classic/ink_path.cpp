// Ink path: the measurement list, the start of the path, its step machine over the
// tables 980, 990, the second ID table, the dot table and the grade data, and its end.
#include "tableset_classic/ink_path.h"

#include <cstring>

#include "idtable/id_table.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"
#include "tableset_classic/classic_table_set.h"

namespace dotgen {
namespace {

constexpr uint8_t kRecordEnd = 254;
constexpr uint8_t kListEnd = 255;
constexpr uint8_t kMaxMeasuredValue = 127;
// The longest list that can still be valid: four records of "CW:", id, 20 values and
// the record end, then the list end.
constexpr size_t kMaxListBytes = kMaxMeasureRecords * (4 + kMaxMeasureValues + 1) + 1;
constexpr size_t kWeightBytes = sizeof(InkPathState::weights);
constexpr int32_t kGradeRowBytes = 256;
constexpr int32_t kMinIdVersion = 500;  // older ID tables name a second ID table

// Ends the path without an error: nothing more is read.
int32_t QuietEnd(InkPathState* state, int32_t* next) {
  state->step = kInkStepDone;
  *next = -1;
  return HT_OK;
}

int32_t LoadText(InkPathState* state, std::span<const uint8_t> data, int32_t* next) {
  const int32_t read = InkTextRead(state, data);
  if (read == kInkTextNoGroup) return QuietEnd(state, next);
  if (read != HT_OK) return read;
  if (state->colorCnvSeen != 0) {
    if (!ColorCnvApply(state)) return HT_ERR_MODE;
  } else if (state->inkNum != state->cwCount) {
    return QuietEnd(state, next);
  }
  const ClassicTableSet& set = *state->owner;
  const bool currentIdTable = state->tables->idTableVersion >= kMinIdVersion;
  state->step = kInkStepSecondId;
  if (state->inkMode != kInkModeSingle) {
    if (!currentIdTable) return HT_ERR_MODE;
    *next = state->tables->dotTableIndex;
    state->step = kInkStepLevels;
  } else if (currentIdTable) {
    *next = set.selection.inkId + set.indexBase;
    state->step = kInkStepGrades;
  } else {
    *next = set.indexBase + kSecondIdTableOffset;
  }
  return HT_OK;
}

// A second ID table, selected with the first one's key but document type 0; its row's
// cmmId column names the grade data.
int32_t LoadSecondIdTable(InkPathState* state, std::span<const uint8_t> data, int32_t* next) {
  const ClassicTableSet& set = *state->owner;
  state->step = kInkStepGrades;
  const IdMatchKey key = IdMatchKeyOf(set.engine, set.params, 0);
  IdSelection selection{};
  int32_t status = HT_OK;
  const int32_t index = IdTableSelect(key, data, &selection, &status);
  if (status != HT_OK) return status;
  if (index == 0) return HT_ERR_MODE;
  *next = index;
  return HT_OK;
}

int32_t LoadGrades(InkPathState* state, std::span<const uint8_t> data, int32_t* next) {
  bool apply = false;
  int32_t status = RankTableBuild(state, data, &apply);
  if (status == HT_OK && apply) status = RankTableApply(*state, *state->tables);
  if (status != HT_OK) return status;
  return QuietEnd(state, next);
}

}  // namespace

bool InkMeasurementsRead(const uint8_t* list, InkPathState* state) {
  state->cwId = 0;
  state->cwCount = 0;
  state->cwRecords = 0;
  std::memset(state->cwValues, 0, sizeof state->cwValues);
  if (list == nullptr) return false;
  ByteReader in(list, kMaxListBytes);
  for (;;) {
    uint8_t b = 0;
    if (!in.U8(&b)) return false;
    if (b == kListEnd) return state->cwRecords > 0;
    if (state->cwRecords == kMaxMeasureRecords) return false;  // a fifth record
    uint8_t w = 0, colon = 0, id = 0;
    if (b != 'C' || !in.U8(&w) || w != 'W' || !in.U8(&colon) || colon != ':' || !in.U8(&id)) {
      return false;
    }
    int32_t count = 0;
    for (;;) {
      uint8_t v = 0;
      if (!in.U8(&v)) return false;
      if (v == kRecordEnd) break;
      if (v > kMaxMeasuredValue || count == kMaxMeasureValues) return false;
      state->cwValues[state->cwRecords][count++] = v;
    }
    if (state->cwRecords == 0) {
      state->cwId = id;
      state->cwCount = count;
    } else if (id != state->cwId || count != state->cwCount) {
      return false;
    }
    ++state->cwRecords;
  }
}

int32_t InkOrderRead(InkPathState* state, std::span<const uint8_t> table) {
  ByteReader in(table);
  for (;;) {
    uint8_t id = 0;
    if (!in.U8(&id)) return HT_ERR_MODE;
    if (id == kListEnd) break;  // no entry for these measurements: the identity stays
    const bool ours = id == state->cwId;
    int32_t count = 0;
    for (;;) {
      uint8_t b = 0;
      if (!in.U8(&b)) return HT_ERR_MODE;
      if (b == kRecordEnd) break;
      if (!ours) continue;
      if (count == kMaxMeasureValues) return HT_ERR_MODE;
      state->inkOrder[count++] = b;
    }
    if (ours) break;
  }
  for (int32_t i = 0; i < state->cwCount; ++i) {
    if (state->inkOrder[i] >= state->cwCount) return HT_ERR_MODE;
  }
  return HT_OK;
}

int32_t InkPathCreate(ClassicTableSet& set, int32_t* next, InkPathState** stateOut) {
  *next = -1;
  *stateOut = nullptr;
  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* state = HtNewZeroed<InkPathState>(&handle, &status);
  if (state == nullptr) return status;
  state->handle = handle;
  state->owner = &set;
  state->tables = set.block;
  state->inkMode = kInkModeSingle;
  std::memset(state->weights, '2', sizeof state->weights);
  for (int32_t i = 0; i < kMaxMeasureValues; ++i) state->inkOrder[i] = static_cast<uint8_t>(i);

  const auto* list =
      static_cast<const uint8_t*>(DirectoryFind(set.params.directory, HT_KEY_INK_MEASUREMENTS));
  if (!InkMeasurementsRead(list, state)) {
    *stateOut = state;  // the path ends with the dot table
    return HT_OK;
  }
  if (const void* weights = DirectoryFind(set.params.directory, HT_KEY_INK_WEIGHTS)) {
    ByteReader in(weights, 1 + kWeightBytes);
    uint8_t n = 0;
    std::span<const uint8_t> bytes;
    if (!in.U8(&n) || n > kWeightBytes || !in.Bytes(n, &bytes)) {
      HtFreeLocked(handle);  // the path ends before it starts
      return HT_OK;
    }
    std::memcpy(state->weights, bytes.data(), bytes.size());
  }
  ClassicTables& tables = *set.block;
  const size_t rankBytes = static_cast<size_t>(state->cwCount) * kGradeRowBytes;
  uint8_t* rank =
      static_cast<uint8_t*>(HtAllocLocked(&tables.rankTableHandle, &status, rankBytes, false));
  if (rank == nullptr) {
    HtFreeLocked(handle);
    return status;
  }
  // Every row starts as the identity: a plane that no ink's grade reaches keeps its values.
  for (size_t i = 0; i < rankBytes; ++i) rank[i] = static_cast<uint8_t>(i % kGradeRowBytes);
  tables.rankTable = rank;
  state->rankTable = rank;
  state->step = kInkStepOrder;
  *next = kKeywordTableIndex;
  *stateOut = state;
  return HT_OK;
}

int32_t InkPathLoad(InkPathState* state, std::span<const uint8_t> data, int32_t* next) {
  *next = -1;
  if (state == nullptr) return HT_OK;
  switch (state->step) {
    case kInkStepDone:
      return HT_OK;
    case kInkStepOrder: {
      const int32_t status = InkOrderRead(state, data);
      if (status != HT_OK) return status;
      state->step = kInkStepText;
      *next = kKeywordTextIndex;
      return HT_OK;
    }
    case kInkStepText:
      return LoadText(state, data, next);
    case kInkStepSecondId:
      return LoadSecondIdTable(state, data, next);
    case kInkStepLevels: {
      const int32_t status = LevelCurvesRead(state, data);
      if (status != HT_OK) return status;
      *next = state->owner->selection.inkId + state->owner->indexBase;
      state->step = kInkStepGrades;
      return HT_OK;
    }
    case kInkStepGrades:
      return LoadGrades(state, data, next);
    default:
      return HT_ERR_MODE;
  }
}

int32_t InkPathEnd(InkPathState* state) {
  if (state == nullptr) return HT_OK;
  // The rank table belongs to ClassicTables, which releases it.
  return HtFreeLocked(state->handle);
}

}  // namespace dotgen
