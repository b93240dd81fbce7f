// The halftone job: module, settings row, and a band pipeline from the PNG to the
// plane files and the preview.
//
// Three threads hand bands of lines along bounded queues: a decode thread reads and
// converts the image into a small ring of input bands, this thread makes the Halftone
// calls on the one context in line order (the noise runs through the page, so the
// calls stay sequential), and a writer thread turns the packed output into plane
// files, dot counts and the preview. Memory is a few bands whatever the page height.
#include "halftone_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "colour_convert.h"
#include "dotgen/dotgen.h"
#include "host_directory.h"
#include "module_loader.h"
#include "output_profiles.h"
#include "plane_sink.h"
#include "png_io.h"
#include "settings.h"
#include "slot_queue.h"
#include "status_names.h"

namespace dotgen::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kDefaultDocType = 4;  // "BASE"
constexpr int32_t kScreenMethod = 3;
constexpr int32_t kInputColorants = 4;    // C, M, Y, K per pixel through the colour LUT
constexpr int32_t kInputEightInks = 9;    // eight ink values per pixel
constexpr int kBandSlots = 4;             // bands in flight per queue
constexpr size_t kBandBytes = 512 << 10;  // aim for an input band of this size

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "dotgen: %s\n", message.c_str());
  return 1;
}

std::string StatusText(const char* call, int32_t status) {
  return std::string(call) + " failed with " + StatusName(status) + " (" + std::to_string(status) +
         ")";
}

int FailStatus(const char* call, int32_t status) { return Fail(StatusText(call, status)); }

// The eight ink values of a separated pixel, in the order of the colour table's
// planes: cyan, light cyan, magenta, light magenta, yellow, black, two greys. Light
// inks carry a colour up to its middle and hand over to the dark ink above it.
void SeparateInks(const uint8_t cmyk[4], uint8_t out[8]) {
  auto light = [](int32_t v) {
    return static_cast<uint8_t>(v < 128 ? 2 * v : 255 - 2 * (v - 128));
  };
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

// Converts one line of 8-bit RGB to the engine's input by grey-component replacement;
// runs of one colour are converted once.
void ConvertRowNaive(const uint8_t* rgb, uint32_t width, bool separated, uint8_t* out) {
  const size_t bytes = separated ? 8 : 4;
  uint8_t last[3] = {};
  uint8_t value[8] = {};
  for (uint32_t x = 0; x < width; ++x, rgb += 3, out += bytes) {
    if (x == 0 || std::memcmp(rgb, last, 3) != 0) {
      std::memcpy(last, rgb, 3);
      uint8_t cmyk[4];
      RgbToCmyk(rgb[0], rgb[1], rgb[2], cmyk);
      if (separated) {
        SeparateInks(cmyk, value);
      } else {
        std::memcpy(value, cmyk, 4);
      }
    }
    std::memcpy(out, value, bytes);
  }
}

// Lines per band: even, so that a two-line call never straddles two bands; 2 to 64.
// Pixels handed to each call. Separated input is taken in pairs of pixels, so an odd line
// gets one more pixel without ink; its dots lie past the image and are never written.
uint32_t CallWidth(uint32_t width, bool separated) { return separated ? (width + 1) & ~1u : width; }

uint32_t BandLines(uint32_t width, int32_t bytesPerPixel) {
  const size_t lines = kBandBytes / (size_t{width} * bytesPerPixel);
  return static_cast<uint32_t>(std::clamp<size_t>(lines & ~size_t{1}, 2, 64));
}

struct Band {
  std::vector<uint8_t> bytes;
  uint32_t first = 0;  // line number of the band's first line
  uint32_t rows = 0;
};

// What the stages share. The first failure is kept and stops every stage: all queues
// are aborted, so no thread waits for a band that will not come.
struct Pipeline {
  std::vector<Band> input, output;
  SlotQueue inputFree, inputFull, outputFree, outputFull;
  std::mutex mutex;
  std::string error;

  void Fail(const std::string& message) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (error.empty()) error = message;
    }
    for (SlotQueue* q : {&inputFree, &inputFull, &outputFree, &outputFull}) q->Abort();
  }
  bool Failed() {
    std::lock_guard<std::mutex> lock(mutex);
    return !error.empty();
  }
};

