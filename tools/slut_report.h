// A readable listing of an E3 S-LUT block: one line per chunk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace dotgen::host {

// Prints the total and one line per chunk (index, offset, tag, length, content),
// walking the block with the bounded reader. False with a reason when a chunk runs
// past the block or the end chunk is missing.
bool PrintSlut(std::span<const uint8_t> block, std::FILE* out, std::string* error);

}  // namespace dotgen::host
