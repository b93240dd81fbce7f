// The code rebuild against a step-by-step plain form, and the start code that
// hand-made streams rely on.
#include "store/adaptive_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dotgen {
namespace {

struct PlainResult {
  std::vector<uint8_t> length;
  std::vector<uint16_t> code;
  std::vector<uint16_t> table;
  int depthBeforeLimit = 0;
};

// The rebuild written out as plainly as possible: swap-based Shell sort, tree with
// explicit queues, recursive depth walk, JPEG K.3 limit, canonical codes.
PlainResult PlainRebuild(std::vector<uint32_t> f) {
  const int n = kSymbolCount;
  std::vector<int> p(n);
  for (int i = 0; i < n; ++i) p[i] = i;
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < n; ++i) {
      for (int j = i; j >= gap && f[j - gap] < f[j]; j -= gap) {
        std::swap(f[j], f[j - gap]);
        std::swap(p[j], p[j - gap]);
      }
    }
  }
  struct Node {
    int a, b;  // >= 0 leaf position, < 0 internal node -(t + 1)
    uint32_t w;
  };
  std::vector<Node> nodes;
  int leaf = n - 1;
  size_t oldest = 0;
  auto take = [&](uint32_t* w) {
    uint32_t wi = oldest < nodes.size() ? nodes[oldest].w : 32767;
    uint32_t wl = leaf >= 0 ? f[leaf] : 32767;
    if (wi < wl) {
      *w = wi;
      return -static_cast<int>(++oldest);
    }
    *w = wl;
    return leaf--;
  };
  for (int t = 0; t < n - 1; ++t) {
    uint32_t w1, w2;
    int a = take(&w1);
    int b = take(&w2);
    nodes.push_back({a, b, w1 + w2});
  }
  std::vector<int> count(64, 0);
  PlainResult r;
  auto walk = [&](auto&& self, int node, int depth) -> void {
    if (node >= 0) {
      ++count[depth];
      r.depthBeforeLimit = std::max(r.depthBeforeLimit, depth);
      return;
    }
    self(self, nodes[-node - 1].a, depth + 1);
    self(self, nodes[-node - 1].b, depth + 1);
  };
  walk(walk, -(n - 1), 0);
  for (int i = 63; i > 12;) {
    if (count[i] == 0) {
      --i;
      continue;
    }
    int j = i - 2;
    while (count[j] == 0) --j;
    count[i] -= 2;
    count[i - 1] += 1;
    count[j + 1] += 2;
    count[j] -= 1;
  }
  r.length.assign(n, 0);
  r.code.assign(n, 0);
  r.table.assign(kDecodeTableSize, 0xFFFF);
  uint32_t code = 0;
  int len = 0;
  for (int i = 0; i < n; ++i) {
    while (count[len] == 0) {
      code <<= 1;
      ++len;
    }
    --count[len];
    r.length[p[i]] = static_cast<uint8_t>(len);
    r.code[p[i]] = static_cast<uint16_t>(code);
    for (uint32_t e = code << (12 - len); e < (code + 1) << (12 - len); ++e) r.table[e] = p[i];
    ++code;
  }
  return r;
}

struct Rebuilt {
  uint16_t table[kDecodeTableSize];
  uint16_t packed[kDecodeTableSize];
  uint8_t length[kSymbolCount];
  uint16_t frequency[kSymbolCount];
  uint16_t permutation[kSymbolCount];
  RebuildNode tree[kTreeNodeCount];
  uint16_t code[kSymbolCount];
  uint32_t counter = 0;

  explicit Rebuilt(const std::vector<uint32_t>& f) {
    for (int s = 0; s < kSymbolCount; ++s) frequency[s] = static_cast<uint16_t>(f[s]);
    RebuildCode(CodeTables{table, length, frequency, permutation, tree, code, packed}, &counter);
  }
};

uint32_t Next(uint32_t* x) {
  *x ^= *x << 13;
  *x ^= *x >> 17;
  *x ^= *x << 5;
  return *x;
}