// The decode stage. Every page reads the file again, so no page is held whole; the
// first page's reader comes opened. `transform` converts the rows when it is given;
// else they go through ConvertRowNaive. `seconds` is the time spent reading and
// converting.
void DecodeImage(Pipeline* p, PngRowReader* opened, InputTransform* transform,
                 const JobOptions& o, uint32_t bandLines, double* seconds) {
  const uint32_t width = opened->width(), height = opened->height();
  const size_t lineBytes = size_t{CallWidth(width, o.separated)} * (o.separated ? 8 : 4);
  const PngSamples samples = transform != nullptr ? PngSamples::kStored : PngSamples::kSrgb8;
  std::vector<uint8_t> rgb(size_t{width} * 3 * static_cast<size_t>(opened->depth() / 8));
  PngRowReader again;
  std::string error;
  for (int32_t page = 0; page < o.pages; ++page) {
    PngRowReader* reader = opened;
    if (page > 0) {
      reader = &again;
      if (!again.Open(o.input, &error, samples)) return p->Fail(error);
      if (again.width() != width || again.height() != height) {
        return p->Fail(o.input + " changed while it was being read");
      }
    }
    for (uint32_t first = 0; first < height; first += bandLines) {
      int slot = 0;
      if (!p->inputFree.Take(&slot)) return;
      const auto start = Clock::now();
      Band& band = p->input[slot];
      band.first = first;
      band.rows = std::min(bandLines, height - first);
      for (uint32_t r = 0; r < band.rows; ++r) {
        if (!reader->ReadRow(rgb.data(), &error)) return p->Fail(error);
        uint8_t* out = &band.bytes[r * lineBytes];
        if (transform != nullptr) {
          transform->Convert(rgb.data(), out, width);
        } else {
          ConvertRowNaive(rgb.data(), width, o.separated, out);
        }
      }
      *seconds += Seconds(start, Clock::now());
      p->inputFull.Put(slot);
    }
  }
  p->inputFull.Close();
}

// The writer stage: the last page's packed bands into the sink, then the files closed.
void WritePlanes(Pipeline* p, PlaneSink* sink, size_t lineBytes) {
  std::string error;
  int slot = 0;
  while (p->outputFull.Take(&slot)) {
    Band& band = p->output[slot];
    if (!sink->AddLines(band.bytes.data(), lineBytes, band.rows, &error)) return p->Fail(error);
    p->outputFree.Put(slot);
  }
  if (!p->Failed() && !sink->Finish(&error)) p->Fail(error);
}

}  // namespace

