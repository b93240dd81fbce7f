// What the user asks a dotgen command for: the command line read into options, and the
// options of a halftone job (classic or extended rows) checked and filled in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "colour_manage.h"
#include "dotgen/dotgen.h"
#include "soft_proof.h"

namespace dotgen::host {

struct JobOptions {
  std::string input;
  std::string outDir;
  std::string module;  // empty: the default module (dottab_ext.res for extended rows)
  int32_t hRes = 1440, vRes = 720;
  int32_t bits = 2;
  int32_t inkSetRow = 15;
  bool separated = false;                // eight ink values per pixel instead of four colorants
  int32_t media = 0;                     // 0: the first media that serves the other settings
  int32_t subType = -1;                  // -1: any sub-type
  std::vector<uint8_t> inkMeasurements;  // key-512 list; empty: none
  int32_t linesPerCall = 2;
  int32_t pages = 1;
  // RGB to device values: through the setting's output profile, or (naiveColour, and
  // for a setting without a profile) by grey-component replacement.
  bool naiveColour = false;
  ColourRequest colour;
  ProofWhite proofWhite = ProofWhite::kPaper;
  // The extended rows (--doc extended): the method's rows and the tone adjustment.
  bool extended = false;
  int32_t method = 3;  // 3: screen, 1: error diffusion
  ToneAdjust tone{0, 0, 100, 0, 0, 0, 0, 0, 0};
  // --verbose: a refusal says more than its one line (the settings that serve).
  bool verbose = false;
};

// The command line after the command word: options by name, and the one positional
// argument.
struct CommandLine {
  std::map<std::string, std::string> options;
  std::string positional;
};

// Reads argv[2...]; false with a one-line reason (an unknown option, a missing value).
// --verbose is the one option without a value.
bool ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error);

// Fills the job from the options the commands share; false with a one-line reason.
bool ReadJobOptions(const CommandLine& line, JobOptions* job, std::string* error);

// Reads --doc, --method and the tone options of the extended rows, for the commands
// that print (halftone, slut); without --doc the job stays on the classic rows. With
// it, the job prints eight inks (ink-set row 9) unless --inks says otherwise.
bool ReadExtendedOptions(const CommandLine& line, JobOptions* job, std::string* error);

}  // namespace dotgen::host
