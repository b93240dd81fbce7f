// ID table reader: version, header checks, data rows and the name lists.
//
// Limits: a field longer than 255 bytes, a name longer than its record (11 bytes for
// halftone and document-type names, 49 for media names in the list, 51 in a row) and
// a header line longer than 511 bytes reject the table. Lines that are only skipped
// may be of any length.
#include <cstring>

#include "dotgen/dotgen.h"
#include "idtable/id_table.h"
#include "idtable/id_text.h"
#include "platform/memory.h"

namespace dotgen {
namespace {

struct Scratch {
  char line[kIdLineBytes];
  char field[kIdFieldBytes];
  char mediaNames[kIdMaxMediaNames][kIdListMediaBytes];
};

// Header positions of the keys the reader uses; -1 when absent.
struct Columns {
  int32_t outBit, inkSet, micro, smb, bSmb, cSmb, mSmb, upper, lower, left, right;
  int32_t srcProf, htId, ubecDither, ubecExtbl, ubecVinfo, ubecTmp;
};

class Parser {
 public:
  Parser(std::span<const uint8_t> text, Scratch* scratch, IdRowStore* store)
      : cursor_(text), s_(scratch), store_(store), lists_(&store->lists) {}

  // False when the table is rejected; *rows is the row count otherwise.
  bool Run(int32_t* rows);

 private:
  bool Version();
  bool Header(Columns* c);
  bool Rows(const Columns& c, int32_t* count);
  bool Row(const Columns& c, IdTableRow* row);
  bool NameLists();
  bool AreaLine();
  void ResolveNames(int32_t count);

  // Reads a field into the field buffer; false when it does not fit there.
  [[nodiscard]] bool Field(size_t* length) {
    *length = ReadField(&cursor_, s_->field);
    return *length < kIdFieldBytes;
  }
  [[nodiscard]] bool Number(int32_t* out) {
    size_t length = 0;
    if (!Field(&length)) return false;
    *out = ToNumber(s_->field);
    return true;
  }
  // Reads a field into a text record of `capacity` bytes; false when it does not fit.
  [[nodiscard]] bool Text(char* out, size_t capacity) {
    size_t length = 0;
    if (!Field(&length) || length >= capacity) return false;
    std::memcpy(out, s_->field, length + 1);
    return true;
  }
  void SkipLine() { ReadLine(&cursor_, s_->line); }
  bool FieldStartsWith(const char* prefix) const {
    return std::strncmp(s_->field, prefix, std::strlen(prefix)) == 0;
  }

  ByteReader cursor_;
  Scratch* s_;
  IdRowStore* store_;
  IdNameLists* lists_;
};

// Position of the last list entry equal to `name`, or -1.
template <size_t kBytes>
int32_t FindName(const char (*list)[kBytes], int32_t count, const char* name) {
  int32_t found = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(list[i], name) == 0) found = i;
  }
  return found;
}

bool Parser::Run(int32_t* rows) {
  Columns c;
  int32_t count = 0;
  if (!Version() || !Header(&c) || !Rows(c, &count) || !NameLists()) return false;
  ResolveNames(count);
  *rows = count;
  return true;
}

bool Parser::Version() {
  // The free text before the first "//" is not read; a text without one is rejected.
  for (;;) {
    if (AtTextEnd(cursor_)) return false;
    uint8_t b = PeekText(cursor_);
    (void)cursor_.Skip(1);
    if (b == '/' && PeekText(cursor_) == '/') {
      (void)cursor_.Skip(1);
      break;
    }
  }
  int32_t version = 200;  // what a "//" not followed by a digit from 3 up stands for
  if (PeekText(cursor_) >= '3' && !Number(&version)) return false;
  if (version < kIdMinVersion) return false;
  lists_->version = version;
  return true;
}

