// The extended halftone job. The page is converted line by line into the engine's
// input form and halftoned two lines per call; the packed output goes through the
// same plane sink as the classic job, so the plane files and the preview look alike.
//
// Colour: the engine takes an RGB pixel's grey, (30 R + 59 G + 11 B) / 100, as the row
// of its ink block. Managed (the default, when the module carries the block's output
// profile), each pixel goes through Little CMS from the picture's colour space to the
// profile's device grey, which is written to R, G and B, so the engine's grey is that
// level. --colour naive hands the picture's samples to the engine as they are. 16-bit
// pictures are separated ink values and keep their fixed split.
#include "extended_job.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour_manage.h"
#include "module_loader.h"
#include "output_profiles.h"
#include "plane_sink.h"
#include "png_io.h"
#include "settings.h"
#include "status_names.h"

namespace dotgen::host {

const char* const kExtendedOptions[] = {"--doc",        "--method",     "--gamma",
                                        "--contrast",   "--tone",       "--white-cut",
                                        "--dark-limit", "--mid",        "--shadow",
                                        "--highlight"};
const int kExtendedOptionCount = sizeof kExtendedOptions / sizeof kExtendedOptions[0];

namespace {

constexpr int32_t kExtendedDocType = 7;
constexpr int32_t kScreenMethod = 3;
constexpr int32_t kDiffusionMethod = 1;
constexpr int32_t kEightInkLayout = 9;  // ink-set rows of the extended rows' two layouts
constexpr int32_t kTenInkLayout = 16;
constexpr int32_t kGreyInput = 4;  // 4 bytes per pixel: unused, red, green, blue

int Fail(const std::string& message) {
  std::fprintf(stderr, "dotgen: %s\n", message.c_str());
  return 1;
}

std::string StatusText(const char* call, int32_t status) {
  return std::string(call) + " failed with " + StatusName(status) + " (" + std::to_string(status) +
         ")";
}

bool ToInt(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < -1000000 || v > 1000000) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// A whole 16-bit PNG as RGB samples in host order; grey is spread to three samples and
// alpha is dropped.
struct WideImage {
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> samples;
};

struct PngFile {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;
  ~PngFile() {
    if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp text) {
  static_cast<PngFile*>(png_get_error_ptr(png))->error = text;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Reads the header; *wide tells whether the samples have 16 bits.
bool ReadPngHeader(PngFile* f, bool* wide) {
  if (setjmp(png_jmpbuf(f->png))) return false;
  png_init_io(f->png, f->file);
  png_read_info(f->png, f->info);
  *wide = png_get_bit_depth(f->png, f->info) == 16;
  return true;
}

bool ReadWidePixels(PngFile* f, WideImage* image) {
  if (setjmp(png_jmpbuf(f->png))) return false;
  const int type = png_get_color_type(f->png, f->info);
  png_set_expand(f->png);
  if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(f->png);
  png_set_strip_alpha(f->png);
  if (std::endian::native == std::endian::little) png_set_swap(f->png);
  png_set_interlace_handling(f->png);
  png_read_update_info(f->png, f->info);
  if (png_get_channels(f->png, f->info) != 3) png_error(f->png, "unsupported pixel format");
  image->width = png_get_image_width(f->png, f->info);
  image->height = png_get_image_height(f->png, f->info);
  image->samples.assign(size_t{image->width} * image->height * 3, 0);
  std::vector<png_bytep> rows(image->height);
  for (uint32_t y = 0; y < image->height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(&image->samples[size_t{y} * image->width * 3]);
  }
  png_read_image(f->png, rows.data());
  return true;
}

// Opens PATH; a 16-bit file is read whole into *image (wide), any other is left for the
// 8-bit reader. False with a one-line reason.
bool ReadWideIfSixteenBit(const std::string& path, bool* wide, WideImage* image,
                          std::string* error) {
  PngFile f;
  f.file = std::fopen(path.c_str(), "rb");
  if (f.file == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &f, OnPngError, OnPngWarning);
  if (f.png != nullptr) f.info = png_create_info_struct(f.png);
  if (f.info == nullptr) {
    *error = "out of memory reading " + path;
    return false;
  }
  if (!ReadPngHeader(&f, wide) || (*wide && !ReadWidePixels(&f, image))) {
    *error = path + ": " + f.error;
    return false;
  }
  return true;
}

// The first extended row of the method that serves the job's settings and ink layout:
// eight-ink rows have sub-type 0, ten-ink rows another.
int32_t FindExtendedRow(const ModuleSettings& s, const JobOptions& job, int32_t method) {
  for (int32_t r = 0; r < s.rowCount; ++r) {
    const IdTableRow& row = s.store->rows[r];
    if (row.docTypeIndex != kExtendedDocType || row.halftoneIndex != method) continue;
    if ((row.subType == 0) != (job.inkSetRow == kEightInkLayout)) continue;
    if ((job.hRes && row.hRes != job.hRes) || (job.vRes && row.vRes != job.vRes) ||
        (job.bits && row.outBit != job.bits) || (job.media && row.mediaNumber != job.media) ||
        (job.subType >= 0 && row.subType != job.subType)) {
      continue;
    }
    return r;
  }
  return -1;
}

// One line of 8-bit RGB as 4-byte pixels; the pixels past the image stay white.
void ToGreyInput(const uint8_t* rgb, uint32_t width, uint8_t* out) {
  for (uint32_t x = 0; x < width; ++x, rgb += 3, out += 4) {
    out[0] = 0;
    std::memcpy(out + 1, rgb, 3);
  }
}

// One line of device grey levels as 4-byte pixels whose red, green and blue all hold
// the level; the pixels past the image stay white.
void GreyLevelsToInput(const uint8_t* grey, uint32_t width, uint8_t* out) {
  for (uint32_t x = 0; x < width; ++x, out += 4) {
    out[0] = 0;
    out[1] = out[2] = out[3] = grey[x];
  }
}

// One line of 16-bit RGB as separated ink values, `channels` per pixel: cyan,
// magenta, yellow and black on channels 0 to 3 (the planes of those inks), the
// others left empty. Black takes the square of the grey component, as the classic
// job's separation does. The pixels past the image stay without ink.
void ToSeparatedInput(const uint16_t* rgb, uint32_t width, int32_t channels, uint16_t* out) {
  for (uint32_t x = 0; x < width; ++x, rgb += 3, out += channels) {
    const uint32_t c = 65535u - rgb[0], m = 65535u - rgb[1], y = 65535u - rgb[2];
    const uint32_t grey = std::min({c, m, y});
    const uint32_t k = static_cast<uint32_t>((uint64_t{grey} * grey + 32767) / 65535);
    const uint16_t inks[4] = {static_cast<uint16_t>(c - k), static_cast<uint16_t>(m - k),
                              static_cast<uint16_t>(y - k), static_cast<uint16_t>(k)};
    std::memcpy(out, inks, sizeof inks);
  }
}

}  // namespace

bool ReadExtendedOptions(const std::map<std::string, std::string>& options, ExtendedOptions* out,
                         std::string* error) {
  auto it = options.find("--method");
  if (it != options.end()) {
    if (it->second != "screen" && it->second != "ed") {
      *error = "--method takes screen or ed";
      return false;
    }
    out->method = it->second == "screen" ? kScreenMethod : kDiffusionMethod;
  }
  struct Field {
    const char* name;
    int32_t* value;
    int32_t low, high;
  } fields[] = {{"--gamma", &out->tone.gamma, 1, 1000000},
                {"--mid", &out->tone.midBend, -25, 25},
                {"--contrast", &out->tone.contrastBend, -25, 25},
                {"--shadow", &out->tone.shadowBend, -25, 25},
                {"--highlight", &out->tone.highlightBend, -25, 25},
                {"--dark-limit", &out->tone.darkLimit, -50, 0},
                {"--white-cut", &out->tone.whiteCut, 0, 1}};
  for (const Field& f : fields) {
    if ((it = options.find(f.name)) == options.end()) continue;
    if (!ToInt(it->second, f.value) || *f.value < f.low || *f.value > f.high) {
      *error = std::string(f.name) + " takes a number from " + std::to_string(f.low) + " to " +
               std::to_string(f.high);
      return false;
    }
  }
  if ((it = options.find("--tone")) != options.end()) {
    const size_t comma = it->second.find(',');
    int32_t x = 0, y = 0;
    if (comma == std::string::npos || !ToInt(it->second.substr(0, comma), &x) ||
        !ToInt(it->second.substr(comma + 1), &y) || int64_t{x} * x + int64_t{y} * y > 75 * 75) {
      *error = "--tone takes X,Y with X*X + Y*Y at most 75*75";
      return false;
    }
    out->tone.toneX = x;
    out->tone.toneY = y;
  }
  return true;
}

bool FindExtendedSetting(const JobOptions& job, const ExtendedOptions& extended,
                         ExtendedSetting* out, std::string* error) {
  if (job.inkSetRow != kEightInkLayout && job.inkSetRow != kTenInkLayout) {
    *error = "--doc extended prints with --inks 9 (eight inks) or 16 (ten inks)";
    return false;
  }
  if (!LoadModule(job.module.empty() ? "dottab_ext.res" : job.module, &out->module, error) ||
      !ReadSettings(out->module.image, &out->settings, error)) {
    return false;
  }
  out->row = FindExtendedRow(out->settings, job, extended.method);
  if (out->row < 0) {
    *error = std::string("no extended ") + (extended.method == kScreenMethod ? "screen" : "ed") +
             " row serves --res " + std::to_string(job.hRes) + "x" + std::to_string(job.vRes) +
             " --bits " + std::to_string(job.bits) + " --inks " + std::to_string(job.inkSetRow) +
             "; see 'dotgen settings --module dottab_ext.res'";
    return false;
  }
  const IdTableRow& setting = out->Row();
  out->tableSet.docType = kExtendedDocType;
  out->tableSet.mediaNumber = setting.mediaNumber;
  out->tableSet.subType = setting.subType;
  out->tableSet.toneAdjust = &extended.tone;
  out->engine.halftoneKind = setting.halftoneIndex;
  out->engine.inputKind = kGreyInput;
  out->engine.inkSetRow = job.inkSetRow;
  out->engine.hRes = setting.hRes;
  out->engine.vRes = setting.vRes;
  out->engine.outBits = setting.outBit;
  out->init.tableSetA = &out->tableSet;
  out->init.engineParams = &out->engine;
  out->init.dataModule = out->module.image;
  return true;
}

int RunExtendedHalftone(const JobOptions& job, const ExtendedOptions& extended) {
  std::string error;
  ExtendedSetting s;
  if (!FindExtendedSetting(job, extended, &s, &error)) return Fail(error);
  const int32_t row = s.row;
  const IdTableRow& setting = s.Row();

  bool wide = false;
  WideImage wideImage;
  if (!ReadWideIfSixteenBit(job.input, &wide, &wideImage, &error)) return Fail(error);
  const std::span<const uint8_t> outputProfile = OutputProfileOf(s.module.image, setting.cmmId);
  const bool managed = !wide && !job.naiveColour && !outputProfile.empty();
  PngRowReader reader;
  if (!wide &&
      !reader.Open(job.input, &error, managed ? PngSamples::kStored : PngSamples::kSrgb8)) {
    return Fail(error);
  }
  const uint32_t width = wide ? wideImage.width : reader.width();
  const uint32_t height = wide ? wideImage.height : reader.height();
  InputTransform transform;
  std::string colourLine;
  if (managed) {
    if (!transform.Create(reader.colourSpace(), reader.depth(), outputProfile, job.colour,
                          &error)) {
      return Fail(error);
    }
    if (transform.channels() != 1) {
      return Fail("the output profile of ink block " + std::to_string(setting.cmmId) +
                  " is not a grey profile");
    }
    colourLine = "colour: " + transform.source() + " to ink block " +
                 std::to_string(setting.cmmId) + " grey, " + IntentName(job.colour.intent) +
                 " intent, " + std::to_string(reader.depth()) + "-bit transform";
  } else if (wide) {
    colourLine = "colour: separated input, cyan, magenta, yellow and black split from naive CMYK";
  } else {
    colourLine = std::string("colour: naive, the engine's grey of the RGB samples") +
                 (job.naiveColour
                      ? ""
                      : " (ink block " + std::to_string(setting.cmmId) + " has no output profile)");
  }
  const uint32_t callWidth = (width + 1) & ~1u;  // separated input is taken in pixel pairs
  const int32_t channels = job.inkSetRow == kEightInkLayout ? 8 : 10;

  s.engine.inputKind = wide ? (channels == 8 ? 9 : 10) : kGreyInput;
  s.engine.maxWidth = static_cast<int32_t>(callWidth);
  const HtInitParams& init = s.init;

  uint8_t inkCodes[32] = {};
  const int32_t planeCount = HalftoneOutColorOrder(inkCodes, sizeof inkCodes, 1, &init);
  if (planeCount != channels) {
    return Fail("ink-set row " + std::to_string(job.inkSetRow) + " has no output planes");
  }
  HtContext* context = nullptr;
  int32_t status = VuveInit(&context, 1, &init);
  if (status != HT_OK) return Fail(StatusText("VuveInit", status));

  if (!MakeDirectories(job.outDir)) {
    VuveEnd(context);
    return Fail("cannot create " + job.outDir + ": " + std::strerror(errno));
  }
  const int32_t bits = setting.outBit;
  const size_t planeStride = (size_t{callWidth} * bits + 7) / 8;
  const size_t lineBytes = planeStride * planeCount;
  const JobOutputFiles files = PlanOutputFiles(job.outDir, inkCodes, planeCount, bits);
  const auto& written = files.written;
  const std::string& preview = files.preview;
  ProofSettings proof;
  proof.hRes = setting.hRes;
  proof.vRes = setting.vRes;
  proof.media = setting.mediaName;
  proof.white = job.proofWhite;
  PlaneSink sink(width, height, bits, inkCodes, planeCount, planeStride, proof);
  auto discard = [&](const std::string& message) {
    VuveEnd(context);
    sink.Abandon();
    for (const auto& part : written) std::remove(part.first.c_str());
    return Fail(message);
  };
  if (!sink.Open(files.planeParts, preview + ".part", &error)) return discard(error);

  // Two input lines in the engine's form; 16-bit values are stored in host order.
  const size_t inputBytes = wide ? size_t{callWidth} * channels * 2 : size_t{callWidth} * 4;
  std::vector<uint8_t> input[2] = {std::vector<uint8_t>(inputBytes, wide ? 0 : 255),
                                   std::vector<uint8_t>(inputBytes, wide ? 0 : 255)};
  std::vector<uint16_t> separated(size_t{callWidth} * channels);
  std::vector<uint8_t> rgb(size_t{width} * 3 * (managed ? reader.depth() / 8 : 1));
  std::vector<uint8_t> grey(width);
  std::vector<uint8_t> packed(2 * lineBytes);
  for (uint32_t y = 0; y < height; y += 2) {
    const int32_t rows = y + 1 < height ? 2 : 1;
    for (int32_t r = 0; r < rows; ++r) {
      if (wide) {
        ToSeparatedInput(&wideImage.samples[size_t{y + r} * width * 3], width, channels,
                         separated.data());
        std::memcpy(input[r].data(), separated.data(), inputBytes);
      } else {
        if (!reader.ReadRow(rgb.data(), &error)) return discard(error);
        if (managed) {
          transform.Convert(rgb.data(), grey.data(), width);
          GreyLevelsToInput(grey.data(), width, input[r].data());
        } else {
          ToGreyInput(rgb.data(), width, input[r].data());
        }
      }
    }
    std::memset(packed.data(), 0, packed.size());
    const uint8_t* inRows[2] = {input[0].data(), input[rows - 1].data()};
    uint8_t* outRows[2] = {packed.data(), packed.data() + lineBytes};
    status = Halftone(context, inRows, outRows, static_cast<int32_t>(planeStride), 0,
                      static_cast<int32_t>(callWidth), 0, rows, static_cast<int32_t>(y), 0, 0);
    if (status != HT_OK) return discard(StatusText("Halftone", status));
    if (!sink.AddLines(packed.data(), lineBytes, rows, &error)) return discard(error);
  }
  status = HalftonePageEnd(context);
  if (status != HT_OK) return discard(StatusText("HalftonePageEnd", status));
  if (!sink.Finish(&error)) return discard(error);
  status = VuveEnd(context);
  if (status != HT_OK) {
    for (const auto& part : written) std::remove(part.first.c_str());
    return Fail(StatusText("VuveEnd", status));
  }
  for (const auto& [from, to] : written) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return Fail("cannot rename " + from);
  }
  std::printf("page %ux%u px at %dx%d, %d bit, %d inks, %s input, setting row %d (%s %s)\n", width,
              height, setting.hRes, setting.vRes, bits, planeCount, wide ? "16-bit" : "8-bit",
              row, setting.halftoneName, setting.mediaName);
  std::printf("%s\n", colourLine.c_str());
  for (int32_t k = 0; k < planeCount; ++k) {
    const uint64_t dots = sink.Dots(k);
    std::printf("ink %3u: %llu dots (%.1f%%)\n", inkCodes[k], static_cast<unsigned long long>(dots),
                100.0 * dots / (double(width) * height));
  }
  std::printf("preview: %s\n", preview.c_str());
  return 0;
}

}  // namespace dotgen::host
