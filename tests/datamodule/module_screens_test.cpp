// Screens of the built data module: flat value histograms, blue-noise spectra that
// hold across the tile seams the kernels produce, and per-slot offsets whose dot
// patterns are independent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "datamodule/module_file.h"

namespace dotgen::test {
namespace {

constexpr int32_t kLevels = 4080;

struct Screen {
  int32_t index = 0, width = 0, height = 0, offsets = 0;
  std::vector<int16_t> values;  // row-major
};

Screen LoadScreen(int32_t index) {
  Screen s;
  s.index = index;
  const std::vector<uint8_t> t = ModuleTable(index);
  if (t.size() < 256) return s;
  s.width = I16At(t, 12);
  s.height = I16At(t, 14);
  s.offsets = index == 714 ? 697 : 698;
  const size_t from = static_cast<size_t>(I16At(t, 10));
  for (size_t at = from; at + 1 < t.size(); at += 2)
    s.values.push_back(static_cast<int16_t>(I16At(t, at)));
  return s;
}

const std::vector<Screen>& Screens() {
  static const std::vector<Screen> screens = {LoadScreen(714), LoadScreen(715), LoadScreen(717),
                                              LoadScreen(719)};
  return screens;
}

// The value the kernels compare at page pixel (x, y) >= 0 for a slot at (dx, dy):
// a tile of Mw columns continues two lines lower in the tile to its right, and the
// pattern repeats every Mh lines (the row-pair walk of the kernels).
int32_t PageValue(const Screen& s, int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0) {
  const int32_t column = (x + dx) % s.width;
  const int32_t tile = (x + dx) / s.width;
  const int32_t row = (dy + 2 * tile + y) % s.height;
  return s.values[static_cast<size_t>(row) * s.width + column];
}

TEST(ModuleScreenValues, HistogramIsFlat) {
  for (const Screen& s : Screens()) {
    SCOPED_TRACE("screen " + std::to_string(s.index));
    ASSERT_EQ(s.values.size(), static_cast<size_t>(s.width) * s.height);
    std::vector<int32_t> count(kLevels, 0);
    for (int16_t v : s.values) {
      ASSERT_GE(v, 0);
      ASSERT_LT(v, kLevels);
      ++count[static_cast<size_t>(v)];
    }
    const double mean = static_cast<double>(s.values.size()) / kLevels;
    for (int32_t v = 0; v < kLevels; ++v) {
      EXPECT_LE(std::fabs(count[static_cast<size_t>(v)] - mean), 1.0) << "value " << v;
    }
  }
}

// In-place radix-2 FFT of n points (n a power of two) with stride.
void Fft(std::complex<double>* a, int32_t n, int32_t stride) {
  for (int32_t i = 1, j = 0; i < n; ++i) {
    int32_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i * stride], a[j * stride]);
  }
  for (int32_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * M_PI / len);
    for (int32_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (int32_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[(i + k) * stride];
        const std::complex<double> v = a[(i + k + len / 2) * stride] * w;
        a[(i + k) * stride] = u + v;
        a[(i + k + len / 2) * stride] = u - v;
      }
    }
  }
}

// Share of a binary pattern's power (mean removed, Hann window) below 0.1 cycles per
// pixel. White noise puts about pi * 0.1^2 = 3 % there; blue noise almost none.
template <typename Dot>
double LowFrequencyShare(Dot dot) {
  constexpr int32_t n = 128;
  std::vector<std::complex<double>> a(n * n);
  double mean = 0;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) mean += dot(x, y);
  }
  mean /= n * n;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const double wx = 0.5 - 0.5 * std::cos(2 * M_PI * (x + 0.5) / n);
      const double wy = 0.5 - 0.5 * std::cos(2 * M_PI * (y + 0.5) / n);
      a[static_cast<size_t>(y * n + x)] = (dot(x, y) - mean) * wx * wy;
    }
  }
  for (int32_t y = 0; y < n; ++y) Fft(&a[static_cast<size_t>(y * n)], n, 1);
  for (int32_t x = 0; x < n; ++x) Fft(&a[static_cast<size_t>(x)], n, n);
  double total = 0, low = 0;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const int32_t fx = x < n / 2 ? x : x - n, fy = y < n / 2 ? y : y - n;
      const double power = std::norm(a[static_cast<size_t>(y * n + x)]);
      total += power;
      if (std::hypot(fx, fy) < 0.1 * n) low += power;
    }
  }
  return low / total;
}

