// Void-and-cluster threshold matrices, their per-slot offsets and stored forms.
//
// The kernels walk a matrix in row pairs and continue each tile of Mw columns in the
// next row pair, so on paper the tile to the right of a tile starts two lines lower
// and the pattern repeats every Mh lines. The filter of the void-and-cluster method
// wraps the same way: a neighbour past the right edge lies in column 0 two rows
// down. That keeps the blue noise seamless across every tile edge the printer sees.
#include "screens.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "require.h"

namespace dotgen::datamodule {
namespace {

constexpr double kSigma = 1.5;
constexpr double kReach = 3.0 * kSigma;  // the filter is cut at three sigma
constexpr double kFilterScale = 65536.0;
constexpr int kTieBits = 20;            // tie order: a permutation of at most 2^20 cells
constexpr int32_t kInitialShare = 10;   // one cell in ten starts as a dot
constexpr int32_t kMatrixOffset = 256;  // header bytes before the values
constexpr int32_t kOffsetCandidates = 16;
constexpr int32_t kMinSlotDistance = 48;  // pixels between any two slots' origins

// SplitMix64: small, fast and fully determined by its seed.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in 0 .. n - 1 (n > 0); the tiny modulo bias does not matter here.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t state_;
};

// One line of the truncated Gaussian filter: taps dx = dxFirst .. dxFirst + n - 1.
struct FilterRow {
  int32_t dy;
  int32_t dxFirst;
  std::vector<uint32_t> weights;
};

// Taps whose distance on paper is within three sigma. The tap set is symmetric and
// each line is one run of columns.
std::vector<FilterRow> MakeFilter(double pitchX, double pitchY) {
  std::vector<FilterRow> rows;
  const int32_t reachY = static_cast<int32_t>(std::floor(kReach / pitchY));
  const int32_t reachX = static_cast<int32_t>(std::floor(kReach / pitchX));
  for (int32_t dy = -reachY; dy <= reachY; ++dy) {
    FilterRow row{dy, 0, {}};
    bool started = false;
    for (int32_t dx = -reachX; dx <= reachX; ++dx) {
      const double px = dx * pitchX, py = dy * pitchY;
      const double d2 = px * px + py * py;
      if (d2 > kReach * kReach) continue;
      if (!started) row.dxFirst = dx;
      started = true;
      row.weights.push_back(
          static_cast<uint32_t>(std::lround(kFilterScale * std::exp(-d2 / (2 * kSigma * kSigma)))));
    }
    if (started) rows.push_back(std::move(row));
  }
  return rows;
}

// A run of leaves (cells) whose keys changed.
struct LeafRun {
  uint32_t first, last;
};

// Tournament tree over the cells: the cell with the largest (or smallest) key.
// Keys are unique, so the winner never depends on the order of updates.
class ExtremeTree {
 public:
  void Init(const uint64_t* keys, uint32_t cells, bool largest) {
    keys_ = keys;
    cells_ = cells;
    largest_ = largest;
    node_.assign(2 * static_cast<size_t>(cells), 0);
    for (uint32_t i = 0; i < cells; ++i) node_[cells + i] = i;
    for (uint32_t p = cells - 1; p >= 1; --p) node_[p] = Pick(node_[2 * p], node_[2 * p + 1]);
  }
  uint32_t Top() const { return node_[1]; }

  // Recomputes the ancestors of the runs (sorted by first leaf), one level at a time
  // so that shared ancestors are visited once.
  void Refresh(std::vector<LeafRun> runs) {
    for (LeafRun& r : runs) {
      r.first += cells_;
      r.last += cells_;
    }
    for (;;) {
      size_t out = 0;
      for (size_t i = 0; i < runs.size(); ++i) {
        const LeafRun up{runs[i].first >> 1, runs[i].last >> 1};
        if (out > 0 && up.first <= runs[out - 1].last + 1) {
          runs[out - 1].last = std::max(runs[out - 1].last, up.last);
        } else {
          runs[out++] = up;
        }
      }
      runs.resize(out);
      for (const LeafRun& r : runs) {
        for (uint32_t p = r.first; p <= r.last; ++p) {
          node_[p] = Pick(node_[2 * p], node_[2 * p + 1]);
        }
      }
      if (runs.size() == 1 && runs[0].first == 1) return;
    }
  }

