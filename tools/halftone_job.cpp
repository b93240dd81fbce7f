// The halftone job: module, settings row, image, band loop, planes and preview.
#include "halftone_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "colour_convert.h"
#include "dotgen/dotgen.h"
#include "module_loader.h"
#include "png_io.h"
#include "settings.h"
#include "status_names.h"

namespace dotgen::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kDefaultDocType = 4;   // "BASE"
constexpr int32_t kScreenMethod = 3;
constexpr int32_t kInputColorants = 4;   // C, M, Y, K per pixel through the colour LUT
constexpr int32_t kInputEightInks = 9;   // eight ink values per pixel
constexpr uint32_t kPreviewMax = 1200;   // longest preview side in pixels

// Creates a folder and any missing parents, as mkdir -p does.
bool MakeDirectories(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string prefix = path.substr(0, at);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "dotgen: %s\n", message.c_str());
  return 1;
}

int FailStatus(const char* call, int32_t status) {
  return Fail(std::string(call) + " failed with " + StatusName(status) + " (" +
              std::to_string(status) + ")");
}

// The eight ink values of a separated pixel, in the order of the colour table's
// planes: cyan, light cyan, magenta, light magenta, yellow, black, two greys. Light
// inks carry a colour up to its middle and hand over to the dark ink above it.
void SeparateInks(const uint8_t cmyk[4], uint8_t out[8]) {
  auto light = [](int32_t v) { return static_cast<uint8_t>(v < 128 ? 2 * v : 255 - 2 * (v - 128)); };
  auto dark = [](int32_t v) { return static_cast<uint8_t>(v < 128 ? 0 : 2 * (v - 128) + 1); };
  out[0] = dark(cmyk[0]);
  out[1] = light(cmyk[0]);
  out[2] = dark(cmyk[1]);
  out[3] = light(cmyk[1]);
  out[4] = cmyk[2];
  out[5] = cmyk[3];
  out[6] = 0;
  out[7] = 0;
}

// Dot planes of one page: per plane, one byte per pixel holding the dot code.
struct Planes {
  int32_t count = 0;
  uint32_t width = 0, height = 0;
  std::vector<std::vector<uint8_t>> codes;
};

void UnpackRow(const uint8_t* packed, int32_t bits, uint32_t width, uint8_t* codes) {
  const int32_t perByte = 8 / bits;
  const uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
  for (uint32_t x = 0; x < width; ++x) {
    const int32_t shift = 8 - bits * (1 + static_cast<int32_t>(x % perByte));
    codes[x] = static_cast<uint8_t>((packed[x / perByte] >> shift) & mask);
  }
}

