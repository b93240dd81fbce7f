// Synthetic screens, dot tables and CLUT blocks with the shapes of the real ones.
#include "store/packer_samples.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "store/module_layout.h"

namespace dotgen {
namespace {

// Builds deterministic test buffers shaped like a threshold screen, a dot table and a CLUT block,
// plus plain pseudo-random bytes. Each builder sizes a zero-filled vector first, then writes
// header fields at fixed offsets and fills the payload from formulas and a generator seeded for
// that call. Fields that are not written therefore stay zero. The order of the draws is part of
// the result: an extra or moved call to the generator changes the bytes that follow for the same
// seed. A zero seed is replaced because xorshift would stay at zero forever.
class XorShift {
 public:
  explicit XorShift(uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  uint32_t state_;
};

void Put16(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  (*out)[at] = static_cast<uint8_t>(v);
  (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutText(std::vector<uint8_t>* out, size_t at, const char* text) {
  // The terminator is not copied; a zero after the text comes from the zero-filled buffer.
  for (size_t i = 0; text[i] != 0; ++i) (*out)[at + i] = static_cast<uint8_t>(text[i]);
}

// The long bounds match what lround returns, since clamp needs one common type. Clamping comes
// before the cast, so 256 becomes 255 instead of wrapping to 0.
uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

}  // namespace

std::vector<uint8_t> SampleRandom(size_t size, uint32_t seed) {
  XorShift rng(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng.Next() >> 24);
  return out;
}

std::vector<uint8_t> SampleScreen(int width, int height, bool clustered, uint32_t seed) {
  constexpr size_t kHeader = 256;
  size_t cells = size_t(width) * height;
  std::vector<uint8_t> out(kHeader + 2 * cells);
  Put32(&out, 0, static_cast<uint32_t>(out.size()));
  std::copy(std::begin(kScreenMagic), std::end(kScreenMagic), out.begin() + 4);
  out[8] = 3;
  out[9] = 2;
  Put16(&out, 10, kHeader);
  Put16(&out, 12, static_cast<uint32_t>(width));
  Put16(&out, 14, static_cast<uint32_t>(height));
  out[22] = 2;
  XorShift rng(seed);
  if (!clustered) {
    std::vector<uint32_t> rank(cells);
    std::iota(rank.begin(), rank.end(), 0u);
    // Fisher-Yates shuffle from the back: swaps keep the ranks a permutation, so each rank occurs
    // once.
    for (size_t i = cells; i > 1; --i) std::swap(rank[i - 1], rank[rng.Next() % i]);
    for (size_t i = 0; i < cells; ++i) {
      // Spreads ranks over 0..32767: with 4 cells, ranks 0 to 3 give 0, 10922, 21844 and 32767.
      // The product needs 64 bits once a rank exceeds 131076.
      Put16(&out, kHeader + 2 * i, static_cast<uint32_t>(uint64_t{rank[i]} * 32767 / (cells - 1)));
    }
    return out;
  }
  // Cell rank by distance from the cell centre (a clustered dot), jitter per cell.
  constexpr int kCell = 16;
  std::vector<int> order(kCell * kCell);
  std::iota(order.begin(), order.end(), 0);
  auto distance = [](int i) {
    double dx = i % kCell - 7.5, dy = i / kCell - 7.5;
    return dx * dx + dy * dy;
  };
  // Many cells tie, such as the four middle ones (119, 120, 135, 136) at 0.5. The stable sort
  // keeps them in index order, giving ranks 0 to 3 whatever the library.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return distance(a) < distance(b); });
  std::vector<int> cellRank(kCell * kCell);
  // Inverts the sorted list, from rank to cell into cell to rank.
  for (int r = 0; r < kCell * kCell; ++r) cellRank[order[r]] = r;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int r = cellRank[(y % kCell) * kCell + x % kCell];
      uint32_t jitter = rng.Next() % 128;
      // Each rank owns a band of 128 values, so jitter never reorders different ranks. Rank 255
      // with jitter 127 gives 32767, the top of the range.
      Put16(&out, kHeader + 2 * (size_t(y) * width + x), static_cast<uint32_t>(r * 128 + jitter));
    }
  }
  return out;
}

std::vector<uint8_t> SampleDotTable(int inks, uint32_t seed) {
  constexpr size_t kHeader = 20;
  // A 4-byte ink number, then 256 rows of eight 16-bit words. Only the first three words of a row
  // are written.
  constexpr size_t kInkBytes = 4 + 256 * 8 * 2;
  std::vector<uint8_t> out(kHeader + inks * kInkBytes);
  Put32(&out, 0, static_cast<uint32_t>(out.size()));
  std::copy(std::begin(kDotTableMagic), std::end(kDotTableMagic), out.begin() + 4);
  Put32(&out, 8, 4);
  Put32(&out, 12, static_cast<uint32_t>(inks));
  XorShift rng(seed);
  for (int ink = 0; ink < inks; ++ink) {
    size_t at = kHeader + ink * kInkBytes;
    Put32(&out, at, static_cast<uint32_t>(ink));
    double gain = 0.8 + (rng.Next() % 40) / 100.0;
    for (int v = 0; v < 256; ++v) {
      double t = v / 255.0;
      // Small dots rise and give way to medium, then large ones, on the 4080 scale.
      double small = 4080 * std::min(1.0, gain * t * 3) * (1 - std::clamp((t - 0.3) * 2, 0.0, 1.0));
      double medium = 4080 * std::clamp((t - 0.25) * 2.2 * gain, 0.0, 1.0) *
                      (1 - std::clamp((t - 0.65) * 2.5, 0.0, 1.0));
      // With gain 1, level 255 gives small 0, medium 510 and large 4080: the medium fade has only
      // reached 0.875 there.
      double large = 4080 * std::clamp((t - 0.6) * 2.5 * gain, 0.0, 1.0);
      size_t row = at + 4 + size_t(v) * 16;
      Put16(&out, row, static_cast<uint32_t>(std::lround(small)));
      Put16(&out, row + 2, static_cast<uint32_t>(std::lround(medium)));
      Put16(&out, row + 4, static_cast<uint32_t>(std::lround(large)));
    }
  }
  return out;
}

std::vector<uint8_t> SampleClutBlock(int grid, int planes, uint32_t seed) {
  constexpr size_t kClutChunk = 172;
  constexpr int kInputs = 4;
  const uint8_t kCodes[8] = {1, 4, 2, 5, 3, 0, 14, 15};
  size_t nodes = size_t(grid) * grid * grid * grid;
  // The table follows the 11-byte chunk head, the plane codes and the axis points. For grid 17 and
  // 8 planes that is 172 + 11 + 68 + 8 = 259.
  size_t tableAt = kClutChunk + 11 + kInputs * grid + planes;
  std::vector<uint8_t> out(tableAt + nodes * planes + 1);
  PutText(&out, 0, "RK");
  PutText(&out, 14, "355100");
  Put32(&out, 20, 7);
  const char* tags[7] = {"rstp", "inkd", "cdbg", "mdbg", "gama", "encd", "clut"};
  const uint32_t offsets[7] = {80, 88, 136, 144, 152, 160, kClutChunk};
  // Each tag is written twice, in its 8-byte directory entry and at the start of its chunk. Seven
  // entries from 24 end at 80, where the first chunk begins.
  for (int i = 0; i < 7; ++i) {
    PutText(&out, 24 + 8 * i, tags[i]);
    Put32(&out, 28 + 8 * i, offsets[i]);
    PutText(&out, offsets[i], tags[i]);
  }
  Put16(&out, 140, 381);
  Put16(&out, 142, 127);
  for (int i = 0; i < 4; ++i) out[164 + i] = 1;
  size_t chunk = kClutChunk;
  out[chunk + 4] = kInputs;
  out[chunk + 5] = static_cast<uint8_t>(planes);
  out[chunk + 6] = 15;
  for (int i = 0; i < kInputs; ++i) out[chunk + 7 + i] = static_cast<uint8_t>(grid);
  for (int k = 0; k < planes; ++k) out[chunk + 11 + k] = kCodes[k % 8];
  for (int i = 0; i < kInputs; ++i) {
    for (int g = 0; g < grid; ++g) {
      out[chunk + 11 + planes + i * grid + g] = static_cast<uint8_t>(g * 255 / (grid - 1));
    }
  }
  XorShift rng(seed);
  uint8_t* table = out.data() + tableAt;
  double step = 1.0 / (grid - 1);
  for (size_t node = 0; node < nodes; ++node) {
    // Reads the node number as four base-grid digits, k fastest, then y, m and c. With grid 17,
    // node 18 is one step of k and one of y.
    size_t rest = node;
    double k = (rest % grid) * step;
    rest /= grid;
    double y = (rest % grid) * step;
    rest /= grid;
    double m = (rest % grid) * step;
    double c = (rest / grid) * step;
    double under = std::min({c, m, y});
    double ink[8] = {
        255 * c * c * (1 - 0.4 * k),
        255 * m * m * (1 - 0.4 * k),
        255 * y * (1 - 0.3 * k),
        255 * 1.8 * c * (1 - c) * (1 - k),
        255 * 1.8 * m * (1 - m) * (1 - k),
        255 * (0.7 * k + 0.3 * under * under),
        255 * std::max(0.0, k - 0.5) * 1.2,
        255 * 0.5 * under * k,
    };
    for (int p = 0; p < planes; ++p) {
      // Measured tables are not perfectly smooth: one node in eight is off by one.
      int noise = rng.Next() % 8 == 0 ? 1 : 0;
      // Pixel-major: all planes of one node lie together. Planes past the eighth reuse the ink
      // curves from the first on.
      table[node * planes + p] = ToByte(ink[p % 8] + noise);
    }
  }
  return out;
}

}  // namespace dotgen
