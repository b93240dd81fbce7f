// Text primitives of the ID table reader: lines, fields and numbers over a cursor.
//
// The cursor is a ByteReader over the table text; its position is the read point.
// The text ends at NUL, at 0x1A or at the end of the span, whichever comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_reader.h"

namespace dotgen {

inline constexpr size_t kIdLineBytes = 512;   // line buffer: 511 bytes and the NUL
inline constexpr size_t kIdFieldBytes = 256;  // field buffer: 255 bytes and the NUL

// The byte at the cursor; the end of the span reads as NUL.
uint8_t PeekText(const ByteReader& cursor);

// True when the cursor stands at NUL, 0x1A or the end of the span.
bool AtTextEnd(const ByteReader& cursor);

// Copies the line at the cursor into `buffer` ("@" becomes a blank) and NUL-terminates
// it, then steps over every following CR and LF. Returns the line's full length; when
// that is not below buffer.size() the buffer holds only the first buffer.size() - 1
// bytes. An empty buffer receives nothing.
size_t ReadLine(ByteReader* cursor, std::span<char> buffer);

// Reads one field into `buffer` and NUL-terminates it. Separators (TAB, blank) before
// it are skipped; the field stops at TAB, blank, CR, LF, NUL, 0x1A or "@". At "@" the
// cursor steps over it and skips the rest of that line, so the next field comes from
// the next line. Returns the field's full length (0: end of the line); the buffer keeps
// at most buffer.size() - 1 bytes of it.
size_t ReadField(ByteReader* cursor, std::span<char> buffer);

// The length ReadField would return, without moving the cursor.
size_t FieldLength(const ByteReader& cursor);

// Index of the first field of the line equal to `key` (exact bytes), or -1 when the
// line ends first. The line ends at CR, LF, NUL, 0x1A or the end of the span.
int32_t ColumnOf(std::span<const uint8_t> line, const char* key);

// Decimal value of a NUL-terminated field: every "-" makes the result negative, every
// other byte ch adds (ch - '0') after multiplying by 10. 32-bit wrap-around arithmetic;
// bytes are not validated.
int32_t ToNumber(const char* text);

}  // namespace dotgen