// Counts as a stream leaves them at a rebuild: 1 each plus `extra` symbols drawn
// from a skewed, tie-heavy distribution.
std::vector<uint32_t> Counts(uint32_t seed, int extra, int spread) {
  std::vector<uint32_t> f(kSymbolCount, 1);
  uint32_t x = seed;
  for (int k = 0; k < extra; ++k) {
    uint32_t r = Next(&x);
    int s = (r >> 8) % static_cast<uint32_t>(spread);
    if ((r & 3) == 0) s = s / 8;  // a few symbols far more often
    f[(s * 7 + seed) % kSymbolCount]++;
  }
  return f;
}

TEST(AdaptiveCode, StartCodeIsEightAndNineBitsInSymbolOrder) {
  Rebuilt r(std::vector<uint32_t>(kSymbolCount, 1));
  // Equal counts never move: symbols 0..119 take the 8-bit codes 0..119, the rest
  // the 9-bit codes 240..511. Hand-made streams in the decoder tests use this.
  for (int s = 0; s < kSymbolCount; ++s) {
    ASSERT_EQ(r.length[s], s < 120 ? 8 : 9) << s;
    ASSERT_EQ(r.code[s], s < 120 ? s : s + 120) << s;
  }
  EXPECT_EQ(r.table[65 << 4], 65);
  EXPECT_EQ(r.table[(256 + 120) << 3], 256);
  EXPECT_EQ(r.counter, kCounterAfterRebuild);
  for (uint16_t f : r.frequency) ASSERT_EQ(f, 1);
}

TEST(AdaptiveCode, MatchesThePlainFormOnManyCountSets) {
  int limited = 0;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    // Totals at the first rebuild (1096 + 392) and at later ones (4096).
    int extra = seed % 2 == 0 ? 1096 : 3704;
    int spread = 2 + static_cast<int>(seed % 5) * 90;
    std::vector<uint32_t> f = Counts(seed, extra, spread);
    PlainResult want = PlainRebuild(f);
    Rebuilt got(f);
    for (int s = 0; s < kSymbolCount; ++s) {
      ASSERT_EQ(got.length[s], want.length[s]) << "seed " << seed << " symbol " << s;
      ASSERT_EQ(got.code[s], want.code[s]) << "seed " << seed << " symbol " << s;
    }
    for (int e = 0; e < kDecodeTableSize; ++e) {
      ASSERT_EQ(got.table[e], want.table[e]) << "seed " << seed << " entry " << e;
      ASSERT_EQ(got.packed[e] & kEntrySymbolMask, want.table[e]);
      ASSERT_EQ(got.packed[e] >> kEntryLengthShift, want.length[want.table[e]]);
    }
    if (want.depthBeforeLimit <= kCodeBits) continue;
    // A tree deeper than 12 bits: the limited code must still fill the code space.
    ++limited;
    uint32_t kraft = 0;  // in units of 2^-12
    for (int s = 0; s < kSymbolCount; ++s) {
      ASSERT_GE(got.length[s], 1);
      ASSERT_LE(got.length[s], kCodeBits);
      kraft += 1u << (kCodeBits - got.length[s]);
    }
    EXPECT_EQ(kraft, uint32_t{kDecodeTableSize});
  }
  // With 392 counts of at least 1 and a total of at most 4096 a tree rarely gets
  // deeper than 12; these seeds hold a few such sets, so the limit is exercised.
  EXPECT_GT(limited, 0);
}

TEST(AdaptiveCode, ValueClassesCoverTheirRanges) {
  struct Case {
    uint32_t value;
    int cls;
  };
  for (Case c : {Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{255, 8}, Case{8191, 13}, Case{8192, 14},
                 Case{16383, 14}}) {
    EXPECT_EQ(ValueClass(c.value), c.cls) << c.value;
  }
  EXPECT_EQ(MatchSymbol(0, 0), 257);
  EXPECT_EQ(MatchSymbol(14, 8), 391);
}

}  // namespace
}  // namespace dotgen
