// dotgen: command-line host of the halftone library.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dotgen/dotgen.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: dotgen order INKSETROW\n"
               "       dotgen count INKSETROW\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  int row = std::atoi(argv[2]);
  if (std::strcmp(argv[1], "count") == 0) {
    std::printf("%d\n", HalftoneOutColorNum(row));
    return 0;
  }
  return Usage();
}
