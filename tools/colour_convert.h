// RGB to the four colorant amounts C, M, Y, K (0 = no ink) that the data module's
// colour tables take.
//
// Grey-component replacement: c, m, y are the complements of r, g, b; the grey
// component g = min(c, m, y) is replaced by black K = g * g / 255 (black comes in
// late, so highlights stay free of black dots), and K is taken out of c, m and y.
#pragma once

#include <cstdint>

namespace dotgen::host {

inline void RgbToCmyk(uint8_t r, uint8_t g, uint8_t b, uint8_t out[4]) {
  const int32_t c = 255 - r, m = 255 - g, y = 255 - b;
  int32_t grey = c < m ? c : m;
  if (y < grey) grey = y;
  const int32_t k = (grey * grey + 127) / 255;  // 0 .. 255
  out[0] = static_cast<uint8_t>(c - k);
  out[1] = static_cast<uint8_t>(m - k);
  out[2] = static_cast<uint8_t>(y - k);
  out[3] = static_cast<uint8_t>(k);
}

}  // namespace dotgen::host
