// The adaptive prefix code of packed tables: alphabet, classes and the rebuild.
//
// Literals and match codes share one alphabet of 392 symbols. The code is rebuilt
// from running symbol counts; the decoder and the packer run the same rebuild at the
// same points, so both sides always hold the same code.
#pragma once

#include <cstdint>
#include <span>

namespace dotgen {

inline constexpr int kSymbolCount = 392;
inline constexpr int kLiteralCount = 256;      // 0..255: a literal byte
inline constexpr int kInvalidSymbol = 256;     // never in a valid stream
inline constexpr int kFirstMatchSymbol = 257;  // 257 + 9 * distanceClass + lengthClass
inline constexpr int kLengthClasses = 9;       // 0 = repeat, 1..8
inline constexpr int kDistanceClasses = 15;    // 0 = repeat, 1..14
inline constexpr int kCodeBits = 12;           // longest code; decode table index width
inline constexpr int kDecodeTableSize = 1 << kCodeBits;
inline constexpr int kTreeNodeCount = kSymbolCount - 1;

// Counter scheme: the first rebuild comes 1096 symbols after the start, every later
// one 3704 symbols after the previous, so a frequency total never exceeds 4096.
inline constexpr uint32_t kRebuildAt = 4096;
inline constexpr uint32_t kCounterAtStart = 3000;
inline constexpr uint32_t kCounterAfterRebuild = kSymbolCount;

inline constexpr uint32_t kWindowSize = 16384;
inline constexpr uint32_t kWindowMask = kWindowSize - 1;
inline constexpr uint32_t kMaxDistance = kWindowSize - 1;  // class 14: 8192..16383
inline constexpr uint32_t kMinCopy = 3;                    // length value 1
inline constexpr uint32_t kMaxCopy = 257;                  // length value 255

// A node of the code tree: children are leaf positions in the sorted list
// (0..391) or kSymbolCount + internal node number.
struct RebuildNode {
  int32_t first;
  int32_t second;
  int32_t weight;
};

// The arrays the rebuild works on. frequency holds the running counts on entry and
// all 1 on exit. The outputs a caller does not use may be empty: codes (the
// packer's), decodeTable or symbolAndLength (4096 entries each when present).
struct CodeTables {
  std::span<uint16_t> decodeTable;
  std::span<uint8_t, kSymbolCount> codeLength;
  std::span<uint16_t, kSymbolCount> frequency;
  std::span<uint16_t, kSymbolCount> permutation;
  std::span<RebuildNode, kTreeNodeCount> tree;
  std::span<uint16_t> codes;  // kSymbolCount entries
  // The decode table with each entry's code length beside the symbol
  // (symbol | length << kEntryLengthShift): one lookup per symbol.
  std::span<uint16_t> symbolAndLength;
};

inline constexpr int kEntryLengthShift = 9;  // symbols fit 9 bits, lengths 4
inline constexpr uint16_t kEntrySymbolMask = (1u << kEntryLengthShift) - 1;

// Rebuilds code lengths, the decode table (and the codes) from the frequencies,
// then sets every frequency to 1 and *counter to kCounterAfterRebuild.
void RebuildCode(const CodeTables& tables, uint32_t* counter);

// Class of a distance 1..16383 (1..14) and of a length value 1..255 (1..8): the
// number of bits of the value. The value is 2^(class-1) plus class-1 extra bits.
inline int ValueClass(uint32_t value) { return value == 0 ? 0 : 32 - __builtin_clz(value); }

inline int MatchSymbol(int distanceClass, int lengthClass) {
  return kFirstMatchSymbol + kLengthClasses * distanceClass + lengthClass;
}

}  // namespace dotgen
