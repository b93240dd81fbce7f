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

// Reads any PNG (1 to 16 bits, grey, grey+alpha, RGB, RGBA, palette, interlaced) as
// 8-bit RGB rows, top to bottom. How depths, gamma and alpha are handled is told in
// png_io.cpp.
class PngRowReader {
 public:
  PngRowReader();
  ~PngRowReader();
  PngRowReader(const PngRowReader&) = delete;
  PngRowReader& operator=(const PngRowReader&) = delete;

  // Opens PATH and reads its header; false with a one-line reason.
  bool Open(const std::string& path, std::string* error);
  uint32_t width() const;
  uint32_t height() const;
  // Reads the next row into rgb (3 * width bytes); false with a one-line reason,
  // after which the reader serves no more rows.
  bool ReadRow(uint8_t* rgb, std::string* error);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Writes an 8-bit RGB PNG row by row, top to bottom.
class PngRowWriter {
 public:
  PngRowWriter();
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // Creates PATH and writes the header; false with a one-line reason.
  bool Open(const std::string& path, uint32_t width, uint32_t height, std::string* error);
  // Writes the next row (3 * width bytes).
  bool WriteRow(const uint8_t* rgb, std::string* error);
  // Writes the end of the image after the last row and closes the file.
  bool Finish(std::string* error);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

bool WritePng(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace dotgen::host
