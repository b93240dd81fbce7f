// Ink path of the classic follow-up: measured ink weights from the host (key 512)
// select, per ink, a grade row that remaps the LUT planes and the grey values.
//
// Chain after the dot table: 980 (ink order), 990 (short form or keyword text), then
// either the grade data at inkId + indexBase, or a second ID table at indexBase + 900
// that names the grade data, or the dot table again (level curves) before the grade data.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"
#include "platform/memory.h"

namespace dotgen {

struct ClassicTableSet;
struct ClassicTables;

inline constexpr int32_t kMaxMeasureRecords = 4;
inline constexpr int32_t kMaxMeasureValues = 20;
inline constexpr int32_t kInkPathRows = 4;  // rows of measured, reference and idValues
inline constexpr int32_t kFidValues = 5;
inline constexpr int32_t kSecondIdTableOffset = 900;  // indexBase + 900

// Load steps.
inline constexpr int32_t kInkStepDone = 0;
inline constexpr int32_t kInkStepOrder = 1;     // table 980
inline constexpr int32_t kInkStepText = 2;      // table 990
inline constexpr int32_t kInkStepSecondId = 3;  // table indexBase + 900
inline constexpr int32_t kInkStepLevels = 4;    // the dot table again
inline constexpr int32_t kInkStepGrades = 10;   // grade data, 256-byte rows

// inkMode values.
inline constexpr int32_t kInkModeSingle = 1;
inline constexpr int32_t kInkModeDual = 2;
inline constexpr int32_t kInkModeRate2 = 3;  // "smbrate2"
inline constexpr int32_t kInkModeRate = 4;   // "smbrate"

// One value per ink in each of up to four rows (row k: per ink the value of row k).
struct InkRows {
  int32_t inkCount;
  int32_t rowCount;  // 1 or 3
  uint8_t rows[kInkPathRows][kMaxMeasureValues];
};

struct InkPathState {
  HtHandle handle;
  int32_t step;
  ClassicTableSet* owner;
  ClassicTables* tables;
  // The host's measurement records.
  int32_t cwId;
  int32_t cwCount;    // values per record, at most 20
  int32_t cwRecords;  // 1..4
  uint8_t cwValues[kMaxMeasureRecords][kMaxMeasureValues];
  uint8_t inkOrder[kMaxMeasureValues];  // value i serves LUT plane inkOrder[i]
  // Keyword values.
  int32_t idRow;
  int32_t idCount;
  uint8_t idValues[kInkPathRows][kMaxMeasureValues];
  int32_t inkNum;  // ink count of `reference`
  InkRows measured;
  InkRows reference;  // its inkCount is kept equal to inkNum
  int32_t colorCnvSeen;
  uint8_t cnvPairs[kMaxMeasureValues][2];  // source inks of each ink, 255 where none
  uint8_t levelCurves[kMaxMeasureValues][256];
  int32_t rates[3];  // percent per dot size
  int32_t inkMode;
  uint8_t* rankTable;  // cwCount rows of 256 bytes; owned by ClassicTables
  int32_t idStep;
  int32_t ncRange;
  int32_t idLowest;
  int32_t rankUpper;
  int32_t rankLower;
  int32_t fidRow;
  int32_t fidValues[kFidValues];
  uint8_t weights[5];  // key 513, "22222" by default
};

// Reads the host's measurement list into the state's cw fields; false when it is
// invalid. Never reads past the list's end or past the longest list that can be valid.
bool InkMeasurementsRead(const uint8_t* list, InkPathState* state);

// Starts the ink path: next index 980 with a valid measurement list, else -1 with the
// path ended. *state is null when key 513 ends the path before it starts.
int32_t InkPathCreate(ClassicTableSet& set, int32_t* next, InkPathState** state);
// One table of the path, by step; writes the next index (-1 when the path ends).
int32_t InkPathLoad(InkPathState* state, std::span<const uint8_t> data, int32_t* next);
int32_t InkPathEnd(InkPathState* state);

// Table 980: the entry whose id is cwId gives inkOrder. 0 or HT_ERR_MODE.
int32_t InkOrderRead(InkPathState* state, std::span<const uint8_t> table);

// Table 990 in its short or keyword form. The owner supplies the selection's micro
// and ink-set texts and the engine's ink-set row and resolutions; the tables the
// LUT's plane count. 0, HT_ERR_MODE, or kInkTextNoGroup when the keyword text's mode section
// matches no group (the path then ends quietly).
inline constexpr int32_t kInkTextNoGroup = 1;
int32_t InkTextRead(InkPathState* state, std::span<const uint8_t> table);
// The keyword text that follows "zzzz"; same results as InkTextRead.
int32_t KeywordTextRead(InkPathState* state, std::span<const uint8_t> text);

// Rebuilds measured and reference from the "color_cnv" pairs. false when a pair names
// an ink at or above cwCount, or when more inks are made than the rank table has rows.
bool ColorCnvApply(InkPathState* state);

// Reads the dot table a second time into levelCurves (inkMode 2, 3 or 4). 0, HT_ERR_MODE for a form
// it does not read, HT_ERR_ALLOC / HT_ERR_LOCK for memory, or the release result.
int32_t LevelCurvesRead(InkPathState* state, std::span<const uint8_t> dotTable);

// The work table of LevelCurvesRead: entry j holds the dot amounts d_0(j), d_1(j),
// d_2(j) of the three dot sizes at level j (the fourth word is unused); w holds the
// three size values.
inline constexpr int32_t kLevelWorkEntries = 512;
struct LevelWork {
  uint32_t entry[kLevelWorkEntries][4];
};
// levelCurves from the three measured rows (inkMode 2) or from the rates (3, 4).
void DualLevelCurves(InkPathState* state, const LevelWork& work, const uint32_t (&w)[3]);
void RateLevelCurves(InkPathState* state, const LevelWork& work, const uint32_t (&w)[3]);

// Builds rankTable from grade data (256-byte rows): 0 or HT_ERR_MODE. *apply is false when
// inkMode 1 finds every measured value within ncRange of its reference.
int32_t RankTableBuild(InkPathState* state, std::span<const uint8_t> grades, bool* apply);
// Maps the LUT planes and the grey values through rankTable: 0 or HT_ERR_MODE.
int32_t RankTableApply(const InkPathState& state, ClassicTables& tables);

}  // namespace dotgen
