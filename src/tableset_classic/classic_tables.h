// ClassicTables: the classic table set's hand-over block, read by Engine V1.
//
// Word numbers of the documented 32-bit layout appear in comments where they help;
// pointers and handles are full width in this build.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace dotgen {

inline constexpr int32_t kInkRecords = 20;
inline constexpr int32_t kDotBlocks = 19;
inline constexpr int32_t kLevels = 256;
inline constexpr int32_t kWildcardInk = 254;
inline constexpr int32_t kFullDot = 4080;  // tone scale: 4080 = full dot

// One ink of a dot table: its code, its dot block, and its curve over 256 levels.
struct InkRecord {
  int32_t inkCode;
  int32_t blockIndex;
  int32_t curve[kLevels];         // 1/256 level units; level * 256 until a table sets it
  int32_t toneStamps[2068];       // record words 258..2325, tone follow-up
  int32_t curveSet;               // 1 when the table supplied a curve
  int32_t suppliedCurve[kLevels];
};
static_assert(sizeof(InkRecord) == 2583 * 4);

// Tone stamp words of an ink record (record words 258 on), as indices of toneStamps.
inline constexpr int32_t kStampInkCode = 0;    // 258: the stamped code, 254 until stamped
inline constexpr int32_t kStampSet = 1;        // 259: 1 when stamped
inline constexpr int32_t kStampGroupSize = 2;  // 260: tone-byte indices per dot size
inline constexpr int32_t kStampItems = 3;      // 261 + 2a + t: index t of dot size a
inline constexpr int32_t kStampForm = 19;      // 277: response form
inline constexpr int32_t kStampResponse = 20;  // 278 on: response data
inline constexpr int32_t kStampUnset = 254;

// Dot values of up to three dot sizes per input level.
struct DotBlock {
  int32_t scale;      // value of a full dot
  int32_t sizeCount;  // dot sizes in use (1..3)
  int32_t values[kLevels][8];  // values[v][s]: dot size s at level v
  int32_t sizeValues[8];
};
static_assert(sizeof(DotBlock) == 2058 * 4);

// The dot-table area (ClassicTables words 177..90941).
struct DotTables {
  int32_t blockCount;
  int32_t recordCount;
  int32_t edgeMode;  // 0..5, from the sectioned form only
  InkRecord records[kInkRecords];
  DotBlock blocks[kDotBlocks];
};
static_assert(sizeof(DotTables) == (90942 - 177) * 4);

// The grey block: grey levels and per-plane 16-bit grey values of a colour block
// (284 bytes in the documented layout).
struct GreyBlock {
  int32_t shift;       // word 0: byte 10 of "egry"
  int32_t levelCount;  // word 1: n grey levels
  int32_t planes;      // word 2: k values per level
  int32_t value;       // word 3: signed value of "egry"
  int32_t valueForm;   // word 4: byte 2 of "encd"
  uint8_t levels[256]; // words 5..68: the n grey levels, increasing
  uint16_t* values;    // word 69: n rows of k values
  HtHandle valuesHandle;  // word 70
};

struct ClassicTables {
  int32_t lutForm;      // 0
  int32_t planeCount;   // 1
  int32_t colorLut;     // 2
  int32_t reserved3[4];
  int32_t balance0;     // 7
  int32_t balance255;   // 8
  int32_t reserved9[3];
  uint8_t planeCodes[16];   // 12..15, FF past the planes
  int32_t gridSize[4];      // 16..19; gridSize[3] is 1 for a three-input LUT
  uint8_t gridPos[4][64];   // 20..83
  uint8_t blackLevels[256]; // 84..147 (bytes 336..591)
  uint8_t* lut;             // 148
  HtHandle lutHandle;       // 149
  int32_t cmmId;            // 150
  int32_t htId;             // 151: the first engine resource index
  int32_t dotTableIndex;    // 152
  int32_t dotTableIndex2;   // 153
  int32_t upper, lower, left, right;  // 154..157
  int32_t dotTableExtra;    // 158
  int32_t encd0;            // 159
  int32_t encd3;            // 160
  int32_t encd1;            // 161
  float zero162;            // 162
  float zero163;            // 163
  HtHandle selfHandle;      // 164
  float axisScale[4];       // 165..168
  HtHandle greyBlockHandle; // 169
  GreyBlock* greyBlock;     // 170
  int32_t idTableVersion;   // 171 (low 16 bits)
  int32_t curvesAdjusted;   // 172
  void* curveList;          // 173: the 19540-byte sub-block
  HtHandle curveListHandle; // 174
  HtHandle rankTableHandle; // 175
  uint8_t* rankTable;       // 176
  DotTables dots;           // 177..90941
  int32_t ubecDither;       // 90942: screen resource index
  int32_t ubecExtbl;        // 90943
  int32_t ubecVinfo;        // 90944: matrix-offset resource index
  int32_t ubecTmp;          // 90945: variant word
  int32_t profileCurveCount;  // 90946
  int32_t profileCurveFlag;   // 90947
  int32_t profileCurve[64];   // 90948..91011
};

}  // namespace dotgen
