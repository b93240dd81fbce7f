// ID table: the text table that maps print settings to resource indices, its reader
// and the row selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"

namespace dotgen {

inline constexpr int32_t kIdTableMaxRows = 300;
inline constexpr int32_t kIdMinVersion = 500;  // older tables are not served
inline constexpr int32_t kIdMaxHalftoneNames = 12;
inline constexpr int32_t kIdMaxDocTypeNames = 12;
inline constexpr int32_t kIdMaxMediaNames = 256;
inline constexpr int32_t kIdMaxAreaCount = 3;
// Text sizes including the terminating NUL.
inline constexpr size_t kIdShortNameBytes = 12;  // halftone and document-type names
inline constexpr size_t kIdRowMediaBytes = 52;   // media name in a row
inline constexpr size_t kIdListMediaBytes = 50;  // media name in the list
inline constexpr size_t kIdInkSetBytes = 16;
inline constexpr size_t kIdMicroBytes = 16;

// One data row. -1 in an index column means the row names no table there.
struct IdTableRow {
  int32_t cmmId;
  int32_t htId;
  int32_t halftoneIndex;
  char halftoneName[kIdShortNameBytes];
  int32_t docTypeIndex;
  char docTypeName[kIdShortNameBytes];
  int32_t mediaNumber;
  char mediaName[kIdRowMediaBytes];
  int32_t subType;
  int32_t hRes;
  int32_t vRes;
  int32_t outBit;
  int32_t clutId;
  int32_t ecnvId;
  int32_t csmatId;
  int32_t inkId;
  int32_t cSmbId;
  int32_t mSmbId;
  int32_t cSmbEx;
  int32_t mSmbEx;
  char inkSet[kIdInkSetBytes];
  int32_t smbId;
  int32_t bSmbId;
  int32_t upper;
  int32_t lower;
  int32_t left;
  int32_t right;
  char micro[kIdMicroBytes];
  int32_t srcProfId;
  int32_t ubecDither;
  int32_t ubecExtbl;
  int32_t ubecVinfo;
  int32_t ubecTmp;
};

// The name lists that follow the rows, and the table's version.
struct IdNameLists {
  int32_t version;
  int32_t halftoneCount;
  char halftoneNames[kIdMaxHalftoneNames][kIdShortNameBytes];
  int32_t mediaBase;   // media number of the first media name
  int32_t mediaCount;  // the names themselves are not kept
  int32_t docTypeCount;
  char docTypeNames[kIdMaxDocTypeNames][kIdShortNameBytes];
  int32_t defaultDocType;  // position in docTypeNames
};

// What IdTableParse fills: the rows and the name lists.
struct IdRowStore {
  IdTableRow rows[kIdTableMaxRows];
  IdNameLists lists;
};

// The print settings a row is selected by.
struct IdMatchKey {
  int32_t halftoneIndex;
  int32_t docTypeIndex;
  int32_t mediaNumber;
  int32_t subType;
  int32_t hRes;
  int32_t vRes;
  int32_t outBit;
  int32_t colour;  // 0: monochrome, which selects the default document type
};

// The key of a host's settings: halftone method, media, sub-type, resolutions, bits
// per dot and colour kind from its parameter blocks, with the document type given.
IdMatchKey IdMatchKeyOf(const EngineParams& engine, const TableSetParams& tableSet,
                        int32_t docTypeIndex);

// The selected row's indices, as the table sets and engines use them.
struct IdSelection {
  int32_t nextIndex;  // the row's cmmId
  int32_t htId;
  int32_t inkId;
  int32_t clutId;
  int32_t ecnvId;
  int32_t csmatId;
  int32_t srcProfId;
  int32_t dotTableIndex;
  int32_t dotTableIndex2;  // -1 unless the row has an SMB-ID pair
  int32_t upper;
  int32_t lower;
  int32_t left;
  int32_t right;
  int32_t dotTableExtra;
  char inkSet[kIdInkSetBytes];
  char micro[kIdMicroBytes];
  int32_t ubecDither;
  int32_t ubecExtbl;
  int32_t ubecVinfo;
  int32_t ubecTmp;
  int32_t version;
};

// Reads the table text into `store`. Returns the row count, or 0 with *status set: HT_ERR_ALLOC /
// HT_ERR_LOCK when the scratch area cannot be had, HT_ERR_MODE when the text is rejected. Nothing
// is left allocated.
int32_t IdTableParse(std::span<const uint8_t> text, IdRowStore* store, int32_t* status);

// Selects the last row matching `key` and fills *selection. Returns the row's cmmId (the next
// resource index), or 0 with *status set: HT_ERR_PARAM for a null text or output, HT_ERR_ALLOC /
// HT_ERR_LOCK when memory cannot be had, HT_ERR_MODE when the text is rejected or no row with a
// cmmId other than 0 matches, HT_ERR_UNLOCK / HT_ERR_FREE when the row store cannot be released.
int32_t IdTableSelect(const IdMatchKey& key, std::span<const uint8_t> text, IdSelection* selection,
                      int32_t* status);

}  // namespace dotgen
