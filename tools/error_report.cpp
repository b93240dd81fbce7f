// The one-line failure reports of the commands and the filter.
#include "error_report.h"

#include <cstdio>

namespace dotgen::host {

int CommandFailure(const std::string& message, int exitCode) {
  std::fprintf(stderr, "dotgen: %s\n", message.c_str());
  return exitCode;
}

int FilterFailure(const std::string& message) {
  std::fprintf(stderr, "ERROR: %s\n", message.c_str());
  return 1;
}

}  // namespace dotgen::host
