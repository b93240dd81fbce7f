// PNG input read row by row as 8-bit RGB, and RGB output whole or row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dotgen::host {

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // 3 bytes per pixel, row by row
};

// What a PNG says about the colour space of its samples, as libpng reports it.
struct PngColourSpace {
  std::vector<uint8_t> iccProfile;  // the profile of an iCCP chunk; empty when none
  bool srgb = false;                // an sRGB chunk
  double gamma = 0;                 // a gAMA chunk's file gamma (0.45455 for 2.2); 0: none
  bool chromaticities = false;      // a cHRM chunk: x, y of the white point and primaries
  double white[2] = {}, red[2] = {}, green[2] = {}, blue[2] = {};
  bool grey = false;  // the file holds grey samples (the reader copies them to R, G, B)
};

// The samples a reader hands out.
enum class PngSamples {
  kSrgb8,   // 8-bit RGB, sRGB-encoded (a gAMA chunk is converted)
  kStored,  // RGB in the file's own encoding, 16 bits (host order) when the file has 16
  // As kStored, but alpha is dropped instead of composited: for samples that are ink
  // amounts rather than colours.
  kStoredOpaque,
};

// Reads any PNG (1 to 16 bits, grey, grey+alpha, RGB, RGBA, palette, interlaced) as
// RGB rows, top to bottom. How depths, gamma and alpha are handled is told in
// png_io.cpp.
class PngRowReader {
 public:
  PngRowReader();
  ~PngRowReader();
  PngRowReader(const PngRowReader&) = delete;
  PngRowReader& operator=(const PngRowReader&) = delete;

  // Opens PATH and reads its header; false with a one-line reason.
  bool Open(const std::string& path, std::string* error,
            PngSamples samples = PngSamples::kSrgb8);
  uint32_t width() const;
  uint32_t height() const;
  int32_t depth() const;  // bits per sample of the rows: 8, or 16 for kStored of a 16-bit file
  int32_t fileDepth() const;  // bits per sample in the file: 1, 2, 4, 8 or 16
  const PngColourSpace& colourSpace() const;
  // Reads the next row into rgb (3 * width samples of depth() bits); false with a
  // one-line reason, after which the reader serves no more rows.
  bool ReadRow(uint8_t* rgb, std::string* error);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// What a written PNG says about its colour space.
enum class PngColour {
  kUntagged,  // nothing
  kSrgb,      // sRGB, with the gAMA and cHRM chunks that go with it
};

// Writes an 8-bit RGB (or grey) PNG row by row, top to bottom.
class PngRowWriter {
 public:
  PngRowWriter();
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // Creates PATH and writes the header; false with a one-line reason.
  bool Open(const std::string& path, uint32_t width, uint32_t height, std::string* error,
            PngColour colour = PngColour::kUntagged, bool grey = false);
  // Writes the next row (3 * width bytes, width for grey).
  bool WriteRow(const uint8_t* rgb, std::string* error);
  // Writes the end of the image after the last row and closes the file.
  bool Finish(std::string* error);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

bool WritePng(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace dotgen::host
