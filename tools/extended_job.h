// Halftone jobs on the extended table set (document type 7): settings rows chosen by
// method, tone adjustment from the command line, grey or RGB input at 8 bits per
// sample and separated 16-bit input from 16-bit PNGs, eight or ten planes.
#pragma once

#include <map>
#include <string>

#include "dotgen/dotgen.h"
#include "halftone_job.h"
#include "module_loader.h"
#include "settings.h"

namespace dotgen::host {

// Valued options of an extended job, for the command-line parser.
extern const char* const kExtendedOptions[];
extern const int kExtendedOptionCount;

struct ExtendedOptions {
  int32_t method = 3;  // 3: screen, 1: error diffusion
  ToneAdjust tone{0, 0, 100, 0, 0, 0, 0, 0, 0};
};

// Reads --method and the tone options; false with a one-line reason naming the option.
bool ReadExtendedOptions(const std::map<std::string, std::string>& options, ExtendedOptions* out,
                         std::string* error);

// What an extended job prints with: the module (dottab_ext.res unless the job names
// one), the row that serves the job's settings and method, and the parameter blocks of
// a context on that row. The engine's input kind and width are left to the caller;
// the tone adjustment points into the ExtendedOptions, which must outlive this.
struct ExtendedSetting {
  LoadedModule module;
  ModuleSettings settings;
  int32_t row = -1;
  TableSetParams tableSet{};
  EngineParams engine{};
  HtInitParams init{};

  ExtendedSetting() = default;
  ExtendedSetting(const ExtendedSetting&) = delete;
  ExtendedSetting& operator=(const ExtendedSetting&) = delete;
  const IdTableRow& Row() const { return settings.store->rows[row]; }
};

// Fills *out for the job; false with a one-line reason.
bool FindExtendedSetting(const JobOptions& job, const ExtendedOptions& extended,
                         ExtendedSetting* out, std::string* error);

// Runs the job on the extended rows; prints a summary. Returns the exit code; a failure
// is one line on stderr.
int RunExtendedHalftone(const JobOptions& job, const ExtendedOptions& extended);

}  // namespace dotgen::host
