// Packing side of the packed table container, for the data-module build and tests.
// Not part of the engine library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dotgen {

enum class PackForm {
  kPlain,  // magic ending B9: handed out as decoded
  kClut,   // magic ending BA: an "RK" CLUT block, stored plane-major
};

struct PackOptions {
  int maxChain = 256;         // hash-chain candidates looked at per position
  int niceLength = 128;       // a match this long ends the search and is taken
  bool optimal = true;        // cheapest path over each block (else greedy matching)
  bool lazy = true;           // greedy matching: try the next position first
  bool literalsOnly = false;  // one literal symbol per byte (tests)
  int passes = 3;             // each pass priced by the code of the one before
};

// Packs a table into a blob that UnpackBlob turns back into the same bytes. False
// for an empty table (a count of 0 names no table), for one larger than the layout
// allows (kMaxTableBytes) and, for kClut, for a block whose CLUT table cannot be found.
bool PackTable(std::span<const uint8_t> table, PackForm form, std::vector<uint8_t>* blob,
               const PackOptions& options = {});

// The stream alone: count word, then the bits; trailing zero bytes are left off
// since the decoder reads zeros past the end, as long as the stream stays long
// enough for its size (MaxUnpackedSize).
std::vector<uint8_t> EncodeStream(std::span<const uint8_t> data, const PackOptions& options = {});

// Plane-major form of a CLUT block: the inverse of ClutReorder. False when the
// block's CLUT table cannot be found.
bool ClutToPlaneMajor(std::span<const uint8_t> block, std::vector<uint8_t>* out);

}  // namespace dotgen
