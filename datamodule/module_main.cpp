// dottab generator: writes the data module's resource image.
//
//   dottab_gen OUTPUT EXT_OUTPUT [--report]
//
// One run writes both images: the documented module to OUTPUT and the extended
// module to EXT_OUTPUT; beside each its checksums (OUTPUT dottab.res: dottab.sums) and
// its resource script for the Windows build (the image's name with .rc, and a folder
// .rc.d of its resources' bytes). Each goes to its .tmp file first and is renamed when
// complete, so a failed run never leaves a partial module behind. --report lists
// each table's sizes and the time of each stage.
#include <cstdio>
#include <cstring>
#include <string>

#include "module_build.h"
#include "module_checksums.h"
#include "resource_script.h"

using dotgen::datamodule::BuildModuleImages;
using dotgen::datamodule::BuildReport;
using dotgen::datamodule::ChecksumPathOf;
using dotgen::datamodule::StoredForm;

namespace {

const char* FormName(StoredForm f) {
  switch (f) {
    case StoredForm::kPlain:
      return "plain";
    case StoredForm::kPacked:
      return "packed";
    case StoredForm::kPackedClut:
      return "packed, CLUT magic";
  }
  return "?";
}

bool WriteFile(const std::string& path, const dotgen::datamodule::Bytes& bytes) {
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::remove(temp.c_str());
    return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--report") != 0)) {
    std::fprintf(stderr, "usage: %s OUTPUT EXT_OUTPUT [--report]\n", argv[0]);
    return 1;
  }
  const bool report = argc == 4;
  BuildReport r;
  const auto images = BuildModuleImages(&r);
  // Each image and, beside it, its checksums (dottab.res: dottab.sums).
  const std::pair<std::string, const dotgen::datamodule::Bytes*> files[] = {
      {argv[1], &images.module},
      {ChecksumPathOf(argv[1]), &images.moduleSums},
      {argv[2], &images.extended},
      {ChecksumPathOf(argv[2]), &images.extendedSums}};
  for (const auto& [path, bytes] : files) {
    if (!WriteFile(path, *bytes)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  if (!dotgen::datamodule::WriteResourceScript(argv[1], images.module) ||
      !dotgen::datamodule::WriteResourceScript(argv[2], images.extended)) {
    return 1;
  }
  if (report) {
    std::printf("%-8s %-6s %-6s %-20s %10s %10s\n", "module", "index", "name", "stored", "table",
                "in image");
    for (const auto& t : r.tables) {
      std::printf("%-8s %-6d %-6d %-20s %10zu %10zu\n", t.extended ? "extended" : "dottab",
                  t.index, t.index + 100, FormName(t.form), t.tableBytes, t.storedBytes);
    }
    for (const auto& note : r.notes) std::printf("%s\n", note.c_str());
    double total = 0;
    for (const auto& [stage, seconds] : r.seconds) {
      std::printf("%-42s %7.2f s\n", stage.c_str(), seconds);
      total += seconds;
    }
    std::printf("%-42s %7.2f s\nimages: %zu and %zu bytes\n", "total", total,
                images.module.size(), images.extended.size());
  }
  return 0;
}
