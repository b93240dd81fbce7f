// The print setting a job runs on and the library's parameter blocks made from it. A
// setting is one row of the data module's ID table, classic (document type BASE, the
// screen method) or extended (document type EXTEND, screen or error diffusion); the
// blocks are made from the row and the user's options here and nowhere else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "host_directory.h"
#include "job_options.h"
#include "module_loader.h"
#include "settings.h"

namespace dotgen::host {

enum class RowKind { kClassic, kExtended };

// Ink-set rows of the extended rows' two layouts: eight inks, ten inks.
constexpr int32_t kEightInkLayout = 9;
constexpr int32_t kTenInkLayout = 16;

// The module a job prints with and the row that serves it.
struct JobSetting {
  RowKind kind = RowKind::kClassic;
  LoadedModule module;
  ModuleSettings settings;
  int32_t row = -1;

  const IdTableRow& Row() const { return settings.store->rows[row]; }
};

// Loads the module and finds the row for the job: a classic row (FindRow) or, for
// job.extended, the first extended row of the job's method (from dottab_ext.res unless
// the job names a module). False with the reason, which lists what is served.
bool ChooseSetting(const JobOptions& job, JobSetting* out, std::string* error);

// What the blocks take besides the row.
struct ParamsRequest {
  RowKind kind = RowKind::kClassic;
  int32_t inkSetRow = 15;
  int32_t inputKind = 0;
  int32_t maxWidth = 0;
  const std::vector<uint8_t>* inkMeasurements = nullptr;  // key 512; null or empty: none
  const ToneAdjust* tone = nullptr;                       // extended rows only
};

// The engine's input kind: four colorants or eight separated inks on the classic rows;
// an RGB pixel (the library takes its grey) or 16-bit separated inks, eight or ten, on
// the extended rows.
int32_t InputKindFor(RowKind kind, bool separated, int32_t inkSetRow);

// The blocks of one context. HtInitParams points into the object, so it stays where
// it was made.
struct ContextParams {
  HostDirectory directory;
  ToneAdjust tone{};
  TableSetParams tableSet{};
  EngineParams engine{};
  HtInitParams init{};

  ContextParams() = default;
  ContextParams(const ContextParams&) = delete;
  ContextParams& operator=(const ContextParams&) = delete;
};

// Fills *out for a context on `row` of `module`. Without a row only the document type
// and the ink-set row are set, which is what the output colour order reads.
void MakeContextParams(const IdTableRow* row, const ParamsRequest& request, const void* module,
                       ContextParams* out);

}  // namespace dotgen::host
