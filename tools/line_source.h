// Where a page's lines come from: the engine's input, line by line, top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dotgen::host {

// A source of one page's input lines in the form the engine takes. A line holds
// callWidth pixels (separated and extended input go in pairs of pixels, so an odd
// picture gets one more pixel, written here as the form's blank), lineBytes in all.
class LineSource {
 public:
  virtual ~LineSource() = default;

  // Writes the next `rows` lines of the page, lineBytes apart; false with a one-line
  // reason.
  virtual bool ReadLines(uint8_t* lines, uint32_t rows, std::string* error) = 0;

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t callWidth() const { return callWidth_; }
  size_t lineBytes() const { return lineBytes_; }

 protected:
  void SetShape(uint32_t width, uint32_t height, uint32_t callWidth, size_t bytesPerPixel) {
    width_ = width;
    height_ = height;
    callWidth_ = callWidth;
    lineBytes_ = size_t{callWidth} * bytesPerPixel;
  }

 private:
  uint32_t width_ = 0, height_ = 0, callWidth_ = 0;
  size_t lineBytes_ = 0;
};

}  // namespace dotgen::host
