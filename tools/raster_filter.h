// The rastertodotgen filter: CUPS raster in, dot stream (dot_stream.h) out.
#pragma once

#include <cstdint>
#include <string>

#include "colour_manage.h"

namespace dotgen::host {

struct FilterOptions {
  std::string module;      // data module; empty: the default one
  int32_t bits = 2;        // bits per dot of the output (DotgenBits)
  int32_t inkSetRow = 15;  // ink-set row of the output planes (DotgenInkSet)
  // How RGB and grey rasters become device C, M, Y, K (DotgenIntent): through the
  // setting's output profile with this intent, from sRGB unless the page header
  // names another colour space.
  Intent intent = Intent::kPerceptual;
  uint32_t copies = 1;   // copies the filter makes of the job's pages
  bool collate = true;   // with copies: 1 2 3 1 2 3, else 1 1 2 2 3 3
  // The job was not raster: an earlier filter made the raster (and reports its own
  // failure when it makes none).
  bool rasterFromEarlierFilter = false;
};

// The job's options as the queue gives them: the PPD file's defaults (ppdPath, may be
// null or empty for none), then the job's options marked over them (`options`, the
// filter's fifth argument), and the copies argument, which the filter makes itself
// only for raster input (`contentType`, CUPS's CONTENT_TYPE, null or a raster type)
// and when the PPD asks for manual copies (or there is none). False with a one-line
// reason.
bool ReadFilterOptions(const char* ppdPath, const char* options, const char* copies,
                       const char* contentType, FilterOptions* out, std::string* error);

// Reads every page of the raster on inFd and writes the dot stream to outFd. Progress
// and errors go to stderr as CUPS reads them ("INFO:", "PAGE:", "ERROR:" lines).
// Returns 0 when every page was written, else 1 after exactly one "ERROR:" line; the
// output then holds whole pages only.
int RunRasterFilter(const FilterOptions& options, int inFd, int outFd);

}  // namespace dotgen::host