bool Parser::Header(Columns* c) {
  SkipLine();  // rest of the version line
  SkipLine();  // the column markers
  if (ReadLine(&cursor_, s_->line) >= kIdLineBytes) return false;
  std::span<const uint8_t> line(reinterpret_cast<const uint8_t*>(s_->line), kIdLineBytes);
  auto column = [&line](const char* key, const char* alternative) {
    int32_t at = ColumnOf(line, key);
    return at < 0 && alternative != nullptr ? ColumnOf(line, alternative) : at;
  };
  c->outBit = column("OUT_BIT", nullptr);
  c->inkSet = column("ink_set", nullptr);
  c->micro = column("Micro", nullptr);
  c->smb = column("SMB-ID", "SMB_ID");
  c->bSmb = column("bSMB-ID", "bSMB_ID");
  c->cSmb = column("cSMB-ID", "cSMB_ID");
  c->mSmb = column("mSMB-ID", "mSMB_ID");
  c->upper = column("upper", nullptr);
  c->lower = column("lower", nullptr);
  c->left = column("left", nullptr);
  c->right = column("right", nullptr);
  c->srcProf = column("srcProf-ID", nullptr);
  c->htId = column("HT-ID", nullptr);
  c->ubecDither = column("ubec_dither", nullptr);
  c->ubecExtbl = column("ubec_extbl", nullptr);
  c->ubecVinfo = column("ubec_vinfo", nullptr);
  c->ubecTmp = column("ubec_tmp", nullptr);

  if (c->inkSet >= 0 && c->inkSet != c->outBit + 1) return false;
  if (c->upper > 0) {
    if (c->lower != c->upper + 1 || c->left != c->upper + 2 || c->right != c->upper + 3) {
      return false;
    }
    if (c->upper != c->outBit + 1 && c->upper != c->inkSet + 1) return false;
    if (c->smb < 0 || c->bSmb != c->smb + 1) return false;
  } else if (c->smb >= 0 || c->bSmb >= 0) {
    if (c->bSmb != c->smb + 1) return false;
  } else if (c->mSmb != c->cSmb + 1) {
    return false;
  }
  if (c->ubecDither >= 0 &&
      (c->ubecExtbl != c->ubecDither + 1 || c->ubecVinfo != c->ubecDither + 2 ||
       c->ubecTmp != c->ubecDither + 3 || c->htId != c->ubecDither + 4)) {
    return false;
  }
  return true;
}

bool Parser::Rows(const Columns& c, int32_t* count) {
  for (;;) {
    // A text that ends before the line closing the rows would only add empty rows
    // until the row limit rejects it.
    if (AtTextEnd(cursor_)) return false;
    size_t length = 0;
    if (!Field(&length)) return false;
    if (s_->field[0] == '/') break;
    if (*count == kIdTableMaxRows) return false;
    IdTableRow* row = &store_->rows[*count];
    std::memset(row, 0, sizeof *row);
    row->cmmId = ToNumber(s_->field);
    if (!Row(c, row)) return false;
    ++*count;
  }
  SkipLine();
  return *count > 0;
}

bool Parser::Row(const Columns& c, IdTableRow* row) {
  // cmmId, the row's first field, is already read.
  if (!Number(&row->clutId) || !Number(&row->ecnvId) || !Number(&row->csmatId)) return false;
  int32_t position = 4;
  row->srcProfId = -1;
  if (c.srcProf >= 0) {
    if (!Number(&row->srcProfId)) return false;
    ++position;
  }
  if (!Number(&row->inkId)) return false;
  ++position;
  if (c.smb >= 0) {
    if (!Number(&row->smbId) || !Number(&row->bSmbId)) return false;
    row->cSmbId = row->mSmbId = -1;
  } else {
    if (!Number(&row->cSmbId) || !Number(&row->mSmbId)) return false;
    row->smbId = row->bSmbId = -1;
  }
  position += 2;
  if (c.ubecDither >= 0) {
    if (!Number(&row->ubecDither) || !Number(&row->ubecExtbl) || !Number(&row->ubecVinfo) ||
        !Number(&row->ubecTmp)) {
      return false;
    }
    position += 4;
  } else {
    row->ubecDither = row->ubecExtbl = row->ubecVinfo = row->ubecTmp = -1;
  }
  if (!Number(&row->htId)) return false;
  if (row->htId == 0) row->htId = -1;
  if (!Text(row->halftoneName, sizeof row->halftoneName) ||
      !Text(row->mediaName, sizeof row->mediaName) || !Number(&row->hRes) || !Number(&row->vRes) ||
      !Text(row->docTypeName, sizeof row->docTypeName) || !Number(&row->subType) ||
      !Number(&row->outBit)) {
    return false;
  }
  position += 8;
  if (c.inkSet >= 0) {
    if (!Text(row->inkSet, sizeof row->inkSet)) return false;
    ++position;
  }
  if (c.smb >= 0) {
    if (!Number(&row->upper) || !Number(&row->lower) || !Number(&row->left) ||
        !Number(&row->right)) {
      return false;
    }
    position += 4;
  } else {
    row->upper = row->lower = row->left = row->right = -1;
  }
  for (int32_t i = 0; i < 9; ++i, ++position) {
    if (position == c.micro) {
      if (!Text(row->micro, sizeof row->micro)) return false;
    } else {
      size_t length = 0;
      if (!Field(&length)) return false;
    }
  }
  if (!Number(&row->cSmbEx) || !Number(&row->mSmbEx)) return false;
  SkipLine();
  return true;
}

