// The extended set's reader of the index text: format line, header keys, three name
// lists behind the rows, and the first matching data row.
//
// It reads the same resource as the ID-table reader with its own, smaller line and
// name readers; numbers go through the ID-table reader's ToNumber so both readers
// see the same value. Every failure is HT_ERR_MODE.
#include <cstring>

#include "idtable/id_text.h"
#include "platform/byte_reader.h"
#include "tableset_extended/extended_readers.h"

namespace dotgen {
namespace {

constexpr uint8_t kEndOfFile = 0x1A;
constexpr int32_t kMinVersion = 500;
constexpr size_t kNameChars = kExtNameBytes - 1;  // ink_set, Micro: 15

bool IsBlank(uint8_t b) { return b == ' ' || b == '\t'; }
bool IsLineEnd(uint8_t b) { return b == '\r' || b == '\n'; }
bool IsLineStop(uint8_t b) { return IsLineEnd(b) || b == 0 || b == kEndOfFile; }

// Loops step only over a byte that PeekText saw inside the span (the end of the
// span reads as NUL, which stops them), so the step cannot fail.
void Advance(ByteReader* cursor) { (void)cursor->Skip(1); }

void SkipBlanks(ByteReader* cursor) {
  while (IsBlank(PeekText(*cursor))) Advance(cursor);
}
void SkipLineEnds(ByteReader* cursor) {
  while (IsLineEnd(PeekText(*cursor))) Advance(cursor);
}
// The rest of the physical line and the line ends after it.
void SkipLine(ByteReader* cursor) {
  while (!IsLineStop(PeekText(*cursor))) Advance(cursor);
  SkipLineEnds(cursor);
}
// After "@": the rest of the physical line and its own line end (CR, LF or CR LF), so
// that an empty line after it still ends the logical line or the list.
void SkipContinuedLine(ByteReader* cursor) {
  while (!IsLineStop(PeekText(*cursor))) Advance(cursor);
  if (PeekText(*cursor) == '\r') Advance(cursor);
  if (PeekText(*cursor) == '\n') Advance(cursor);
}

// Reads one logical line: blanks and TABs become single blanks, "@" joins the next
// physical line, runs of blanks collapse and a trailing blank is dropped. False when
// the line holds more than 1023 characters (it is refused, not cut).
bool ReadLogicalLine(ByteReader* cursor, char (&line)[kIndexLineBytes]) {
  SkipBlanks(cursor);
  size_t n = 0;
  bool blank = false;  // a blank is owed before the next character
  for (uint8_t b = PeekText(*cursor); !IsLineStop(b); b = PeekText(*cursor)) {
    Advance(cursor);
    if (b == '@') {
      blank = true;
      SkipContinuedLine(cursor);
      continue;
    }
    if (IsBlank(b)) {
      blank = true;
      continue;
    }
    if (blank) {
      if (n + 1 >= kIndexLineBytes) return false;
      line[n++] = ' ';
      blank = false;
    }
    if (n + 1 >= kIndexLineBytes) return false;
    line[n++] = static_cast<char>(b);
  }
  line[n] = '\0';
  SkipLineEnds(cursor);
  return true;
}

bool HasSlashes(const char* line) { return std::strstr(line, "//") != nullptr; }

// Splits a logical line into NUL-terminated tokens in place; returns their count.
int32_t SplitTokens(char (&line)[kIndexLineBytes], const char* (&tokens)[kIndexLineBytes]) {
  int32_t count = 0;
  char* p = line;
  tokens[count++] = p;
  for (; *p != '\0'; ++p) {
    if (*p == ' ') {
      *p = '\0';
      tokens[count++] = p + 1;
    }
  }
  // An empty line has no tokens.
  return line[0] == '\0' && count == 1 ? 0 : count;
}

enum class NameEnd { kMore, kLast, kBad };

// Reads one name of a name list directly from the text. A character above 127 or
// more than maxChars characters is bad. "@" after the name continues the list on the
// next line; a line end after it makes it the list's last name.
NameEnd ReadName(ByteReader* cursor, char* out, size_t maxChars) {
  SkipBlanks(cursor);
  size_t n = 0;
  for (uint8_t b = PeekText(*cursor); !IsLineStop(b) && !IsBlank(b) && b != '@';
       b = PeekText(*cursor)) {
    if (b > 127 || n >= maxChars) return NameEnd::kBad;
    out[n++] = static_cast<char>(b);
    Advance(cursor);
  }
  out[n] = '\0';
  SkipBlanks(cursor);
  if (PeekText(*cursor) == '@') {
    Advance(cursor);
    SkipContinuedLine(cursor);
  }
  if (IsLineStop(PeekText(*cursor))) {
    SkipLineEnds(cursor);
    return NameEnd::kLast;
  }
  return NameEnd::kMore;
}

// Reads a list of at most maxNames names into names[i] (nameBytes each). With
// `base`, a first token that starts with a digit is the number of the first name.
bool ReadNameList(ByteReader* cursor, char* names, size_t nameBytes, int32_t maxNames,
                  int32_t* count, int32_t* base) {
  *count = 0;
  if (base != nullptr) {
    *base = 0;
    char first[kIndexMediaNameBytes];
    ByteReader probe = *cursor;
    const NameEnd end = ReadName(&probe, first, nameBytes - 1);
    if (end == NameEnd::kBad) return false;
    if (first[0] >= '0' && first[0] <= '9') {
      *base = ToNumber(first);
      *cursor = probe;
      if (end == NameEnd::kLast) return true;
    }
  }
  for (;;) {
    if (*count >= maxNames) return false;
    const NameEnd end =
        ReadName(cursor, names + static_cast<size_t>(*count) * nameBytes, nameBytes - 1);
    if (end == NameEnd::kBad) return false;
    ++*count;
    if (end == NameEnd::kLast) return true;
  }
}

// Position of `token` in a list; a name listed twice takes its first position.
int32_t FindName(const char* names, size_t nameBytes, int32_t count, const char* token) {
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(names + static_cast<size_t>(i) * nameBytes, token) == 0) return i;
  }
  return -1;
}