 private:
  uint32_t Pick(uint32_t a, uint32_t b) const { return (keys_[a] > keys_[b]) == largest_ ? a : b; }

  const uint64_t* keys_ = nullptr;
  uint32_t cells_ = 0;
  bool largest_ = true;
  std::vector<uint32_t> node_;
};

// One void-and-cluster run over a Mw x Mh matrix.
//
// Energy of a cell: the filter summed over the dots around it (its own included).
// The tightest cluster is the dot of largest energy, the largest void the empty cell
// of smallest energy; ties are broken by a fixed random order of the cells. After a
// start pattern has been relaxed (phase 0), dots are removed from it tightest
// cluster first (ranks below the start count, phase 1), then added to it largest void
// first up to the full matrix (phase 2). Past half coverage the largest void of the
// dots is the tightest cluster of the empty cells, so one rule serves both halves.
class VoidAndClusterRun {
 public:
  explicit VoidAndClusterRun(const ScreenDesign& d)
      : width_(d.width),
        height_(d.height),
        cells_(static_cast<uint32_t>(d.width) * static_cast<uint32_t>(d.height)),
        filter_(MakeFilter(d.pitchX, d.pitchY)),
        random_(d.seed) {
    Require(d.width >= 64 && d.height >= 64 && (d.width & (d.width - 1)) == 0 &&
                (d.height & (d.height - 1)) == 0,
            "screen sides must be powers of two");
    Require(cells_ <= (1u << kTieBits), "screen too large for the tie order");
  }

  Matrix Run() {
    dot_.assign(cells_, 0);
    energy_.assign(cells_, 0);
    maxKey_.assign(cells_, 0);
    minKey_.assign(cells_, 0);
    tie_.resize(cells_);
    for (uint32_t i = 0; i < cells_; ++i) tie_[i] = i;
    for (uint32_t i = cells_ - 1; i > 0; --i) std::swap(tie_[i], tie_[random_.Below(i + 1)]);

    // Start pattern: a random tenth of the cells, relaxed until the tightest cluster
    // and the largest void coincide.
    const uint32_t startDots = cells_ / kInitialShare;
    for (uint32_t placed = 0; placed < startDots;) {
      const uint32_t c = random_.Below(cells_);
      if (dot_[c]) continue;
      Toggle(c, true, false, false);
      ++placed;
    }
    for (uint32_t c = 0; c < cells_; ++c) UpdateKeys(c);
    clusters_.Init(maxKey_.data(), cells_, true);
    voids_.Init(minKey_.data(), cells_, false);
    for (uint32_t step = 0; step < cells_; ++step) {
      const uint32_t cluster = clusters_.Top();
      Toggle(cluster, false, true, true);
      const uint32_t hole = voids_.Top();
      Toggle(hole, true, true, true);
      if (hole == cluster) break;
    }

    std::vector<int32_t> rank(cells_, -1);
    const std::vector<uint8_t> startDot = dot_;
    const std::vector<uint32_t> startEnergy = energy_;

    // Phase 1: ranks startDots - 1 down to 0.
    for (int32_t r = static_cast<int32_t>(startDots) - 1; r >= 0; --r) {
      const uint32_t cluster = clusters_.Top();
      Require(dot_[cluster] != 0, "phase 1 ran out of dots");
      rank[cluster] = r;
      Toggle(cluster, false, true, false);
    }

    // Phase 2: ranks startDots up to the last cell.
    dot_ = startDot;
    energy_ = startEnergy;
    for (uint32_t c = 0; c < cells_; ++c) UpdateKeys(c);
    voids_.Init(minKey_.data(), cells_, false);
    for (uint32_t r = startDots; r < cells_; ++r) {
      const uint32_t hole = voids_.Top();
      Require(dot_[hole] == 0, "phase 2 ran out of empty cells");
      rank[hole] = static_cast<int32_t>(r);
      Toggle(hole, true, false, true);
    }

    // Ranks spread evenly over the levels: value = rank * 4080 / cells.
    Matrix m;
    m.width = width_;
    m.height = height_;
    m.values.resize(cells_);
    for (uint32_t c = 0; c < cells_; ++c) {
      Require(rank[c] >= 0, "a cell was never ranked");
      m.values[c] = static_cast<int16_t>(static_cast<int64_t>(rank[c]) * kScreenLevels /
                                         static_cast<int64_t>(cells_));
    }
    return m;
  }

