// The tone curve that linearises ink values for interpolation, its forward table and
// its inverse, shared by the engine's colour look-up table and the source profile.
//
// With A and B the black balance pair of the colour block, f(x) = x * 65280 / D(x)
// over x in 0..8160, D(x) = ((A - B) (8160 - x) / 100) (8160 - x) / 8160 + B * 8160 / 100.
#pragma once

#include <cstdint>

namespace dotgen {

inline constexpr uint32_t kToneCurveTop = 8160;  // tone-curve domain 0..8160
inline constexpr uint32_t kToneValueTop = 65280;

// The forward table and the inverse pairs of the tone curve (a 3072-byte table block).
struct CurveTables {
  uint32_t forward[256];     // F[v] = f(32 v)
  uint32_t inverse[256][2];  // {x_k, d_k}
};
static_assert(sizeof(CurveTables) == 3072);

uint32_t ToneCurve(uint32_t a, uint32_t b, uint32_t x);

// Fills both tables; false when the inverse runs past the curve's domain.
bool FillCurveTables(CurveTables* c, uint32_t a, uint32_t b);

// An 8-bit ink value from a linear value; values past the top read the last pair.
inline uint8_t Inverse(const CurveTables& c, uint32_t v) {
  if (v > kToneValueTop) v = kToneValueTop;
  const uint32_t* pair = c.inverse[v >> 8];
  return static_cast<uint8_t>(((pair[0] + (((v & 255) * pair[1]) >> 8)) + 16) >> 5);
}

}  // namespace dotgen
