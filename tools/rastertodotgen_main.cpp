// rastertodotgen: CUPS filter from CUPS raster to the dot stream.
//
//   rastertodotgen job user title copies options [file]
//
// Options (CUPS job options): DotgenBits=1|2 (bits per dot, 2 by default),
// DotgenInkSet=ROW (ink-set row of the output planes, 15 by default).
#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "error_report.h"
#include "raster_filter.h"

namespace {

bool OptionNumber(const char* text, int32_t low, int32_t high, int32_t* out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return 1;
  }
  // A closed output is reported as a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  dotgen::host::FilterOptions options;
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(argv[5], 0, &parsed);
  const char* bits = cupsGetOption("DotgenBits", count, parsed);
  const char* inks = cupsGetOption("DotgenInkSet", count, parsed);
  std::string bad;
  if (bits != nullptr && !OptionNumber(bits, 1, 2, &options.bits)) bad = "DotgenBits takes 1 or 2";
  if (inks != nullptr && !OptionNumber(inks, 0, 23, &options.inkSetRow)) {
    bad = "DotgenInkSet takes an ink-set row from 0 to 23";
  }
  cupsFreeOptions(count, parsed);
  if (!bad.empty()) return dotgen::host::FilterFailure(bad);

  int in = STDIN_FILENO;
  if (argc == 7) {
    in = open(argv[6], O_RDONLY);
    if (in < 0) {
      return dotgen::host::FilterFailure(std::string("cannot open ") + argv[6] + ": " +
                                         std::strerror(errno));
    }
  }
  const int result = dotgen::host::RunRasterFilter(options, in, STDOUT_FILENO);
  if (in != STDIN_FILENO) close(in);
  return result;
}
