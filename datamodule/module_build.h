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
  bool extended;  // in the extended module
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

// The two resource images: the documented module (dottab.res) and the extended
// module (dottab_ext.res), which holds every setting the documented module lacks:
// rows of document type EXTEND, their ink blocks, dot tables, ink responses and a
// tone map with their layouts, and the same screens and matrix offsets (made once);
// and classic rows of document type BASE, sub-types 1 to 3, with the source
// profiles, colour blocks, ink-path tables and grade tables they name.
// Deterministic: the same bytes on every run.
struct ModuleImages {
  Bytes module;
  Bytes extended;
  // Their checksums, kept beside them (module_checksums.h).
  Bytes moduleSums;
  Bytes extendedSums;
};
ModuleImages BuildModuleImages(BuildReport* report);

}  // namespace dotgen::datamodule
