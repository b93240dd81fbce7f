// The rastertodotgen filter: CUPS raster in, dot stream (dot_stream.h) out.
#pragma once

#include <cstdint>
#include <string>

namespace dotgen::host {

struct FilterOptions {
  std::string module;      // data module; empty: the default one
  int32_t bits = 2;        // bits per dot of the output (DotgenBits)
  int32_t inkSetRow = 15;  // ink-set row of the output planes (DotgenInkSet)
};

// Reads every page of the raster on inFd and writes the dot stream to outFd. Progress
// and errors go to stderr as CUPS reads them ("INFO:", "PAGE:", "ERROR:" lines).
// Returns 0 when every page was written, else 1 after exactly one "ERROR:" line; the
// output then holds whole pages only.
int RunRasterFilter(const FilterOptions& options, int inFd, int outFd);

}  // namespace dotgen::host