struct HeaderKey {
  const char* text;
  IndexColumn column;
};
constexpr HeaderKey kHeaderKeys[] = {
    {"CMM-ID", kColCmmId},      {"INK-ID", kColInkId},       {"SMB-ID", kColSmbId},
    {"cSMB-ID", kColSmbId},     {"ubec_dither", kColDither}, {"ubec_vinfo", kColVinfo},
    {"Halftone", kColHalftone}, {"media", kColMedia},        {"H-RES", kColHRes},
    {"V-RES", kColVRes},        {"DocType", kColDocType},    {"subType", kColSubType},
    {"OUT_BIT", kColOutBit},    {"ink_set", kColInkSet},     {"Micro", kColMicro},
};

void ReadHeader(const char* const* tokens, int32_t count, IndexRow* row) {
  for (int32_t& c : row->column) c = -1;
  row->column[kColCmmId] = 0;  // a header without "CMM-ID" takes column 0
  for (int32_t i = 0; i < count; ++i) {
    for (const HeaderKey& key : kHeaderKeys) {
      if (std::strcmp(tokens[i], key.text) == 0) row->column[key.column] = i;
    }
  }
}

bool CopyName(const char* token, char (&out)[kExtNameBytes]) {
  const size_t n = std::strlen(token);
  if (n > kNameChars) return false;
  std::memcpy(out, token, n + 1);
  return true;
}

// Fills the row's fields from its tokens; false when a name is in no list or a text
// is too long. Only the numeric fields start again at -1: a row without an ink_set or
// Micro token keeps the text the row before it left.
bool ParseRow(const char* const* tokens, int32_t count, IndexRow* row) {
  row->cmmId = row->halftoneIndex = row->docTypeIndex = row->mediaNumber = -1;
  row->subType = row->hRes = row->vRes = row->outBit = -1;
  row->inkId = row->smbId = row->ubecDither = row->ubecVinfo = -1;
  for (int32_t i = 0; i < count; ++i) {
    const char* t = tokens[i];
    int32_t c = 0;
    while (c < kIndexColumns && row->column[c] != i) ++c;
    switch (c) {
      case kColCmmId:
        row->cmmId = ToNumber(t);
        break;
      case kColInkId:
        row->inkId = ToNumber(t);
        break;
      case kColSmbId:
        row->smbId = ToNumber(t);
        break;
      case kColDither:
        row->ubecDither = ToNumber(t);
        break;
      case kColVinfo:
        row->ubecVinfo = ToNumber(t);
        break;
      case kColHalftone:
        row->halftoneIndex =
            FindName(&row->halftoneNames[0][0], kIndexShortNameBytes, row->halftoneCount, t);
        if (row->halftoneIndex < 0) return false;
        break;
      case kColMedia: {
        const int32_t at =
            FindName(&row->mediaNames[0][0], kIndexMediaNameBytes, row->mediaCount, t);
        if (at < 0) return false;
        row->mediaNumber = row->mediaBase + at;
        break;
      }
      case kColHRes:
        row->hRes = ToNumber(t);
        break;
      case kColVRes:
        row->vRes = ToNumber(t);
        break;
      case kColDocType:
        row->docTypeIndex =
            FindName(&row->docTypeNames[0][0], kIndexShortNameBytes, row->docTypeCount, t);
        if (row->docTypeIndex < 0) return false;
        break;
      case kColSubType:
        row->subType = ToNumber(t);
        break;
      case kColOutBit:
        row->outBit = ToNumber(t);
        break;
      case kColInkSet:
        if (row->column[kColInkSet] == 0) {
          row->inkSet[0] = '\0';
        } else if (!CopyName(t, row->inkSet)) {
          return false;
        }
        break;
      case kColMicro:
        if (!CopyName(t, row->micro)) return false;
        break;
      default:
        break;  // a column the extended set does not read
    }
  }
  return true;
}

