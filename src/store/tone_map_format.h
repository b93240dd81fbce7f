// Parts of a tone map that its readers share: names and the fixed 16-byte fields they
// are compared with, the version-2 name lists {n, n entries {m, m name bytes ending in
// a zero byte, value}}, and the version-1 records {uint16 length, tag, data}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_reader.h"

namespace dotgen {

inline constexpr size_t kToneMapNameField = 16;

// True when the stored name (without its zero byte) equals the text of the field,
// which runs up to its first zero byte or its end.
bool ToneMapNameIs(std::span<const uint8_t> name, const char (&field)[kToneMapNameField]);

// The stored name that starts at the reader's cursor, up to its zero byte; the cursor
// moves past the zero byte. False when no zero byte follows.
[[nodiscard]] bool ToneMapTakeName(ByteReader& in, std::span<const uint8_t>* name);

// Looks a text up in the name list at offset: the value of the first entry whose name
// equals it, kNoValue (254) when none does; `entries` gets the list's entry count.
// False for a malformed list: one that runs past the block, a name without its zero
// byte, or a value of 254 or 255 met before the match.
[[nodiscard]] bool ToneMapNameLookup(const ByteReader& map, uint32_t offset,
                                     const char (&text)[kToneMapNameField], uint8_t* value,
                                     uint8_t* entries);

// The version-1 record at the reader's cursor: its whole length (at least the head),
// tag and data; the cursor moves past it. False when it runs past the bytes.
[[nodiscard]] bool ToneMapTakeRecord(ByteReader& in, uint16_t* length, uint8_t* tag,
                                     ByteReader* data);

}  // namespace dotgen
