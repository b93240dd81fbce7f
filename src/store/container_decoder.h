// Packed table container: the decoder that every resource passes through.
//
// Stored form (little-endian): 8-byte magic, packed length L (bytes from offset 12
// to the end), unpacked size N (also the stream's count word), the bit stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/memory.h"
#include "store/adaptive_code.h"

namespace dotgen {

inline constexpr uint8_t kPackedMagic[8] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, 0xB9};
inline constexpr uint8_t kPackedClutMagicLast = 0xBA;  // byte 7 of a packed CLUT block
inline constexpr size_t kPackedStreamOffset = 12;      // the stream starts with N

// The most bytes one stream byte can yield: every code is at least one bit long and
// one symbol writes at most kMaxCopy bytes. Bytes past the end of a stream read as
// zero, so a stream could go on yielding from them; the packer keeps enough of its
// zero tail that no table needs more than this.
inline constexpr uint32_t kMaxBytesPerStreamByte = 8 * kMaxCopy;

// The largest unpacked size a blob may declare for a stream of `streamLength` bytes
// (count word included): what the bytes after the count word can yield, and never more
// than the largest table of the module layout (kMaxTableBytes).
uint64_t MaxUnpackedSize(uint32_t streamLength);

// One unpack operation's state; the output buffer outlives single blobs and is
// reused while it is large enough.
struct ContainerDecoder {
  uint16_t decodeTable[kDecodeTableSize];  // symbol of the next 12 stream bits
  uint8_t codeLength[kSymbolCount];
  uint16_t frequency[kSymbolCount];
  uint32_t counter;  // symbols since the last rebuild, offset as the scheme says
  uint8_t window[kWindowSize];
  uint8_t* outputEnd;
  uint8_t* outputCursor;
  uint16_t permutation[kSymbolCount];
  RebuildNode tree[kTreeNodeCount];
  HtHandle selfHandle;
  HtHandle outputHandle;
  uint8_t* output;
  uint32_t outputCapacity;
  // The fast decoder's table: symbol and code length in one entry, one lookup
  // per symbol. The plain decoder uses decodeTable and codeLength instead.
  uint16_t symbolAndLength[kDecodeTableSize];
};

// HT_ERR_ALLOC for a null output or failed allocation, HT_ERR_LOCK when the lock fails.
int32_t DecoderCreate(ContainerDecoder** decoderOut);

// Hands out the table of a resource: the decoded copy (owned by the decoder, valid until the next
// unpack or the destroy) or, for a resource that is not packed, the resource itself. HT_ERR_UNPACK
// for null arguments, a stream that does not decode, a packed length that reaches past the end
// of the resource, or an unpacked size above MaxUnpackedSize (refused before any allocation); HT_ERR_CLUT or HT_ERR_ALLOC..HT_ERR_FREE from the CLUT reorder;
// HT_ERR_ALLOC..HT_ERR_FREE from the output buffer.
int32_t UnpackBlob(ContainerDecoder* decoder, std::span<const uint8_t> blob,
                   std::span<const uint8_t>* data);

// Releases the output buffer and the decoder; HT_ERR_FREE for a null decoder, else the
// last unlock (HT_ERR_UNLOCK) or free (HT_ERR_FREE) failure, else 0.
int32_t DecoderDestroy(ContainerDecoder* decoder);

// Decodes one stream (count word first) into out[0, room). Returns the number of
// bytes written, or 0 when the stream is shorter than its count word, has the
// count 0, holds symbol 256 or would write more than room bytes.
uint32_t DecodeStream(ContainerDecoder* decoder, std::span<const uint8_t> stream, uint8_t* out,
                      uint32_t room);
// The plain form of DecodeStream: 32-bit accumulator filled byte by byte, copies
// through the 16 KB window. Same result and bytes; tests hold the two equal.
uint32_t DecodeStreamReference(ContainerDecoder* decoder, std::span<const uint8_t> stream,
                               uint8_t* out, uint32_t room);

// Where the table of a CLUT block lies: offset from the block start, length in
// bytes, and the plane count (which divides the length).
struct ClutTable {
  size_t offset;
  size_t length;
  uint32_t planes;
};

// Finds the table of an "RK" CLUT block; 0 or HT_ERR_CLUT for a malformed block.
int32_t ClutTableFind(std::span<const uint8_t> block, ClutTable* table);

// Rewrites the plane-major table of a decoded CLUT block into pixel-major order in
// place. 0, HT_ERR_CLUT for a malformed block (left as it is), HT_ERR_ALLOC..HT_ERR_FREE from the
// temporary blocks.
int32_t ClutReorder(uint8_t* block, size_t length);

}  // namespace dotgen
