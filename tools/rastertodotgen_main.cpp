// rastertodotgen: CUPS filter from CUPS raster to the dot stream.
//
//   rastertodotgen job user title copies options [file]
//
// Options come from the queue's PPD file ($PPD), its defaults with the job's options
// (the fifth argument) marked over them: DotgenBits=1|2 (bits per dot, 2 by
// default), DotgenInkSet=ROW (ink-set row of the output planes, 15 by default),
// DotgenIntent=Perceptual|Relative|Saturation|Absolute (how RGB and grey pages are
// converted). For raster input the filter makes the job's copies itself when the
// PPD asks for manual copies, collated unless Collate=False.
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

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return 1;
  }
  // A closed output is reported as a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  dotgen::host::FilterOptions options;
  std::string error;
  if (!dotgen::host::ReadFilterOptions(std::getenv("PPD"), argv[5], argv[4],
                                       std::getenv("CONTENT_TYPE"), &options, &error)) {
    return dotgen::host::FilterFailure(error);
  }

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
