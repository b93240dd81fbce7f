// Ink path: the measurement list, the start of the path and its end. The tables the
// path reads after the dot table (980, 990, grade data) are not served yet: a path
// that reaches them is refused.
#include "tableset_classic/ink_path.h"

#include <cstring>

#include "dotgen/dotgen.h"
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

}  // namespace

bool InkMeasurementsRead(const uint8_t* list, InkMeasurements* out) {
  if (list == nullptr) return false;
  *out = InkMeasurements{};
  ByteReader in(list, kMaxListBytes);
  for (;;) {
    uint8_t b = 0;
    if (!in.U8(&b)) return false;
    if (b == kListEnd) return out->records > 0;
    if (out->records == kMaxMeasureRecords) return false;  // a fifth record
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
      out->values[out->records][count++] = v;
    }
    if (out->records == 0) {
      out->id = id;
      out->count = count;
    } else if (id != out->id || count != out->count) {
      return false;
    }
    ++out->records;
  }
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
  state->inkMode = 1;
  std::memset(state->weights, '2', sizeof state->weights);
  for (int32_t i = 0; i < kMaxMeasureValues; ++i) state->inkOrder[i] = static_cast<uint8_t>(i);

  const auto* list =
      static_cast<const uint8_t*>(DirectoryFind(set.params.directory, kKeyInkMeasurements));
  if (!InkMeasurementsRead(list, &state->measured)) {
    *stateOut = state;  // the path ends with the dot table
    return HT_OK;
  }
  if (const auto* weights =
          static_cast<const uint8_t*>(DirectoryFind(set.params.directory, kKeyInkWeights))) {
    const uint8_t n = weights[0];
    if (n > sizeof state->weights) {
      HtFreeLocked(handle);
      return HT_OK;
    }
    std::memcpy(state->weights, weights + 1, n);
  }
  ClassicTables& tables = *set.block;
  uint8_t* rank = static_cast<uint8_t*>(HtAllocLocked(
      &tables.rankTableHandle, &status, static_cast<size_t>(state->measured.count) * 256, true));
  if (rank == nullptr) {
    HtFreeLocked(handle);
    return status;
  }
  tables.rankTable = rank;
  state->step = 1;
  *next = kKeywordTableIndex;
  *stateOut = state;
  return HT_OK;
}

int32_t InkPathLoad(InkPathState* state, std::span<const uint8_t>, int32_t* next) {
  *next = -1;
  if (state == nullptr || state->step == 0) return HT_OK;
  // The ink-order table, the keyword text and the grade data are not read yet.
  return HT_ERR_MODE;
}

int32_t InkPathEnd(InkPathState* state) {
  if (state == nullptr) return HT_OK;
  // The rank table belongs to ClassicTables, which releases it.
  return HtFreeLocked(state->handle);
}

}  // namespace dotgen
