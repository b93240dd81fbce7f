// The PNG line sources: one reader and one frame, a conversion per input form.
#include "png_sources.h"

#include <algorithm>
#include <cstring>

#include "colour_convert.h"

namespace dotgen::host {
namespace {

// The eight ink values of a separated pixel, in the order of the colour table's
// planes: cyan, light cyan, magenta, light magenta, yellow, black, two greys. Light
// inks carry a colour up to its middle and hand over to the dark ink above it.
void SeparateInks(const uint8_t cmyk[4], uint8_t out[8]) {
  // At 127 this gives 254 and at 128 it peaks at 255, then falls by 2 per step to 1 at 255. It
  // never drops back to 0, so a full colour keeps a trace of light ink.
  auto light = [](int32_t v) {
    return static_cast<uint8_t>(v < 128 ? 2 * v : 255 - 2 * (v - 128));
  };
  // Starts at 1 for 128 and reaches 255 at 255; from 128 up, light and dark add up to 256.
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

// Converts one line of 8-bit RGB to colorants or separated inks by grey-component
// replacement; runs of one colour are converted once.
void ConvertRowNaive(const uint8_t* rgb, uint32_t width, bool separated, uint8_t* out) {
  const size_t bytes = separated ? 8 : 4;
  uint8_t last[3] = {};
  uint8_t value[8] = {};
  for (uint32_t x = 0; x < width; ++x, rgb += 3, out += bytes) {
    // The test for x == 0 is needed because last starts as zeros: a line that begins with black
    // (0, 0, 0) would otherwise match it and be written with the zeroed value, which is no ink at
    // all.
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

// No pairing here, so a line keeps the picture's own width and blank has no extra pixel to fill.
constexpr PngForm kColorants = {.bytesPerPixel = 4,
                                .pairs = false,
                                .blank = 0,
                                .separated = false,
                                .samples = PngSamples::kSrgb8,
                                .deviceChannels = 4,
                                .block = "colour block",
                                .device = "CMYK",
                                .naiveLine = "colour: naive RGB to CMYK"};
constexpr PngForm kSeparatedInks = {
    .bytesPerPixel = 8,
    .pairs = true,
    .blank = 0,
    .separated = true,
    .samples = PngSamples::kSrgb8,
    .deviceChannels = 0,
    .block = "",
    .device = "",
    .naiveLine = "colour: separated input, eight inks split from naive CMYK"};
constexpr PngForm kRgbPixels = {.bytesPerPixel = 4,
                                .pairs = true,
                                .blank = 255,
                                .separated = false,
                                .samples = PngSamples::kSrgb8,
                                .deviceChannels = 1,
                                .block = "ink block",
                                .device = "grey",
                                .naiveLine = "colour: naive, the engine's grey of the RGB samples"};
// Ink amounts are not colours: alpha is dropped, not composited. Two bytes per channel.
constexpr PngForm kWideInks = {
    .bytesPerPixel = 0,
    .pairs = true,
    .blank = 0,
    .separated = true,
    .samples = PngSamples::kStoredOpaque,
    .deviceChannels = 0,
    .block = "",
    .device = "",
    .naiveLine = "colour: separated input, cyan, magenta, yellow and black split from naive CMYK"};

// Classic rows: four colorants.
class ColorantSource : public PngLineSource {
 public:
  ColorantSource() : PngLineSource(kColorants) {}

 protected:
  // The transform was created for the reader's depth, so samples may be 8 or 16 bits wide there.
  // The naive branch needs 8-bit samples, which kSrgb8 provides when the source is not managed.
  void ConvertRow(const uint8_t* samples, uint8_t* line) override {
    if (managed()) {
      transform_.Convert(samples, line, width());
    } else {
      ConvertRowNaive(samples, width(), false, line);
    }
  }
};

// Classic rows, --input separated: eight inks.
class SeparatedSource : public PngLineSource {
 public:
  SeparatedSource() : PngLineSource(kSeparatedInks) {}

 protected:
  // There is no managed branch because deviceChannels is 0 in this form, which keeps managed()
  // false.
  void ConvertRow(const uint8_t* samples, uint8_t* line) override {
    ConvertRowNaive(samples, width(), true, line);
  }
};

// Extended rows, 8-bit pictures: RGB pixels, 4 bytes each (unused, red, green, blue).
class RgbPixelSource : public PngLineSource {
 public:
  RgbPixelSource() : PngLineSource(kRgbPixels) {}

 protected:
  void ConvertRow(const uint8_t* samples, uint8_t* out) override {
    if (!managed()) {
      for (uint32_t x = 0; x < width(); ++x, samples += 3, out += 4) {
        out[0] = 0;
        std::memcpy(out + 1, samples, 3);
      }
      return;
    }
    // The transform writes one grey byte per pixel, so it needs a line of its own before each
    // level is spread over the 4-byte pixels.
    grey_.resize(width());
    transform_.Convert(samples, grey_.data(), width());
    for (uint32_t x = 0; x < width(); ++x, out += 4) {
      out[0] = 0;
      out[1] = out[2] = out[3] = grey_[x];
    }
  }

 private:
  std::vector<uint8_t> grey_;
};

// Extended rows, 16-bit pictures: 16-bit separated inks in host order, `channels` per
// pixel. Black takes the square of the grey component, as the classic rows' separation
// does.
class WideInkSource : public PngLineSource {
 public:
  // The channel count must be at least 4, since ConvertRow copies four inks into each pixel; Open
  // passes 8 or 10.
  explicit WideInkSource(int32_t channels)
      : PngLineSource(WideForm(channels)), channels_(channels) {}

 protected:
  static PngForm WideForm(int32_t channels) {
    PngForm form = kWideInks;
    form.bytesPerPixel = 2 * static_cast<size_t>(channels);
    return form;
  }
  void ConvertRow(const uint8_t* samples, uint8_t* line) override {
    const uint16_t* rgb = reinterpret_cast<const uint16_t*>(samples);
    for (uint32_t x = 0; x < width(); ++x, rgb += 3, line += 2 * channels_) {
      const uint32_t c = 65535u - rgb[0], m = 65535u - rgb[1], y = 65535u - rgb[2];
      const uint32_t grey = std::min({c, m, y});
      // Rounded square on a 0 to 65535 scale. It never exceeds grey, the smallest of c, m and y,
      // so the subtractions below cannot wrap. Three samples of 32767 give c = m = y = 32768 and k
      // = 16384, leaving 16384 each of cyan, magenta and yellow.
      const uint32_t k = static_cast<uint32_t>((uint64_t{grey} * grey + 32767) / 65535);
      const uint16_t inks[4] = {static_cast<uint16_t>(c - k), static_cast<uint16_t>(m - k),
                                static_cast<uint16_t>(y - k), static_cast<uint16_t>(k)};
      // Clears the whole pixel first, so the channels after the fourth hold zero and not what the
      // caller's buffer had before.
      std::memset(line, 0, 2 * channels_);
      std::memcpy(line, inks, sizeof inks);
    }
  }

 private:
  int32_t channels_;
};

}  // namespace

// Classic rows are chosen from the request alone. Extended rows depend on the file's depth, so a
// probe reads the header first and Start then opens the file again with the samples the chosen
// form wants.
std::unique_ptr<PngLineSource> PngLineSource::Open(const PngSourceRequest& q, std::string* error) {
  std::unique_ptr<PngLineSource> source;
  if (q.kind == RowKind::kClassic) {
    source = q.separated ? std::unique_ptr<PngLineSource>(new SeparatedSource)
                         : std::unique_ptr<PngLineSource>(new ColorantSource);
  } else {
    PngRowReader probe;
    if (!probe.Open(q.path, error)) return nullptr;
    if (probe.fileDepth() == 16) {
      source.reset(new WideInkSource(q.inkSetRow == kEightInkLayout ? 8 : 10));
    } else {
      source.reset(new RgbPixelSource);
    }
  }
  if (!source->Start(q, error)) return nullptr;
  return source;
}

bool PngLineSource::Start(const PngSourceRequest& q, std::string* error) {
  path_ = q.path;
  // All three conditions must hold. A managed source reads kStored, so that the transform receives
  // samples still in the encoding that colourSpace() describes, not ones already converted to
  // sRGB.
  managed_ = form_.deviceChannels > 0 && !q.naiveColour && !q.outputProfile.empty();
  samples_ = managed_ ? PngSamples::kStored : form_.samples;
  if (!reader_.Open(path_, error, samples_)) return false;
  if (managed_) {
    if (!transform_.Create(reader_.colourSpace(), reader_.depth(), q.outputProfile, q.colour,
                           error)) {
      return false;
    }
    // ConvertRow lays out its output for exactly deviceChannels bytes per pixel, so a profile with
    // another count is refused before any row is read.
    if (transform_.channels() != form_.deviceChannels) {
      *error = std::string("the output profile of ") + form_.block + " " + std::to_string(q.block) +
               " is not a " + form_.device + " profile";
      return false;
    }
  }
  const uint32_t width = reader_.width();
  // Adding 1 and clearing the lowest bit rounds an odd width up: 5 becomes 6, while 6 stays 6.
  SetShape(width, reader_.height(), form_.pairs ? (width + 1) & ~1u : width, form_.bytesPerPixel);
  row_.resize(size_t{width} * 3 * static_cast<size_t>(reader_.depth() / 8));
  colourLine_ = ColourLine(q);
  return true;
}

std::string PngLineSource::ColourLine(const PngSourceRequest& q) const {
  const std::string block = std::string(form_.block) + " " + std::to_string(q.block);
  if (managed_) {
    return "colour: " + transform_.source() + " to " + block +
           (form_.deviceChannels == 1 ? " grey, " : ", ") + IntentName(q.colour.intent) +
           " intent, " + std::to_string(reader_.depth()) + "-bit transform";
  }
  // Past the first return, the only reason left for not being managed is an empty output profile,
  // so the last line says so.
  if (form_.deviceChannels == 0 || q.naiveColour) return form_.naiveLine;
  return std::string(form_.naiveLine) + " (" + block + " has no output profile)";
}

// Rows continue from where the previous call stopped. A failure leaves the rows before it already
// converted in lines.
bool PngLineSource::ReadLines(uint8_t* lines, uint32_t rows, std::string* error) {
  const size_t pixels = size_t{width()} * form_.bytesPerPixel;
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* line = lines + r * lineBytes();
    if (!reader_.ReadRow(row_.data(), error)) return false;
    ConvertRow(row_.data(), line);
    // Fills what lies beyond the picture's own pixels, which is the extra pixel when an odd width
    // was rounded up.
    std::memset(line + pixels, form_.blank, lineBytes() - pixels);
  }
  return true;
}

// Opening again replaces the reader's state, so rows start from the top. The transform, row buffer
// and line shape are kept from Start, which is why a different width or height must be refused.
bool PngLineSource::Restart(std::string* error) {
  if (!reader_.Open(path_, error, samples_)) return false;
  if (reader_.width() != width() || reader_.height() != height()) {
    *error = path_ + " changed while it was being read";
    return false;
  }
  return true;
}

}  // namespace dotgen::host
