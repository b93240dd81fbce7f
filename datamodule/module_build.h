// Assembles every resource of the data module into one resource image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_writer.h"

namespace dotgen::datamodule {

enum class StoredForm {
  kPlain,       // stored as made
  kPacked,      // packed container, plain magic
  kPackedClut,  // packed container, CLUT magic: the table is stored plane by plane
};

// What the build did with one table, for the generator's report.
struct TableRecord {
  int32_t index;
  StoredForm form;
  size_t tableBytes;   // as the consumer sees it
  size_t storedBytes;  // in the image
};

struct BuildReport {
  std::vector<TableRecord> tables;
  std::vector<std::pair<std::string, double>> seconds;  // per stage
  std::vector<std::string> notes;                       // design choices worth a line
};

// The resource image of the module. Deterministic: the same bytes on every run.
Bytes BuildModuleImage(BuildReport* report);

}  // namespace dotgen::datamodule
