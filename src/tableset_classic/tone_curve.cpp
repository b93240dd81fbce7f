// Tone curve tables.
#include "tableset_classic/tone_curve.h"

namespace dotgen {

// D(x) is zero only for B = 0, which callers refuse before.
uint32_t ToneCurve(uint32_t a, uint32_t b, uint32_t x) {
  // x must not exceed 8160, or this unsigned subtraction wraps.
  const uint32_t rest = kToneCurveTop - x;
  const uint32_t d = (((a - b) * rest / 100) * rest) / kToneCurveTop + b * kToneCurveTop / 100;
  return d == 0 ? 0 : x * kToneValueTop / d;
}

bool FillCurveTables(CurveTables* c, uint32_t a, uint32_t b) {
  for (uint32_t v = 0; v < 256; ++v) c->forward[v] = ToneCurve(a, b, 32 * v);
  const uint32_t top = ToneCurve(a, b, kToneCurveTop);
  uint32_t x = 0;
  for (uint32_t k = 0; k < 256; ++k) {
    // The cap keeps targets reachable: with a = b = 200 the top is 32640, so pairs from k = 128 on
    // all hold x = 8160.
    const uint32_t target = 256 * k < top ? 256 * k : top;
    // Targets never fall as k grows, so x resumes where the previous pair stopped.
    while (ToneCurve(a, b, x) < target) {
      if (++x > kToneCurveTop) return false;
    }
    c->inverse[k][0] = x;
  }
  for (uint32_t k = 0; k < 255; ++k) c->inverse[k][1] = c->inverse[k + 1][0] - c->inverse[k][0];
  // No pair follows; Inverse reaches this one only at 65280, whose low byte is 0.
  c->inverse[255][1] = 0;
  return true;
}

}  // namespace dotgen
