// The print settings a data module serves, read through the library's ID-table reader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "idtable/id_table.h"

namespace dotgen::host {

struct ModuleSettings {
  std::unique_ptr<IdRowStore> store = std::make_unique<IdRowStore>();
  int32_t rowCount = 0;
};

// Reads resource 0 of the module; false with a one-line reason.
bool ReadSettings(const void* module, ModuleSettings* out, std::string* error);

// One line per row: method, document type, media, resolutions, bits, table indices.
void PrintSettings(const ModuleSettings& settings);

// What the user asked for; 0 means "any".
struct SettingsRequest {
  int32_t hRes = 0, vRes = 0, bits = 0, media = 0;
  int32_t subType = -1;  // -1: any
};

// The last row serving the request with the halftone method "DITHER" (index 3) and
// the default document type, or -1.
int32_t FindRow(const ModuleSettings& settings, const SettingsRequest& request);

// The combinations the module serves, as lines for an error message.
std::vector<std::string> Combinations(const ModuleSettings& settings);

// What the classic rows of the module at `modulePath` (empty: the default one) serve,
// for the usage text: the resolutions, dot bits and media, and the ink-set rows that
// open a context on the first row. Lines end in a newline; the reason the module
// cannot be read when it cannot.
std::string ServedSummary(const std::string& modulePath);

}  // namespace dotgen::host