bool MakeDirectories(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string prefix = path.substr(0, at);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int RunHalftone(const JobOptions& o) {
  std::string error;
  LoadedModule module;
  if (!LoadModule(o.module, &module, &error)) return Fail(error);
  ModuleSettings settings;
  if (!ReadSettings(module.image, &settings, &error)) return Fail(error);
  SettingsRequest request{o.hRes, o.vRes, o.bits, o.media, o.subType};
  const int32_t row = FindRow(settings, request);
  if (row < 0) {
    std::string message = "no print setting serves --res " + std::to_string(o.hRes) + "x" +
                          std::to_string(o.vRes) + " --bits " + std::to_string(o.bits) +
                          (o.media ? " --media " + std::to_string(o.media) : "") +
                          (o.subType >= 0 ? " --sub-type " + std::to_string(o.subType) : "") +
                          "; served:";
    for (const std::string& line : Combinations(settings)) message += "\n  " + line;
    return Fail(message);
  }
  const IdTableRow& setting = settings.store->rows[row];

  if (!MakeDirectories(o.outDir)) {
    return Fail("cannot create " + o.outDir + ": " + std::strerror(errno));
  }

  const auto start = Clock::now();
  // Colour management: CMYK input through the setting's output profile. Separated
  // input keeps its fixed split of CMYK into inks.
  const std::span<const uint8_t> outputProfile = OutputProfileOf(module.image, setting.cmmId);
  const bool managed = !o.separated && !o.naiveColour && !outputProfile.empty();
  PngRowReader reader;
  if (!reader.Open(o.input, &error, managed ? PngSamples::kStored : PngSamples::kSrgb8)) {
    return Fail(error);
  }
  const uint32_t width = reader.width(), height = reader.height();
  InputTransform transform;
  std::string colourLine;
  if (managed) {
    if (!transform.Create(reader.colourSpace(), reader.depth(), outputProfile, o.colour, &error)) {
      return Fail(error);
    }
    if (static_cast<int32_t>(transform.channels()) != kInputColorants) {
      return Fail("the output profile of colour block " + std::to_string(setting.cmmId) +
                  " is not a CMYK profile");
    }
    colourLine = "colour: " + transform.source() + " to colour block " +
                 std::to_string(setting.cmmId) + ", " + IntentName(o.colour.intent) +
                 " intent, " + std::to_string(reader.depth()) + "-bit transform";
  } else if (o.separated) {
    colourLine = "colour: separated input, eight inks split from naive CMYK";
  } else {
    colourLine = std::string("colour: naive RGB to CMYK") +
                 (o.naiveColour ? "" : " (colour block " + std::to_string(setting.cmmId) +
                                           " has no output profile)");
  }
  const int32_t bpp = o.separated ? 8 : 4;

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
  const uint32_t callWidth = CallWidth(width, o.separated);
  engine.maxWidth = static_cast<int32_t>(callWidth);
  HostDirectory directory;
  if (!o.inkMeasurements.empty()) directory.Add(HT_KEY_INK_MEASUREMENTS, o.inkMeasurements.data());
  tableSet.directory = directory.get();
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
  const size_t planeStride = (size_t{callWidth} * bits + 7) / 8;
  const size_t lineBytes = planeStride * planeCount;  // one output line, all planes
  const uint32_t bandLines = BandLines(callWidth, bpp);

  // Everything goes to temporary names first and is renamed once all is written.
  const JobOutputFiles files = PlanOutputFiles(o.outDir, inkCodes, planeCount, bits);
  const auto& written = files.written;
  const std::string& preview = files.preview;
  ProofSettings proof;
  proof.hRes = setting.hRes;
  proof.vRes = setting.vRes;
  proof.media = setting.mediaName;
  proof.white = o.proofWhite;
  PlaneSink sink(width, height, bits, inkCodes, planeCount, planeStride, proof);
  auto discard = [&written, &sink](const std::string& message) {
    sink.Abandon();
    for (const auto& part : written) std::remove(part.first.c_str());
    return Fail(message);
  };
  if (!sink.Open(files.planeParts, preview + ".part", &error)) {
    VuveEnd(context);
    return discard(error);
  }

  Pipeline p;
  p.input.resize(kBandSlots);
  p.output.resize(kBandSlots);
  for (int i = 0; i < kBandSlots; ++i) {
    p.input[i].bytes.resize(size_t{bandLines} * callWidth * bpp);  // the extra pixel stays 0
    p.output[i].bytes.resize(bandLines * lineBytes);
    p.inputFree.Put(i);
    p.outputFree.Put(i);
  }
  double decodeSeconds = 0;
  std::thread decoder(DecodeImage, &p, &reader, managed ? &transform : nullptr, std::cref(o),
                      bandLines, &decodeSeconds);
  std::thread writer(WritePlanes, &p, &sink, lineBytes);

  std::vector<uint8_t> spare(lineBytes);               // row 1 of one-line calls
  std::vector<uint8_t> unkept(bandLines * lineBytes);  // pages before the last
  const bool terminal = isatty(STDERR_FILENO);
  double halftoneSeconds = 0;
  for (int32_t page = 0; page < o.pages && !p.Failed(); ++page) {
    const bool keep = page + 1 == o.pages;
    const auto pageStart = Clock::now();
    auto lastReport = pageStart;
    uint32_t next = 0;  // the line the next band must start with
    while (next < height) {
      int in = 0, out = -1;
      if (!p.inputFull.Take(&in) || (keep && !p.outputFree.Take(&out))) break;
      const Band& band = p.input[in];
      if (band.first != next) {
        p.Fail("the image bands came out of order");
        break;
      }
      uint8_t* packed = keep ? p.output[out].bytes.data() : unkept.data();
      std::memset(packed, 0, band.rows * lineBytes);
      for (uint32_t y = band.first; y < band.first + band.rows && status == HT_OK;
           y += o.linesPerCall) {
        const int32_t rows = (y + 1 < height && o.linesPerCall == 2) ? 2 : 1;
        const size_t at = y - band.first;
        const uint8_t* inRows[2] = {&band.bytes[at * callWidth * bpp],
                                    &band.bytes[(at + rows - 1) * callWidth * bpp]};
        uint8_t* outRows[2] = {packed + at * lineBytes,
                               rows == 2 ? packed + (at + 1) * lineBytes : spare.data()};
        if (rows == 1) std::memset(spare.data(), 0, spare.size());
        const auto callStart = Clock::now();
        status = Halftone(context, inRows, outRows, static_cast<int32_t>(planeStride), 0,
                          static_cast<int32_t>(callWidth), 0, rows, static_cast<int32_t>(y), 0, 0);
        const auto now = Clock::now();
        halftoneSeconds += Seconds(callStart, now);
        if (terminal && Seconds(pageStart, now) > 1.0 && Seconds(lastReport, now) > 0.25) {
          std::fprintf(stderr, "\rpage %d: line %u of %u, %.0f lines/s ", page + 1, y, height,
                       y / Seconds(pageStart, now));
          lastReport = now;
        }
      }
      if (keep) {
        p.output[out].first = band.first;
        p.output[out].rows = band.rows;
      }
      next = band.first + band.rows;
      p.inputFree.Put(in);  // the decoder may refill `band` from here on
      if (status != HT_OK) {
        p.Fail(StatusText("Halftone", status));
        break;
      }
      if (keep) p.outputFull.Put(out);
    }
    if (p.Failed()) break;
    if (next < height) {
      p.Fail("the image ended early");
      break;
    }
    const auto endStart = Clock::now();
    status = HalftonePageEnd(context);
    halftoneSeconds += Seconds(endStart, Clock::now());
    if (status != HT_OK) p.Fail(StatusText("Halftone", status));
  }
  p.outputFull.Close();
  if (terminal) std::fprintf(stderr, "\r%60s\r", "");
  const uint32_t workSize = VuveWorkSize(context);
  status = VuveEnd(context);
  if (status != HT_OK) p.Fail(StatusText("VuveEnd", status));
  writer.join();
  decoder.join();
  if (!p.error.empty()) return discard(p.error);

  for (const auto& [from, to] : written) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return Fail("cannot rename " + from);
  }

  const double total = Seconds(start, Clock::now());
  std::printf("page %ux%u px at %dx%d, %d bit, %d inks, %d page(s), setting row %d (%s)\n", width,
              height, setting.hRes, setting.vRes, bits, planeCount, o.pages, row,
              setting.mediaName);
  std::printf("%s\n", colourLine.c_str());
  std::printf("time %.2f s (image %.2f s, halftone %.2f s: %.1f Mpixel/s), context %u bytes\n",
              total, decodeSeconds, halftoneSeconds,
              double(width) * height * o.pages / 1e6 / (halftoneSeconds > 0 ? halftoneSeconds : 1),
              workSize);
  for (int32_t k = 0; k < planeCount; ++k) {
    const uint64_t dots = sink.Dots(k);
    std::printf("ink %3u: %llu dots (%.1f%%)\n", inkCodes[k], static_cast<unsigned long long>(dots),
                100.0 * dots / (double(width) * height));
  }
  std::printf("preview: %s (%ux%u px, %s white)\n", preview.c_str(), sink.previewWidth(),
              sink.previewHeight(), ProofWhiteName(o.proofWhite));
  return 0;
}

}  // namespace dotgen::host