TEST(ModuleScreenValues, MidGreyIsBlueNoiseAcrossTileSeams) {
  std::mt19937 random(12345);
  std::vector<uint8_t> white(128 * 128);
  for (uint8_t& d : white) d = random() & 1;
  const double whiteShare = LowFrequencyShare(
      [&](int32_t x, int32_t y) { return white[static_cast<size_t>(y * 128 + x)]; });
  EXPECT_GT(whiteShare, 0.02);
  for (const Screen& s : Screens()) {
    // Windows of 128 x 128 page pixels centred inside a tile, on the seam to the
    // right-hand tile (which starts two lines lower), on the seam to the tile below,
    // and on a corner where four tiles meet.
    const int32_t centres[4][2] = {{s.width / 2, s.height / 2},
                                   {s.width, s.height / 2},
                                   {s.width / 2, s.height},
                                   {s.width, s.height}};
    for (const auto& c : centres) {
      const double share = LowFrequencyShare([&](int32_t x, int32_t y) {
        return PageValue(s, c[0] - 64 + x, c[1] - 64 + y) < kLevels / 2 ? 1 : 0;
      });
      EXPECT_LT(share, whiteShare / 8)
          << "screen " << s.index << " window at (" << c[0] << ", " << c[1] << ")";
    }
  }
}

// Slot offsets of a matrix-offset resource (slots 0..9).
std::vector<std::pair<int32_t, int32_t>> SlotOffsets(const Screen& s) {
  const std::vector<uint8_t> o = ModuleTable(s.offsets);
  const int32_t recordSlot[10] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
  std::vector<std::pair<int32_t, int32_t>> slots(10);
  for (int32_t k = 0; k < 10 && o.size() >= 80; ++k) {
    const uint8_t* r = &o[20 + 6 * static_cast<size_t>(k)];
    slots[static_cast<size_t>(recordSlot[k])] = {r[1] == 0 ? r[2] : r[0] * s.width / r[1] + r[2],
                                                 r[4] == 0 ? r[5] : r[3] * s.height / r[4] + r[5]};
  }
  return slots;
}

// Largest deviation, in standard deviations of independent patterns, of the number
// of pixels where both slots print at level L from chance, over L = 255 .. 3825.
double SharedDotDeviation(const Screen& s, std::pair<int32_t, int32_t> a,
                          std::pair<int32_t, int32_t> b) {
  std::vector<uint32_t> both(kLevels, 0), own(kLevels, 0);
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      const int32_t va = PageValue(s, x, y, a.first, a.second);
      const int32_t vb = PageValue(s, x, y, b.first, b.second);
      ++both[static_cast<size_t>(std::max(va, vb))];
      ++own[static_cast<size_t>(va)];
    }
  }
  const double n = static_cast<double>(s.width) * s.height;
  double worst = 0, shared = 0, covered = 0;
  for (int32_t v = 0; v < 3825; ++v) {
    shared += both[static_cast<size_t>(v)];
    covered += own[static_cast<size_t>(v)];
    if ((v + 1) % 255 != 0) continue;
    const double p = covered / n;
    worst = std::max(worst, std::fabs(shared - n * p * p) / std::sqrt(n * p * p * (1 - p * p)));
  }
  return worst;
}

TEST(ModuleScreenOffsets, NoSlotPairSharesDotsBeyondChance) {
  for (const Screen& s : Screens()) {
    SCOPED_TRACE("screen " + std::to_string(s.index));
    const auto slots = SlotOffsets(s);
    // The measure sees sharing: a slot against itself shares every dot.
    EXPECT_GT(SharedDotDeviation(s, slots[0], slots[0]), 100);
    for (size_t i = 0; i < slots.size(); ++i) {
      for (size_t j = i + 1; j < slots.size(); ++j) {
        EXPECT_LT(SharedDotDeviation(s, slots[i], slots[j]), 4.0) << "slots " << i << ", " << j;
      }
    }
  }
}

}  // namespace
}  // namespace dotgen::test
