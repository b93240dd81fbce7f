// Reading a dot stream into the same plane files and preview the host writes, through
// the host's plane file sink.
#include "show_stream.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dot_stream.h"
#include "error_report.h"
#include "module_loader.h"
#include "plane_file_sink.h"
#include "settings.h"

namespace dotgen::host {
namespace {

constexpr uint32_t kLinesPerRead = 16;

// One page of the stream into the folder `dir`; false with a one-line reason. With
// previewOnly, *dots becomes a line of the page's dot shares.
bool ShowPage(DotStreamReader* reader, const std::string& path, const PageHeader& page,
              const std::string& media, const std::string& dir, bool previewOnly,
              std::string* dots, std::string* error) {
  ProofSettings proof;
  proof.hRes = static_cast<int32_t>(page.hRes);
  proof.vRes = static_cast<int32_t>(page.vRes);
  proof.media = media;
  PlaneFileSink sink;
  if (previewOnly) sink.SkipPlaneFiles();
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
  if (!sink.EndPage(error) || !sink.Commit(error)) return false;
  if (previewOnly) {
    // Without plane files the dots are told: per ink, the share of the pixels.
    *dots = "  dots:";
    for (uint32_t k = 0; k < page.planeCount; ++k) {
      char text[48];
      std::snprintf(text, sizeof text, " ink%u %.2f%%", page.inkCodes[k],
                    100.0 * static_cast<double>(sink.Dots(static_cast<int32_t>(k))) /
                        (double(page.width) * page.height));
      *dots += text;
    }
    *dots += "\n";
  }
  return true;
}

// The name of media number `number` in the default data module, which the proof takes
// its paper from; empty (the ink model's reference paper) when the module does not
// name it or cannot be read.
std::string MediaName(uint32_t number) {
  LoadedModule module;
  ModuleSettings settings;
  std::string error;
  if (!LoadModule("", &module, &error) || !ReadSettings(module.image, &settings, &error)) return {};
  for (int32_t r = 0; r < settings.rowCount; ++r) {
    const IdTableRow& row = settings.store->rows[r];
    if (row.mediaNumber >= 0 && static_cast<uint32_t>(row.mediaNumber) == number) {
      return row.mediaName;
    }
  }
  return {};
}

// Gives the finished page folder `part` its name `dir`, replacing a folder of that
// name from an earlier run.
bool NameFolder(const std::string& part, const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (!ec) std::filesystem::rename(part, dir, ec);
  if (ec) {
    *error = "cannot name " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

int RunShow(const ShowOptions& o) {
  const std::string& path = o.path;
  FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) return CommandFailure("cannot open " + path + ": " + std::strerror(errno));
  struct Closer {
    FILE* f;
    ~Closer() {
      if (f != stdin) std::fclose(f);
    }
  } closer{in};
  const std::string name = path == "-" ? std::string("standard input") : path;
  DotStreamReader reader(in);
  std::string error;
  if (!reader.Begin(&error)) return CommandFailure(name + ": " + error);
  for (;;) {
    PageHeader page;
    bool end = false;
    if (!reader.NextPage(&page, &end, &error)) return CommandFailure(name + ": " + error);
    if (end) break;
    const std::string dir = o.outDir + "/page" + std::to_string(page.page);
    const std::string part = dir + ".part";
    std::string dots;
    if (!ShowPage(&reader, name, page, MediaName(page.mediaNumber), part, o.previewOnly, &dots,
                  &error) ||
        !NameFolder(part, dir, &error)) {
      std::error_code ec;
      std::filesystem::remove_all(part, ec);
      return CommandFailure(error);
    }
    std::printf("page %u: %ux%u at %ux%u dpi, %u-bit dots, %u planes, media %u: %s\n", page.page,
                page.width, page.height, page.hRes, page.vRes, page.bits, page.planeCount,
                page.mediaNumber, dir.c_str());
    std::fputs(dots.c_str(), stdout);
  }
  return 0;
}

}  // namespace dotgen::host