bool WritePlane(const std::string& path, const Planes& planes, int32_t k, int32_t bits,
                std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::vector<uint8_t>& codes = planes.codes[k];
  bool ok = true;
  if (bits == 2) {
    std::fprintf(f, "P5\n%u %u\n3\n", planes.width, planes.height);
    ok = std::fwrite(codes.data(), 1, codes.size(), f) == codes.size();
  } else {
    std::fprintf(f, "P4\n%u %u\n", planes.width, planes.height);
    std::vector<uint8_t> row((planes.width + 7) / 8);
    for (uint32_t y = 0; y < planes.height && ok; ++y) {
      std::fill(row.begin(), row.end(), 0);
      for (uint32_t x = 0; x < planes.width; ++x) {
        if (codes[size_t{y} * planes.width + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

// Colour of an ink on white paper (RGB it leaves at full coverage).
void InkColour(int32_t code, double rgb[3]) {
  struct Entry {
    int32_t code;
    double r, g, b;
  } static const kColours[] = {
      {0, 0.10, 0.10, 0.12}, {1, 0.00, 0.62, 0.88}, {2, 0.90, 0.05, 0.55}, {3, 1.00, 0.92, 0.00},
      {4, 0.55, 0.85, 0.96}, {5, 0.96, 0.62, 0.82}, {14, 0.45, 0.45, 0.47}, {15, 0.72, 0.72, 0.73},
      {16, 0.30, 0.30, 0.32}, {7, 0.90, 0.20, 0.10}, {11, 0.20, 0.40, 0.90}};
  for (const Entry& e : kColours) {
    if (e.code == (code & 0x7F)) {
      rgb[0] = e.r, rgb[1] = e.g, rgb[2] = e.b;
      return;
    }
  }
  rgb[0] = rgb[1] = rgb[2] = 0.5;
}

// Composites the planes with ink colours and dot-size coverage, box-filtered down:
// each ink passes (1 - coverage * (1 - colour)) of the light that reaches it.
RgbImage Preview(const Planes& planes, const uint8_t* codes, int32_t bits) {
  uint32_t factor = 1;
  while ((planes.width + factor - 1) / factor > kPreviewMax ||
         (planes.height + factor - 1) / factor > kPreviewMax) {
    ++factor;
  }
  RgbImage out;
  out.width = (planes.width + factor - 1) / factor;
  out.height = (planes.height + factor - 1) / factor;
  const size_t cells = size_t{out.width} * out.height;
  std::vector<double> light(cells * 3, 1.0);
  std::vector<double> coverage(cells);
  const double sizeCoverage[4] = {0.0, 0.35, 0.65, 1.0};  // none, small, medium, large
  const double area = double(factor) * factor;
  for (int32_t k = 0; k < planes.count; ++k) {
    double colour[3];
    InkColour(codes[k], colour);
    std::fill(coverage.begin(), coverage.end(), 0.0);
    const std::vector<uint8_t>& plane = planes.codes[k];
    for (uint32_t y = 0; y < planes.height; ++y) {
      for (uint32_t x = 0; x < planes.width; ++x) {
        const uint8_t code = plane[size_t{y} * planes.width + x];
        if (code != 0) {
          coverage[size_t{y / factor} * out.width + x / factor] +=
              bits == 2 ? sizeCoverage[code & 3] : 1.0;
        }
      }
    }
    for (size_t i = 0; i < cells; ++i) {
      const double c = coverage[i] / area;
      for (int ch = 0; ch < 3; ++ch) light[i * 3 + ch] *= 1.0 - c * (1.0 - colour[ch]);
    }
  }
  out.pixels.resize(cells * 3);
  for (size_t i = 0; i < cells * 3; ++i) {
    out.pixels[i] = static_cast<uint8_t>(light[i] * 255.0 + 0.5);
  }
  return out;
}

}  // namespace

int RunHalftone(const JobOptions& o) {
  std::string error;
  LoadedModule module;
  if (!LoadModule(o.module, &module, &error)) return Fail(error);
  ModuleSettings settings;
  if (!ReadSettings(module.image, &settings, &error)) return Fail(error);
  SettingsRequest request{o.hRes, o.vRes, o.bits, o.media};
  const int32_t row = FindRow(settings, request);
  if (row < 0) {
    std::string message = "no print setting serves --res " + std::to_string(o.hRes) + "x" +
                          std::to_string(o.vRes) + " --bits " + std::to_string(o.bits) +
                          (o.media ? " --media " + std::to_string(o.media) : "") +
                          "; served:";
    for (const std::string& line : Combinations(settings)) message += "\n  " + line;
    return Fail(message);
  }
  const IdTableRow& setting = settings.store->rows[row];

  if (!MakeDirectories(o.outDir)) {
    return Fail("cannot create " + o.outDir + ": " + std::strerror(errno));
  }

  auto start = Clock::now();
  RgbImage image;
  if (!ReadPng(o.input, &image, &error)) return Fail(error);
  const uint32_t width = image.width, height = image.height;
  const int32_t bpp = o.separated ? 8 : 4;
  std::vector<uint8_t> pixels(size_t{width} * height * bpp);
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    uint8_t cmyk[4];
    RgbToCmyk(image.pixels[i * 3], image.pixels[i * 3 + 1], image.pixels[i * 3 + 2], cmyk);
    if (o.separated) {
      SeparateInks(cmyk, &pixels[i * 8]);
    } else {
      std::memcpy(&pixels[i * 4], cmyk, 4);
    }
  }
  image.pixels.clear();
  const double decodeSeconds = std::chrono::duration<double>(Clock::now() - start).count();

  TableSetParams tableSet{};
  tableSet.mediaNumber = setting.mediaNumber;
  tableSet.subType = setting.subType;
  tableSet.docType = kDefaultDocType;
  EngineParams engine{};
  engine.halftoneKind = kScreenMethod;
  engine.inputKind = o.separated ? kInputEightInks : kInputColorants;
  engine.inkSetRow = o.inkSetRow;
  engine.hRes = setting.hRes;
  engine.vRes = setting.vRes;
  engine.outBits = setting.outBit;
  engine.maxWidth = static_cast<int32_t>(width);
  HtInitParams init{};
  init.tableSetA = &tableSet;
  init.engineParams = &engine;
  init.dataModule = module.image;

  const int32_t planeCount = HalftoneOutColorNum(o.inkSetRow);
  uint8_t inkCodes[32] = {};
  const int32_t ordered = HalftoneOutColorOrder(inkCodes, sizeof inkCodes, 1, &init);
  if (planeCount <= 0 || ordered != planeCount) {
    return Fail("ink-set row " + std::to_string(o.inkSetRow) + " has no output planes");
  }
  HtContext* context = nullptr;
  int32_t status = VuveInit(&context, 1, &init);
  if (status != HT_OK) return FailStatus("VuveInit", status);

  const int32_t bits = setting.outBit;
  const size_t planeStride = (size_t{width} * bits + 7) / 8;
  std::vector<uint8_t> band(2 * planeStride * planeCount);
  Planes planes;
  planes.count = planeCount;
  planes.width = width;
  planes.height = height;
  planes.codes.assign(planeCount, std::vector<uint8_t>(size_t{width} * height));

  const bool terminal = isatty(STDERR_FILENO);
  double halftoneSeconds = 0;
  for (int32_t page = 0; page < o.pages && status == HT_OK; ++page) {
    auto pageStart = Clock::now();
    auto lastReport = pageStart;
    for (uint32_t y = 0; y < height && status == HT_OK; y += o.linesPerCall) {
      const int32_t rows = (y + 1 < height && o.linesPerCall == 2) ? 2 : 1;
      const uint8_t* in[2] = {&pixels[size_t{y} * width * bpp],
                              &pixels[size_t{y + rows - 1} * width * bpp]};
      uint8_t* out[2] = {band.data(), band.data() + planeStride * planeCount};
      std::fill(band.begin(), band.end(), 0);
      status = Halftone(context, in, out, static_cast<int32_t>(planeStride), 0,
                        static_cast<int32_t>(width), 0, rows, static_cast<int32_t>(y), 0, 0);
      if (status != HT_OK) break;
      if (page + 1 == o.pages) {
        for (int32_t r = 0; r < rows; ++r) {
          for (int32_t k = 0; k < planeCount; ++k) {
            UnpackRow(out[r] + k * planeStride, bits, width,
                      &planes.codes[k][size_t{y + r} * width]);
          }
        }
      }
      auto now = Clock::now();
      if (terminal && std::chrono::duration<double>(now - pageStart).count() > 1.0 &&
          std::chrono::duration<double>(now - lastReport).count() > 0.25) {
        const double elapsed = std::chrono::duration<double>(now - pageStart).count();
        std::fprintf(stderr, "\rpage %d: line %u of %u, %.0f lines/s ", page + 1, y, height,
                     y / elapsed);
        lastReport = now;
      }
    }
    if (status == HT_OK) status = HalftonePageEnd(context);
    halftoneSeconds += std::chrono::duration<double>(Clock::now() - pageStart).count();
  }
  if (terminal) std::fprintf(stderr, "\r%60s\r", "");
  if (status != HT_OK) {
    VuveEnd(context);
    return FailStatus("Halftone", status);
  }
  const uint32_t workSize = VuveWorkSize(context);
  status = VuveEnd(context);
  if (status != HT_OK) return FailStatus("VuveEnd", status);

  // Everything goes to temporary names first and is renamed once all is written.
  std::vector<std::pair<std::string, std::string>> written;
  auto discard = [&written](const std::string& message) {
    for (const auto& part : written) std::remove(part.first.c_str());
    return Fail(message);
  };
  for (int32_t k = 0; k < planeCount; ++k) {
    const std::string name = o.outDir + "/ink" + std::to_string(inkCodes[k]) +
                             (bits == 2 ? ".pgm" : ".pbm");
    written.emplace_back(name + ".part", name);
    if (!WritePlane(name + ".part", planes, k, bits, &error)) return discard(error);
  }
  const std::string preview = o.outDir + "/preview.png";
  written.emplace_back(preview + ".part", preview);
  if (!WritePng(preview + ".part", Preview(planes, inkCodes, bits), &error)) {
    return discard(error);
  }
  for (const auto& [from, to] : written) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return Fail("cannot rename " + from);
  }

  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("page %ux%u px at %dx%d, %d bit, %d inks, %d page(s), setting row %d (%s)\n",
              width, height, setting.hRes, setting.vRes, bits, planeCount, o.pages, row,
              setting.mediaName);
  std::printf("time %.2f s (image %.2f s, halftone %.2f s: %.1f Mpixel/s), context %u bytes\n",
              total, decodeSeconds, halftoneSeconds,
              double(width) * height * o.pages / 1e6 / (halftoneSeconds > 0 ? halftoneSeconds : 1),
              workSize);
  for (int32_t k = 0; k < planeCount; ++k) {
    size_t dots = 0;
    for (uint8_t c : planes.codes[k]) dots += c != 0;
    std::printf("ink %3u: %zu dots (%.1f%%)\n", inkCodes[k], dots,
                100.0 * dots / (double(width) * height));
  }
  std::printf("preview: %s\n", preview.c_str());
  return 0;
}

}  // namespace dotgen::host
