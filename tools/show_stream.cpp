// Reading a dot stream into the same plane files and preview the host writes, through
// the host's plane file sink.
#include "show_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dot_stream.h"
#include "error_report.h"
#include "plane_file_sink.h"

namespace dotgen::host {
namespace {

constexpr uint32_t kLinesPerRead = 16;

// One page of the stream into its folder; false with a one-line reason.
bool ShowPage(DotStreamReader* reader, const std::string& path, const PageHeader& page,
              const std::string& dir, std::string* error) {
  // The stream names the media by number only: the proof shows the ink model's
  // reference paper.
  ProofSettings proof;
  proof.hRes = static_cast<int32_t>(page.hRes);
  proof.vRes = static_cast<int32_t>(page.vRes);
  PlaneFileSink sink;
  if (!sink.Open(dir, page.width, page.height, static_cast<int32_t>(page.bits), page.inkCodes,
                 static_cast<int32_t>(page.planeCount), page.planeStride, proof, error)) {
    return false;
  }
  const size_t lineBytes = static_cast<size_t>(page.LineBytes());
  std::vector<uint8_t> lines(lineBytes * kLinesPerRead);
  for (uint32_t y = 0; y < page.height; y += kLinesPerRead) {
    const uint32_t rows = std::min(kLinesPerRead, page.height - y);
    if (!reader->ReadLines(lines.data(), rows, error)) {
      *error = path + ": " + *error;
      return false;
    }
    if (!sink.AddLines(lines.data(), lineBytes, rows, error)) return false;
  }
  return sink.EndPage(error) && sink.Commit(error);
}

}  // namespace

int RunShow(const std::string& path, const std::string& outDir) {
  FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) return CommandFailure("cannot open " + path + ": " + std::strerror(errno));
  struct Closer {
    FILE* f;
    ~Closer() {
      if (f != stdin) std::fclose(f);
    }
  } closer{in};
  DotStreamReader reader(in);
  std::string error;
  if (!reader.Begin(&error)) return CommandFailure(path + ": " + error);
  for (;;) {
    PageHeader page;
    bool end = false;
    if (!reader.NextPage(&page, &end, &error)) return CommandFailure(path + ": " + error);
    if (end) break;
    const std::string dir = outDir + "/page" + std::to_string(page.page);
    if (!ShowPage(&reader, path, page, dir, &error)) return CommandFailure(error);
    std::printf("page %u: %ux%u at %ux%u dpi, %u-bit dots, %u planes, media %u: %s\n", page.page,
                page.width, page.height, page.hRes, page.vRes, page.bits, page.planeCount,
                page.mediaNumber, dir.c_str());
  }
  return 0;
}

}  // namespace dotgen::host
