// Extended table set: the object, its parsed index row, and ExtendedTables, the
// block handed to Engine V2 (which reads it in place for the life of the context).
//
// Fields stand in their documented order. Nothing here points into host memory or
// into a decoded resource: host blocks and resources are read during creation only,
// so everything the engine needs later is copied in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dotgen/dotgen.h"
#include "platform/memory.h"

namespace dotgen {

inline constexpr int32_t kExtChannels = 10;    // ink channels of the ink table
inline constexpr int32_t kExtRows = 256;       // rows of the ink table
inline constexpr int32_t kExtLevels = 256;     // entries of an output curve
inline constexpr int32_t kExtLimitSlots = 26;  // inkLimit slots; slot 0 unused
inline constexpr int32_t kExtTotalLimitSlot = 13;
inline constexpr int32_t kExtNoLevel = -999;   // rowLevel of a row no chunk filled
inline constexpr int32_t kExtNoInk = 255;      // inkCode of a channel that does not exist
inline constexpr int32_t kExtToningInks = 8;   // ink codes 0, 1, 2, 3, 4, 5, 7, 11
inline constexpr int32_t kExtToneBytes = 256;  // tone bytes kept from key 514
inline constexpr int32_t kExtInkEntries = 32;
inline constexpr int32_t kExtPositions = 32;    // channel positions of toneAvg, slotCode
inline constexpr int32_t kExtGroupBytes = 765;  // index-group bytes per channel position
inline constexpr size_t kExtNameBytes = 16;     // ink_set and Micro texts with the NUL

// Load states.
inline constexpr int32_t STATE_INDEX = 1;
inline constexpr int32_t STATE_CMM = 2;
inline constexpr int32_t STATE_DONE = 3;

// One "ctcn" ink record: four toning coordinates and six coefficients.
struct ToningInk {
  int32_t listed;  // 1 when a channel of the chunk carried this ink
  int32_t coord[4];
  int32_t coeff[6];
};

// A range record of the "ctcn" chunk (stored 75, -75: min -75, max 75).
struct ToningRange {
  int32_t min;
  int32_t max;
};

// The "ctcn" chunk as read.
struct Toning {
  int32_t channelCount;  // 8 or 10
  int32_t count;         // 1 .. 16, stored and handed on
  int32_t form;          // the rest is read only for form 4
  int32_t mode;          // 0, 1 or 2
  int32_t inkCode[kExtChannels];
  ToningRange range[3];
  ToningInk ink[kExtToningInks];  // by ink code 0, 1, 2, 3, 4, 5, 7, 11
};

// The ink description: what the extended set prepares and Engine V2 copies whole
// and completes from its tone map and ink response.
struct InkDescription {
  // The host's tone bytes (key 514), copied: the host block is gone after creation.
  int32_t tonePresent;  // 1 when the directory held key 514
  uint8_t toneBytes[kExtToneBytes];
  int32_t toneDims[3];  // entry, micro and size axis lengths (version-1 tone map)
  int32_t toneCount;    // number of tone bytes
  int32_t selectedGroup;
  int32_t inkIdIndex;
  int32_t inkEntries[kExtInkEntries][3];  // {ink code, entry index 1, entry index 2}
  int32_t microIndex;
  char inkSetName[kExtNameBytes];
  char microName[kExtNameBytes];
  int32_t layout;      // EngineParams word 3
  int32_t bitsPerDot;  // EngineParams word 6
  int32_t curveMode;   // 0; 1 tone bytes with a nonzero byte; 2 host curves (key 560)
  int32_t axisOrder[3];
  int32_t sizePos[3];
  int32_t groupSize;
  int32_t entryCount;
  uint8_t indexGroups[kExtChannels][kExtGroupBytes];
  int32_t toneAvg[kExtPositions][3];
  int32_t slotCode[kExtPositions];
  int32_t toneFlag;  // -1 preset; 1 when the tone bytes hold a nonzero byte
};

// The "mnch" chunk's header as stored.
struct InkTableHeader {
  int32_t headByte1;
  int32_t channelCount;  // 0 .. 10
  int32_t rowCount;      // 0 .. 256
  int32_t gamma;         // table gamma, positive
  int32_t headByte2;
  int32_t fullScale;  // 4080, 4095, 255 or 65280
};

// The block handed to Engine V2.
struct ExtendedTables {
  int32_t smbIndex;
  int32_t ditherIndex;               // -1 when the row has none
  int32_t vinfoIndex;                // -1 when the row has none
  int32_t inkLimit[kExtLimitSlots];  // by slot; slot 13 is the total ink limit
  InkTableHeader inkHeader;
  int32_t rowLevel[kExtRows];
  int32_t mnchCount;
  int32_t inkCode[kExtChannels];
  Toning toning;
  // rows x channels, packed with the channel count as the row stride
  uint16_t inkTable[kExtRows * kExtChannels];
  uint16_t inkTableSaved[kExtRows * kExtChannels];
  InkDescription inkDesc;
  uint16_t curves[kExtChannels][kExtLevels];  // 0 .. 4080 (identity: i * 16)
};

// Columns of the index text that the extended reader knows, in `column` order.
enum IndexColumn : int32_t {
  kColCmmId,
  kColInkId,
  kColSmbId,
  kColDither,
  kColVinfo,
  kColHalftone,
  kColMedia,
  kColHRes,
  kColVRes,
  kColDocType,
  kColSubType,
  kColOutBit,
  kColInkSet,
  kColMicro,
  kIndexColumns
};

inline constexpr int32_t kIndexShortNames = 12;
inline constexpr size_t kIndexShortNameBytes = 12;  // 11 characters and the NUL
inline constexpr int32_t kIndexMediaNames = 256;
inline constexpr size_t kIndexMediaNameBytes = 50;  // 49 characters and the NUL

// Scratch record for one data row of the index text, with the name lists.
struct IndexRow {
  int32_t cmmId;
  int32_t halftoneIndex;
  char halftoneNames[kIndexShortNames][kIndexShortNameBytes];
  int32_t docTypeIndex;
  char docTypeNames[kIndexShortNames][kIndexShortNameBytes];
  int32_t mediaNumber;
  int32_t mediaBase;
  char mediaNames[kIndexMediaNames][kIndexMediaNameBytes];
  int32_t subType;
  int32_t hRes;
  int32_t vRes;
  int32_t outBit;
  int32_t inkId;
  int32_t smbId;
  int32_t ubecDither;
  int32_t ubecVinfo;
  char inkSet[kExtNameBytes];
  char micro[kExtNameBytes];
  int32_t column[kIndexColumns];
  // How many names each list holds.
  int32_t halftoneCount;
  int32_t docTypeCount;
  int32_t mediaCount;
};

// EngineParams words kept at creation, in this order: 4, 5, 0, 6, 2, 3, 9, 13, 7.
struct EngineCopy {
  int32_t hRes;            // word 4, matched with H-RES
  int32_t vRes;            // word 5, matched with V-RES
  int32_t halftoneMethod;  // word 0, matched with the row's Halftone position
  int32_t bitsPerDot;      // word 6, matched with OUT_BIT
  int32_t inputKind;       // word 2
  int32_t layout;          // word 3: 9 for 8 channels, 16 for 10
  int32_t maxWidth;        // word 9
  int32_t word13;
  int32_t stepCode;  // word 7
};

struct ExtendedTableSet {
  int32_t version;  // format number of the index text, at least 500
  int32_t wantMedia;
  int32_t wantDocType;
  int32_t wantSubType;
  int32_t inkScale;  // 1/1024; 1024 leaves the ink table unchanged
  int32_t cmmIndex;
  int32_t inkIdIndex;
  int32_t smbIndex;
  int32_t ditherIndex;
  int32_t vinfoIndex;
  int32_t state;
  ExtendedTables tables;
  EngineCopy engineCopy;
  IndexRow row;
  ToneAdjust adjust;
  char inkSetName[kExtNameBytes];
  char microName[kExtNameBytes];
  const KeyedDirectory* directory;  // valid while the chain runs
  HtHandle selfHandle;
};

// Ink codes whose curves key 560 supplies, in curve order; layout 16 adds 14, 15.
inline constexpr int32_t kExtCurveCodes[kExtChannels] = {0, 1, 2, 3, 4, 5, 7, 11, 14, 15};

}  // namespace dotgen
