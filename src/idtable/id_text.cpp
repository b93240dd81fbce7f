// Line, field and number primitives of the ID table reader.
#include "idtable/id_text.h"

#include <cstring>

namespace dotgen {
namespace {

constexpr uint8_t kEndOfFile = 0x1A;

bool IsLineStop(uint8_t b) { return b == '\r' || b == '\n' || b == 0 || b == kEndOfFile; }
bool IsSeparator(uint8_t b) { return b == '\t' || b == ' '; }
bool IsFieldStop(uint8_t b) { return IsSeparator(b) || IsLineStop(b) || b == '@'; }

// Callers advance only over a byte that PeekText saw inside the span, so the step
// cannot fail; the end of the span reads as NUL, which stops every loop.
void Advance(ByteReader* cursor) { (void)cursor->Skip(1); }

// Steps over the CR and LF bytes that end a line.
void SkipLineEnds(ByteReader* cursor) {
  for (uint8_t b = PeekText(*cursor); b == '\r' || b == '\n'; b = PeekText(*cursor)) {
    Advance(cursor);
  }
}

// Moves the cursor over one field as ReadField does; writes where the field's bytes
// start and how many there are.
size_t ScanField(ByteReader* cursor, size_t* start) {
  while (IsSeparator(PeekText(*cursor))) Advance(cursor);
  *start = cursor->pos();
  uint8_t b = PeekText(*cursor);
  if (b == '\r' || b == '\n' || b == kEndOfFile) return 0;
  while (!IsFieldStop(PeekText(*cursor))) Advance(cursor);
  size_t length = cursor->pos() - *start;
  if (PeekText(*cursor) == '@') {
    Advance(cursor);
    ReadLine(cursor, {});
  }
  return length;
}

}  // namespace

uint8_t PeekText(const ByteReader& cursor) {
  uint8_t b = 0;
  if (!cursor.U8At(cursor.pos(), &b)) return 0;
  return b;
}

bool AtTextEnd(const ByteReader& cursor) {
  uint8_t b = PeekText(cursor);
  return b == 0 || b == kEndOfFile;
}

size_t ReadLine(ByteReader* cursor, std::span<char> buffer) {
  size_t length = 0;
  for (uint8_t b = PeekText(*cursor); !IsLineStop(b); b = PeekText(*cursor)) {
    if (length + 1 < buffer.size()) buffer[length] = b == '@' ? ' ' : static_cast<char>(b);
    ++length;
    Advance(cursor);
  }
  if (!buffer.empty()) buffer[length < buffer.size() ? length : buffer.size() - 1] = '\0';
  SkipLineEnds(cursor);
  return length;
}

size_t ReadField(ByteReader* cursor, std::span<char> buffer) {
  size_t start = 0;
  size_t length = ScanField(cursor, &start);
  if (buffer.empty()) return length;
  size_t kept = length < buffer.size() ? length : buffer.size() - 1;
  std::span<const uint8_t> bytes;
  if (kept > 0 && cursor->BytesAt(start, kept, &bytes)) {
    std::memcpy(buffer.data(), bytes.data(), kept);
  } else {
    kept = 0;
  }
  buffer[kept] = '\0';
  return length;
}

size_t FieldLength(const ByteReader& cursor) {
  ByteReader probe = cursor;
  size_t start = 0;
  return ScanField(&probe, &start);
}

int32_t ColumnOf(std::span<const uint8_t> line, const char* key) {
  ByteReader cursor(line);
  size_t keyLength = std::strlen(key);
  for (int32_t column = 0;; ++column) {
    size_t start = 0;
    size_t length = ScanField(&cursor, &start);
    if (length == 0) return -1;
    std::span<const uint8_t> field;
    if (length == keyLength && cursor.BytesAt(start, length, &field) &&
        std::memcmp(field.data(), key, length) == 0) {
      return column;
    }
  }
}

int32_t ToNumber(const char* text) {
  uint32_t value = 0;
  bool negative = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '-') {
      negative = true;
    } else {
      value = value * 10u + static_cast<uint32_t>(static_cast<uint8_t>(*p) - uint8_t{'0'});
    }
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace dotgen