bool Parser::NameLists() {
  size_t length = 0;
  for (;;) {
    if (!Field(&length)) return false;
    if (length == 0) break;
    if (lists_->halftoneCount == kIdMaxHalftoneNames || length >= kIdShortNameBytes) {
      return false;
    }
    std::memcpy(lists_->halftoneNames[lists_->halftoneCount++], s_->field, length + 1);
  }

  SkipLine();
  if (!Field(&length)) return false;
  bool firstIsName = s_->field[0] == 'P';
  lists_->mediaBase = firstIsName ? 0 : ToNumber(s_->field);
  if (!firstIsName && !Field(&length)) return false;
  while (length > 0) {
    if (lists_->mediaCount == kIdMaxMediaNames || length >= kIdListMediaBytes) return false;
    std::memcpy(s_->mediaNames[lists_->mediaCount++], s_->field, length + 1);
    if (!Field(&length)) return false;
  }

  SkipLine();
  for (;;) {
    if (!Field(&length)) return false;
    if (length == 0) break;
    if (lists_->docTypeCount == kIdMaxDocTypeNames || length >= kIdShortNameBytes) {
      return false;
    }
    std::memcpy(lists_->docTypeNames[lists_->docTypeCount++], s_->field, length + 1);
  }

  SkipLine();
  if (!Field(&length) || FieldStartsWith("CA")) return false;
  lists_->defaultDocType = FindName(lists_->docTypeNames, lists_->docTypeCount, s_->field);
  if (lists_->defaultDocType < 0) return false;

  return AreaLine();
}

bool Parser::AreaLine() {
  SkipLine();
  size_t length = 0;
  if (!Field(&length)) return false;
  if (FieldStartsWith("//")) {
    SkipLine();
    if (!Field(&length)) return false;
  }
  int32_t n = ToNumber(s_->field);
  if (n > kIdMaxAreaCount) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!Field(&length) || length == 0) return false;
  }
  // Nothing may follow the n-th number on its line.
  return Field(&length) && length == 0;
}

void Parser::ResolveNames(int32_t count) {
  for (int32_t r = 0; r < count; ++r) {
    IdTableRow* row = &store_->rows[r];
    int32_t at = FindName(lists_->halftoneNames, lists_->halftoneCount, row->halftoneName);
    if (at >= 0) row->halftoneIndex = at;
    at = FindName(lists_->docTypeNames, lists_->docTypeCount, row->docTypeName);
    if (at >= 0) row->docTypeIndex = at;
    at = FindName(s_->mediaNames, lists_->mediaCount, row->mediaName);
    if (at >= 0) row->mediaNumber = lists_->mediaBase + at;
  }
}

}  // namespace

int32_t IdTableParse(std::span<const uint8_t> text, IdRowStore* store, int32_t* status) {
  if (store == nullptr) {
    *status = HT_ERR_PARAM;
    return 0;
  }
  HtHandle scratchHandle = 0;
  Scratch* scratch = HtNewZeroed<Scratch>(&scratchHandle, status);
  if (scratch == nullptr) return 0;
  std::memset(&store->lists, 0, sizeof store->lists);
  int32_t rows = 0;
  bool accepted = Parser(text, scratch, store).Run(&rows);
  int32_t released = HtFreeLocked(scratchHandle);
  if (!accepted) {
    *status = HT_ERR_MODE;
    return 0;
  }
  *status = released;
  return released == HT_OK ? rows : 0;
}

}  // namespace dotgen
