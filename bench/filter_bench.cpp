// rastertodotgen end to end, as CUPS runs it: one A4 page at 1440 x 720 dpi
// (11906 x 8417 pixels) of 8-bit CMYK CUPS raster read from a file, halftoned to eight
// inks with two-bit dots, the dot stream written to /dev/null. The raster is written
// once with libcups (uncompressed, as Ghostscript's cups device writes it) and kept in
// the build tree. Reported: wall time per page; the median is the figure to compare.
#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr unsigned kWidth = 11906, kHeight = 8417;

// A page like a photo chart: smooth ramps in every ink, hard-edged tiles, white margins.
void FillLine(unsigned y, std::vector<uint8_t>& line) {
  for (unsigned x = 0; x < kWidth; ++x) {
    uint8_t* px = &line[size_t{x} * 4];
    if (x < 300 || x >= kWidth - 300 || y < 300 || y >= kHeight - 300) {
      px[0] = px[1] = px[2] = px[3] = 0;
      continue;
    }
    px[0] = static_cast<uint8_t>(x * 255 / kWidth);
    px[1] = static_cast<uint8_t>(y * 255 / kHeight);
    px[2] = ((x / 512 + y / 512) & 1) ? 180 : 20;
    px[3] = static_cast<uint8_t>(y > kHeight / 2 ? (x / 47) & 0xFF : 0);
  }
}

bool MakeRaster(const std::string& path) {
  struct stat st {};
  const off_t expected = off_t{kWidth} * 4 * kHeight;
  if (stat(path.c_str(), &st) == 0 && st.st_size > expected) return true;
  const std::string part = path + ".part";
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  cups_page_header2_t h{};
  h.HWResolution[0] = 1440;
  h.HWResolution[1] = 720;
  h.PageSize[0] = 595;
  h.PageSize[1] = 842;
  h.cupsWidth = kWidth;
  h.cupsHeight = kHeight;
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 32;
  h.cupsBytesPerLine = kWidth * 4;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsColorSpace = CUPS_CSPACE_CMYK;
  h.cupsNumColors = 4;
  bool ok = raster != nullptr && cupsRasterWriteHeader2(raster, &h);
  std::vector<uint8_t> line(size_t{kWidth} * 4);
  for (unsigned y = 0; ok && y < kHeight; ++y) {
    FillLine(y, line);
    ok = cupsRasterWritePixels(raster, line.data(), kWidth * 4) == kWidth * 4;
  }
  if (raster != nullptr) cupsRasterClose(raster);
  ok = close(fd) == 0 && ok;
  return ok && rename(part.c_str(), path.c_str()) == 0;
}

// Runs the filter on the raster file with its output to /dev/null; its exit status.
int RunFilter(const std::string& raster) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, raster.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(DOTGEN_FILTER), const_cast<char*>("1"),
                  const_cast<char*>("bench"), const_cast<char*>("a4"), const_cast<char*>("1"),
                  const_cast<char*>("DotgenBits=2 DotgenInkSet=15"), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, DOTGEN_FILTER, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_FilterA4Cmyk1440x720(benchmark::State& state) {
  const std::string raster = std::string(DOTGEN_BENCH_WORK) + "/a4_1440x720_cmyk.ras";
  if (!MakeRaster(raster)) {
    state.SkipWithError("cannot write the A4 raster");
    return;
  }
  for (auto _ : state) {
    if (RunFilter(raster) != 0) {
      state.SkipWithError("rastertodotgen failed");
      return;
    }
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double{kWidth} * kHeight / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterA4Cmyk1440x720)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
