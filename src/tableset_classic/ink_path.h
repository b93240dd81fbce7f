// Ink path of the classic follow-up: measured ink weights from the host (key 512)
// that select grade tables for the LUT planes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/memory.h"

namespace dotgen {

struct ClassicTableSet;
struct ClassicTables;

inline constexpr intptr_t kKeyInkMeasurements = 512;
inline constexpr intptr_t kKeyInkWeights = 513;
inline constexpr int32_t kMaxMeasureRecords = 4;
inline constexpr int32_t kMaxMeasureValues = 20;

// The host's measurement list (key 512): up to four records "CW:" id values... 254,
// the list ended by 255.
struct InkMeasurements {
  int32_t id;
  int32_t count;    // values per record
  int32_t records;  // 1..4
  uint8_t values[kMaxMeasureRecords][kMaxMeasureValues];
};

// Reads a measurement list; false when it is invalid. Stops at the first byte that
// decides, so it never reads past the list's end or its largest valid length.
bool InkMeasurementsRead(const uint8_t* list, InkMeasurements* out);

struct InkPathState {
  HtHandle handle;
  int32_t step;  // 0 done, 1 expects the ink-order table (980)
  ClassicTableSet* owner;
  ClassicTables* tables;
  InkMeasurements measured;
  uint8_t inkOrder[kMaxMeasureValues];
  uint8_t weights[5];
  int32_t inkMode;
};

// Starts the ink path: next index 980 with a valid measurement list, else -1 with the
// path ended. *state is null when key 513 ends the path before it starts.
int32_t InkPathCreate(ClassicTableSet& set, int32_t* next, InkPathState** state);
int32_t InkPathLoad(InkPathState* state, std::span<const uint8_t> data, int32_t* next);
int32_t InkPathEnd(InkPathState* state);

}  // namespace dotgen
