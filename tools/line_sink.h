// Where a page's dots go: packed lines as Halftone writes them, top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dotgen::host {

class LineSink {
 public:
  virtual ~LineSink() = default;

  // Takes the page's next `rows` lines, lineBytes apart: every plane's row, dot codes
  // packed from the most significant bits. The last byte of a plane row may be masked
  // in place. False with a one-line reason.
  virtual bool AddLines(uint8_t* packed, size_t lineBytes, uint32_t rows, std::string* error) = 0;
  // After the page's last line; false with a one-line reason.
  virtual bool EndPage(std::string* error) = 0;
};

}  // namespace dotgen::host
