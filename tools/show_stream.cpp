// Reading a dot stream into the same plane files and preview the host writes.
#include "show_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dot_stream.h"
#include "halftone_job.h"
#include "plane_sink.h"

namespace dotgen::host {
namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "dotgen: %s\n", message.c_str());
  return 1;
}

constexpr uint32_t kLinesPerRead = 16;

}  // namespace

int RunShow(const std::string& path, const std::string& outDir) {
  FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) return Fail("cannot open " + path + ": " + std::strerror(errno));
  struct Closer {
    FILE* f;
    ~Closer() {
      if (f != stdin) std::fclose(f);
    }
  } closer{in};
  DotStreamReader reader(in);
  std::string error;
  if (!reader.Begin(&error)) return Fail(path + ": " + error);
  for (;;) {
    PageHeader page;
    bool end = false;
    if (!reader.NextPage(&page, &end, &error)) return Fail(path + ": " + error);
    if (end) break;
    const std::string dir = outDir + "/page" + std::to_string(page.page);
    if (!MakeDirectories(dir)) return Fail("cannot create " + dir + ": " + std::strerror(errno));
    std::vector<std::string> planes;
    for (uint32_t k = 0; k < page.planeCount; ++k) {
      planes.push_back(dir + "/ink" + std::to_string(page.inkCodes[k]) +
                       (page.bits == 2 ? ".pgm" : ".pbm"));
    }
    // The stream names the media by number only: the proof shows the ink model's
    // reference paper.
    ProofSettings proof;
    proof.hRes = static_cast<int32_t>(page.hRes);
    proof.vRes = static_cast<int32_t>(page.vRes);
    PlaneSink sink(page.width, page.height, static_cast<int32_t>(page.bits), page.inkCodes,
                   static_cast<int32_t>(page.planeCount), page.planeStride, proof);
    if (!sink.Open(planes, dir + "/preview.png", &error)) return Fail(error);
    const size_t lineBytes = static_cast<size_t>(page.LineBytes());
    std::vector<uint8_t> lines(lineBytes * kLinesPerRead);
    for (uint32_t y = 0; y < page.height; y += kLinesPerRead) {
      const uint32_t rows = std::min(kLinesPerRead, page.height - y);
      if (!reader.ReadLines(lines.data(), rows, &error)) return Fail(path + ": " + error);
      if (!sink.AddLines(lines.data(), lineBytes, rows, &error)) return Fail(error);
    }
    if (!sink.Finish(&error)) return Fail(error);
    std::printf("page %u: %ux%u at %ux%u dpi, %u-bit dots, %u planes, media %u: %s\n", page.page,
                page.width, page.height, page.hRes, page.vRes, page.bits, page.planeCount,
                page.mediaNumber, dir.c_str());
  }
  return 0;
}

}  // namespace dotgen::host