 private:
  void UpdateKeys(uint32_t c) {
    const uint64_t key = static_cast<uint64_t>(energy_[c]) << kTieBits | tie_[c];
    maxKey_[c] = dot_[c] ? key : 0;
    minKey_[c] = dot_[c] ? std::numeric_limits<uint64_t>::max() : key;
  }

  // Sets or clears the dot at c, moves the energy of every cell the filter reaches,
  // and refreshes the trees that are in use.
  void Toggle(uint32_t c, bool set, bool refreshClusters, bool refreshVoids) {
    dot_[c] = set ? 1 : 0;
    const int32_t row = static_cast<int32_t>(c / static_cast<uint32_t>(width_));
    const int32_t column = static_cast<int32_t>(c % static_cast<uint32_t>(width_));
    runs_.clear();
    for (const FilterRow& f : filter_) {
      const int32_t x0 = column + f.dxFirst;
      const int32_t x1 = x0 + static_cast<int32_t>(f.weights.size()) - 1;
      // The part left of column 0 belongs to the tile on the left (two rows up), the
      // part past the last column to the tile on the right (two rows down).
      for (int32_t q = -1; q <= 1; ++q) {
        const int32_t from = std::max(x0, q * width_);
        const int32_t to = std::min(x1, q * width_ + width_ - 1);
        if (from > to) continue;
        const int32_t r = (row + f.dy + 2 * q) & (height_ - 1);
        const uint32_t base = static_cast<uint32_t>(r * width_ - q * width_);
        for (int32_t x = from; x <= to; ++x) {
          const uint32_t cell = base + static_cast<uint32_t>(x);
          const uint32_t w = f.weights[static_cast<size_t>(x - x0)];
          energy_[cell] = set ? energy_[cell] + w : energy_[cell] - w;
          UpdateKeys(cell);
        }
        runs_.push_back(
            LeafRun{base + static_cast<uint32_t>(from), base + static_cast<uint32_t>(to)});
      }
    }
    if (!refreshClusters && !refreshVoids) return;
    std::sort(runs_.begin(), runs_.end(),
              [](const LeafRun& a, const LeafRun& b) { return a.first < b.first; });
    if (refreshClusters) clusters_.Refresh(runs_);
    if (refreshVoids) voids_.Refresh(runs_);
  }

  int32_t width_, height_;
  uint32_t cells_;
  std::vector<FilterRow> filter_;
  Random random_;
  std::vector<uint8_t> dot_;
  std::vector<uint32_t> energy_;
  std::vector<uint32_t> tie_;
  std::vector<uint64_t> maxKey_, minKey_;
  ExtremeTree clusters_, voids_;
  std::vector<LeafRun> runs_;
};

constexpr ScreenDesign kScreens[] = {
    // Pitches: sqrt(h/v) across and sqrt(v/h) down for a pixel of h x v dpi spacing
    // ratio, so that a pixel keeps an area of 1.
    {714, 512, 512, 1.0, 1.0, 0x6A09E667F3BCC908ull},                                  // 720 x 720
    {715, 512, 1024, 0.70710678118654752, 1.4142135623730950, 0xBB67AE8584CAA73Bull},  // 1440 x 720
    {717, 512, 1024, 0.5, 2.0, 0x3C6EF372FE94F82Bull},                                 // 2880 x 720
    {719, 512, 1024, 1.4142135623730950, 0.70710678118654752, 0xA54FF53A5F1D36F1ull},  // 720 x 1440
};

void PutI16(ByteWriter* w, size_t at, int32_t v) { w->PutU16(at, static_cast<uint16_t>(v)); }

}  // namespace

std::span<const ScreenDesign> ScreenDesigns() { return kScreens; }

Matrix VoidAndCluster(const ScreenDesign& design) { return VoidAndClusterRun(design).Run(); }

int32_t PageValue(const Matrix& m, SlotOffset offset, int32_t x, int32_t y) {
  const int32_t s = x + offset.x;
  const int32_t q = s / m.width;
  const int32_t r = s % m.width;
  const int32_t row = (offset.y + 2 * q + y) % m.height;
  return m.At(row, r);
}

