// ID table selection: the row that a set of print settings names.
#include <cstring>

#include "dotgen/dotgen.h"
#include "idtable/id_table.h"
#include "platform/memory.h"

namespace dotgen {

// Turns print settings into a match key, parses the ID table text into a temporary row store and
// copies the values of a matching row into an IdSelection. The caller's selection is written only
// after a row was found and the store was released, so a failed call leaves it as it was.
IdMatchKey IdMatchKeyOf(const EngineParams& engine, const TableSetParams& tableSet,
                        int32_t docTypeIndex) {
  IdMatchKey key{};
  key.halftoneIndex = engine.halftoneKind;
  key.docTypeIndex = docTypeIndex;
  key.mediaNumber = tableSet.mediaNumber;
  key.subType = tableSet.subType;
  key.hRes = engine.hRes;
  key.vRes = engine.vRes;
  key.outBit = engine.outBits;
  key.colour = engine.inputKind;
  return key;
}
namespace {

// The key's colour is not compared here; it acts through the document type and the choice of dot
// table.
bool Matches(const IdTableRow& row, const IdMatchKey& key) {
  return row.halftoneIndex == key.halftoneIndex && row.docTypeIndex == key.docTypeIndex &&
         row.mediaNumber == key.mediaNumber && row.subType == key.subType && row.hRes == key.hRes &&
         row.vRes == key.vRes && row.outBit == key.outBit;
}

void Take(const IdTableRow& row, bool colour, IdSelection* s) {
  s->nextIndex = row.cmmId;
  s->htId = row.htId;
  s->inkId = row.inkId;
  s->clutId = row.clutId;
  s->ecnvId = row.ecnvId;
  s->csmatId = row.csmatId;
  s->srcProfId = row.srcProfId;
  s->upper = row.upper;
  s->lower = row.lower;
  s->left = row.left;
  s->right = row.right;
  s->ubecDither = row.ubecDither;
  s->ubecExtbl = row.ubecExtbl;
  s->ubecVinfo = row.ubecVinfo;
  s->ubecTmp = row.ubecTmp;
  std::memcpy(s->inkSet, row.inkSet, sizeof s->inkSet);
  std::memcpy(s->micro, row.micro, sizeof s->micro);
  // A smbId other than -1 serves colour and monochrome alike, with bSmbId as second table.
  if (row.smbId != -1) {
    s->dotTableIndex = row.smbId;
    s->dotTableIndex2 = row.bSmbId;
  } else {
    s->dotTableIndex = colour ? row.cSmbId : row.mSmbId;
    s->dotTableIndex2 = -1;
  }
  s->dotTableExtra = colour ? row.cSmbEx : row.mSmbEx;
}

}  // namespace

int32_t IdTableSelect(const IdMatchKey& key, std::span<const uint8_t> text, IdSelection* selection,
                      int32_t* status) {
  int32_t unreported = HT_OK;
  if (status == nullptr) status = &unreported;
  if (text.data() == nullptr || selection == nullptr) {
    *status = HT_ERR_PARAM;
    return 0;
  }
  HtHandle storeHandle = 0;
  IdRowStore* store = HtNewZeroed<IdRowStore>(&storeHandle, status);
  if (store == nullptr) return 0;
  int32_t rows = IdTableParse(text, store, status);
  if (rows == 0) {
    HtFreeLocked(storeHandle);
    return 0;
  }

  IdMatchKey k = key;
  bool colour = k.colour != 0;
  // Monochrome replaces the caller's document type with the table's own default, so this has to
  // follow the parse.
  if (!colour) k.docTypeIndex = store->lists.defaultDocType;
  IdSelection chosen;
  std::memset(&chosen, 0, sizeof chosen);
  // There is no early exit: each match overwrites the one before, so of matches at rows 2 and 5,
  // row 5 wins.
  for (int32_t r = 0; r < rows; ++r) {
    if (Matches(store->rows[r], k)) Take(store->rows[r], colour, &chosen);
  }
  chosen.version = store->lists.version;

  int32_t released = HtFreeLocked(storeHandle);
  // Zero doubles as the no-match mark, so a matching row whose cmmId is 0 also ends in
  // HT_ERR_MODE.
  if (chosen.nextIndex == 0) {
    *status = HT_ERR_MODE;
    return 0;
  }
  *status = released;
  if (released != HT_OK) return 0;
  *selection = chosen;
  return chosen.nextIndex;
}

}  // namespace dotgen
