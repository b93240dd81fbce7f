// One halftone job: an image through the public API into dot planes and a preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour_manage.h"
#include "soft_proof.h"

namespace dotgen::host {

struct JobOptions {
  std::string input;
  std::string outDir;
  std::string module;  // empty: the default module
  int32_t hRes = 1440, vRes = 720;
  int32_t bits = 2;
  int32_t inkSetRow = 15;
  bool separated = false;  // eight ink values per pixel instead of four colorants
  int32_t media = 0;       // 0: the first media that serves the other settings
  int32_t subType = -1;    // -1: any sub-type
  std::vector<uint8_t> inkMeasurements;  // key-512 list; empty: none
  int32_t linesPerCall = 2;
  int32_t pages = 1;
  // RGB to device CMYK: through the setting's output profile, or (naiveColour, and
  // for a setting without a profile) by grey-component replacement.
  bool naiveColour = false;
  ColourRequest colour;
  ProofWhite proofWhite = ProofWhite::kPaper;
};

// Runs the job; prints progress and a summary. Returns the process exit code; every
// failure is reported as one line on stderr.
int RunHalftone(const JobOptions& options);

// Creates a folder and any missing parents, as mkdir -p does.
bool MakeDirectories(const std::string& path);

}  // namespace dotgen::host