SlotOffset ResolveRecord(const OffsetRecord& r, int32_t width, int32_t height) {
  SlotOffset o;
  o.x = r.xDen == 0 ? r.xAdd : r.xNum * width / r.xDen + r.xAdd;
  o.y = r.yDen == 0 ? r.yAdd : r.yNum * height / r.yDen + r.yAdd;
  return o;
}

double OverlapDeviation(const Matrix& m, SlotOffset a, SlotOffset b) {
  // both[v]: pixels whose larger value of the two slots is v; a pixel carries a dot
  // of both slots at level L exactly when that value is below L. The page is walked
  // one period (Mw x Mh pixels) line by line; within a line each slot reads two
  // runs of its matrix rows, split where its columns wrap into the next tile.
  Require(a.x >= 0 && a.x < m.width && b.x >= 0 && b.x < m.width && a.y >= 0 && b.y >= 0,
          "slot offsets outside the matrix");
  std::vector<uint32_t> both(kScreenLevels, 0), own(kScreenLevels, 0);
  const int32_t w = m.width, h = m.height;
  for (int32_t y = 0; y < h; ++y) {
    const int16_t* rowA[2] = {&m.values[static_cast<size_t>(((a.y + y) % h) * w)],
                              &m.values[static_cast<size_t>(((a.y + 2 + y) % h) * w)]};
    const int16_t* rowB[2] = {&m.values[static_cast<size_t>(((b.y + y) % h) * w)],
                              &m.values[static_cast<size_t>(((b.y + 2 + y) % h) * w)]};
    int32_t x = 0;
    while (x < w) {
      const int32_t qa = x + a.x >= w, qb = x + b.x >= w;
      const int32_t end = std::min(qa ? w : w - a.x, qb ? w : w - b.x);
      const int16_t* pa = rowA[qa] + (x + a.x - qa * w);
      const int16_t* pb = rowB[qb] + (x + b.x - qb * w);
      for (int32_t i = 0; i < end - x; ++i) {
        ++both[static_cast<size_t>(std::max(pa[i], pb[i]))];
        ++own[static_cast<size_t>(pa[i])];
      }
      x = end;
    }
  }
  const double n = static_cast<double>(w) * h;
  double worst = 0;
  uint64_t shared = 0, covered = 0;
  int32_t next = 255;
  for (int32_t v = 0; v < kScreenLevels && next < kScreenLevels; ++v) {
    shared += both[static_cast<size_t>(v)];
    covered += own[static_cast<size_t>(v)];
    if (v + 1 != next) continue;
    const double p = static_cast<double>(covered) / n;
    const double expected = n * p * p;
    const double spread = std::sqrt(n * p * p * (1 - p * p));
    worst = std::max(worst, std::fabs(static_cast<double>(shared) - expected) / spread);
    next += 255;
  }
  return worst;
}

int32_t SlotDistance(int32_t width, int32_t height, SlotOffset a, SlotOffset b) {
  // The page repeats under the shifts (Mw, -2) and (0, Mh): bring the difference
  // into the nearest period before measuring it.
  int32_t dx = b.x - a.x, dy = b.y - a.y;
  while (dx >= width / 2) dx -= width, dy += 2;
  while (dx < -width / 2) dx += width, dy -= 2;
  dy = ((dy % height) + height) % height;
  if (dy >= height / 2) dy -= height;
  return static_cast<int32_t>(std::lround(std::sqrt(double(dx) * dx + double(dy) * dy)));
}

