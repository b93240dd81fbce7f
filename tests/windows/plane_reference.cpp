// The Linux build's planes for the settings and page of the Windows test: the
// reference the Windows host compares with byte for byte.
//
//   plane_reference DOTTAB.res DOTTAB_EXT.res OUTPUT_FOLDER
//
// Exits 1 when a module cannot be read or a setting does not halftone.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plane_runs.h"

using namespace dotgen::windows_test;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: plane_reference DOTTAB.res DOTTAB_EXT.res OUTPUT_FOLDER\n");
    return 2;
  }
  std::vector<uint8_t> module, extended;
  if (!ReadBytes(argv[1], &module) || !ReadBytes(argv[2], &extended)) {
    std::fprintf(stderr, "cannot read the data modules\n");
    return 1;
  }
  std::error_code made;
  std::filesystem::create_directories(argv[3], made);
  Exports api;
  api.init = &VuveInit;
  api.end = &VuveEnd;
  api.halftone = &Halftone;
  api.pageEnd = &HalftonePageEnd;
  api.workSize = &VuveWorkSize;
  api.colorOrder = &HalftoneOutColorOrder;
  api.colorNum = &HalftoneOutColorNum;
  api.getE3Slut = &VuveGetE3Slut;
  int failed = 0;
  for (const Setting& s : kSettings) {
    std::vector<uint8_t> planes;
    std::string error;
    if (!RunSetting(api, s, s.extended ? extended.data() : module.data(), &planes, &error)) {
      std::printf("FAIL: %s: %s\n", s.name, error.c_str());
      ++failed;
      continue;
    }
    if (!WriteBytes(PlanePath(argv[3], s), planes)) {
      std::printf("FAIL: %s: cannot write its planes\n", s.name);
      ++failed;
      continue;
    }
    // A page of no dots at all would compare equal on any platform that does nothing.
    size_t dots = 0;
    for (uint8_t b : planes) dots += b != 0;
    if (dots == 0) {
      std::printf("FAIL: %s: the page has no dots\n", s.name);
      ++failed;
    }
  }
  const int count = static_cast<int>(sizeof kSettings / sizeof kSettings[0]);
  std::printf("%d passed, %d failed\n", count - failed, failed);
  return failed == 0 ? 0 : 1;
}
