// dotgen_profiles: the output profiles of a data module as ICC files, for queues whose
// Ghostscript renders to device CMYK (the PPD names them in *cupsICCProfile).
//
//   dotgen_profiles MODULE OUTDIR
//
// Writes OUTDIR/NAME for every profile a row of MODULE prints with
// (OutputProfileFileName), and lists "row R: NAME" in OUTDIR/rows.txt, last.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "module_loader.h"
#include "output_profiles.h"
#include "plane_file_sink.h"
#include "settings.h"

using namespace dotgen::host;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODULE OUTDIR\n", argv[0]);
    return 2;
  }
  LoadedModule module;
  ModuleSettings settings;
  std::string error;
  if (!LoadModule(argv[1], &module, &error) || !ReadSettings(module.image, &settings, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  const std::string dir = argv[2];
  std::string why;
  if (!MakeDirectories(dir, &why)) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", argv[0], dir.c_str(), why.c_str());
    return 1;
  }
  std::set<std::string> written;
  std::string rows;
  for (int32_t r = 0; r < settings.rowCount; ++r) {
    const dotgen::IdTableRow& row = settings.store->rows[r];
    const std::span<const uint8_t> bytes = OutputProfileOfRow(module.image, row);
    if (bytes.empty()) continue;
    const std::string name = OutputProfileFileName(module.image, row);
    rows += "row " + std::to_string(r) + ": " + name + "\n";
    if (!written.insert(name).second) continue;
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  const std::string list = dir + "/rows.txt";
  std::FILE* f = std::fopen(list.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(rows.data(), 1, rows.size(), f) == rows.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], list.c_str());
    return 1;
  }
  return 0;
}