std::array<OffsetRecord, kSlotCount> ChooseOffsets(std::span<const Matrix* const> group,
                                                   uint64_t seed) {
  Require(!group.empty(), "offsets need a matrix");
  const int32_t width = group[0]->width, height = group[0]->height;
  for (const Matrix* m : group) {
    Require(m->width == width && m->height == height, "an offset group mixes matrix sizes");
  }
  std::array<OffsetRecord, kSlotCount> records{};
  records[0] = {0, 8, 0, 0, 8, 0};  // slot 3 at the origin
  records[1] = {4, 8, 0, 1, 8, 0};  // slot 0 at (Mw / 2, Mh / 8)
  Random random(seed);
  for (int32_t k = 2; k < kSlotCount; ++k) {
    double best = std::numeric_limits<double>::infinity();
    for (int32_t c = 0; c < kOffsetCandidates; ++c) {
      // Eighths of the matrix plus a remainder: every position (even rows only, so
      // that a slot keeps the kernels' row pairs) can be stored in one record.
      const OffsetRecord candidate{static_cast<uint8_t>(random.Below(8)),
                                   8,
                                   static_cast<uint8_t>(random.Below(width / 8)),
                                   static_cast<uint8_t>(random.Below(8)),
                                   8,
                                   static_cast<uint8_t>(2 * random.Below(height / 16))};
      const SlotOffset at = ResolveRecord(candidate, width, height);
      bool apart = true;
      for (int32_t j = 0; j < k; ++j) {
        apart = apart && SlotDistance(width, height, at,
                                      ResolveRecord(records[j], width, height)) >= kMinSlotDistance;
      }
      if (!apart) continue;
      double score = 0;
      for (int32_t j = 0; j < k && score < best; ++j) {
        const SlotOffset other = ResolveRecord(records[j], width, height);
        for (const Matrix* m : group) {
          score = std::max(score, OverlapDeviation(*m, at, other));
          if (score >= best) break;
        }
      }
      if (score < best) {
        best = score;
        records[k] = candidate;
      }
    }
    Require(best < std::numeric_limits<double>::infinity(), "no offset candidate was far enough");
  }
  return records;
}

Bytes ScreenResource(const Matrix& m, const std::array<OffsetRecord, kSlotCount>& records) {
  std::array<SlotOffset, kSlotCount> slot{};
  for (int32_t k = 0; k < kSlotCount; ++k) {
    slot[static_cast<size_t>(kRecordSlots[k])] = ResolveRecord(records[k], m.width, m.height);
  }
  ByteWriter w;
  w.U32(static_cast<uint32_t>(kMatrixOffset + m.width * m.height * 2));
  w.Raw(std::array<uint8_t, 4>{0xCF, 0xF9, 0x2E, 0x47}.data(), 4);
  w.U8(3);
  w.U8(2);  // header form 2
  w.U16(kMatrixOffset);
  w.U16(static_cast<uint32_t>(m.width));
  w.U16(static_cast<uint32_t>(m.height));
  w.Zeros(6);
  w.U8(2);  // value layout: signed 16-bit values
  w.U8(0);
  w.U8(0);  // attribute byte: none
  w.U8(0);  // plain rows
  w.U8(0);
  w.PadTo(kMatrixOffset);
  // Offset tables of form 2 by channel count: 4 inks at 32, 6 at 48, 7 at 72, and
  // 5 or 8 to 10 inks at 100 (eight pairs). Each gives slots 0, 1, .. in order.
  const std::pair<size_t, int32_t> tables[] = {{32, 4}, {48, 6}, {72, 7}, {100, 8}};
  for (const auto& [at, pairs] : tables) {
    for (int32_t s = 0; s < pairs; ++s) {
      PutI16(&w, at + 4 * static_cast<size_t>(s), slot[static_cast<size_t>(s)].x);
      PutI16(&w, at + 4 * static_cast<size_t>(s) + 2, slot[static_cast<size_t>(s)].y);
    }
  }
  for (int16_t v : m.values) w.U16(static_cast<uint16_t>(v));
  return w.Take();
}

Bytes OffsetsResource(const std::array<OffsetRecord, kSlotCount>& records) {
  constexpr uint32_t kFirstRecord = 20;
  ByteWriter w;
  w.U32(kFirstRecord + 6 * kSlotCount);
  w.Raw(std::array<uint8_t, 4>{0xE7, 0xCB, 0x0D, 0xFF}.data(), 4);
  w.U32(1);
  w.U32(kFirstRecord);
  w.U32(kSlotCount);
  for (const OffsetRecord& r : records) {
    w.U8(r.xNum);
    w.U8(r.xDen);
    w.U8(r.xAdd);
    w.U8(r.yNum);
    w.U8(r.yDen);
    w.U8(r.yAdd);
  }
  return w.Take();
}

}  // namespace dotgen::datamodule