bool RowMatches(const ExtendedTableSet& set, const IndexRow& row) {
  const EngineCopy& e = set.engineCopy;
  return row.halftoneIndex == e.halftoneMethod && row.docTypeIndex == set.wantDocType &&
         row.mediaNumber == set.wantMedia && row.subType == set.wantSubType && row.hRes == e.hRes &&
         row.vRes == e.vRes && row.outBit == e.bitsPerDot;
}

// Finds the first "//" at or after the cursor, before the text ends.
bool FindSlashes(ByteReader* cursor) {
  while (!AtTextEnd(*cursor)) {
    uint8_t next = 0;
    if (PeekText(*cursor) == '/' && cursor->U8At(cursor->pos() + 1, &next) && next == '/') {
      return true;
    }
    Advance(cursor);
  }
  return false;
}

}  // namespace

int32_t readIndex(std::span<const uint8_t> text, ExtendedTableSet* set) {
  if (set == nullptr) return HT_ERR_PARAM;
  IndexRow& row = set->row;
  ByteReader cursor(text);
  char line[kIndexLineBytes];
  const char* tokens[kIndexLineBytes];

  // Format line: the first logical line with "//"; the number follows it.
  for (;;) {
    if (AtTextEnd(cursor) || !ReadLogicalLine(&cursor, line)) return HT_ERR_MODE;
    const char* slashes = std::strstr(line, "//");
    if (slashes == nullptr) continue;
    char number[kIndexLineBytes];
    size_t n = 0;
    for (const char* p = slashes + 2; *p != '\0' && *p != ' '; ++p) number[n++] = *p;
    number[n] = '\0';
    set->version = ToNumber(number);
    if (set->version < kMinVersion) return HT_ERR_MODE;
    break;
  }
  SkipLine(&cursor);  // one marker per column, not read

  if (!ReadLogicalLine(&cursor, line)) return HT_ERR_MODE;
  ReadHeader(tokens, SplitTokens(line, tokens), &row);
  if (row.column[kColInkSet] > 0 && row.column[kColInkSet] != row.column[kColOutBit] + 1) {
    return HT_ERR_MODE;
  }

  // The name lists follow the first "//" after the header; the rows are read from
  // the header on with their own cursor.
  ByteReader names = cursor;
  if (!FindSlashes(&names)) return HT_ERR_MODE;
  SkipLine(&names);
  if (!ReadNameList(&names, &row.halftoneNames[0][0], kIndexShortNameBytes, kIndexShortNames,
                    &row.halftoneCount, nullptr) ||
      !ReadNameList(&names, &row.mediaNames[0][0], kIndexMediaNameBytes, kIndexMediaNames,
                    &row.mediaCount, &row.mediaBase) ||
      !ReadNameList(&names, &row.docTypeNames[0][0], kIndexShortNameBytes, kIndexShortNames,
                    &row.docTypeCount, nullptr)) {
    return HT_ERR_MODE;
  }

  for (;;) {
    if (AtTextEnd(cursor) || !ReadLogicalLine(&cursor, line) || HasSlashes(line)) {
      return HT_ERR_MODE;  // no row matched
    }
    if (!ParseRow(tokens, SplitTokens(line, tokens), &row)) return HT_ERR_MODE;
    if (RowMatches(*set, row) && row.cmmId > 0) break;
  }

  set->cmmIndex = row.cmmId;
  set->inkIdIndex = row.inkId;
  set->smbIndex = row.smbId;
  set->ditherIndex = row.ubecDither;
  set->vinfoIndex = row.ubecVinfo;
  std::memcpy(set->inkSetName, row.inkSet, sizeof set->inkSetName);
  std::memcpy(set->microName, row.micro, sizeof set->microName);
  set->tables.smbIndex = set->smbIndex;
  set->tables.ditherIndex = set->ditherIndex;
  set->tables.vinfoIndex = set->vinfoIndex;
  return HT_OK;
}

}  // namespace dotgen
