// Dot tables: how the 256 levels of an ink are split into small, medium and large
// dots.
//
// With drop volumes Ss < Sm < Sl, level x (0..1) asks for the ink amount k = x * Sl
// per pixel, so the printed amount rises evenly with the level and a full level
// covers every pixel with a large dot. The split is given by three cumulative
// coverages, all rising with the level: T (any dot), U (medium or large) and
// V (large), with Ss * T + (Sm - Ss) * U + (Sl - Sm) * V = k.
//   T: small dots alone (T = k / Ss) up to b = Ss - wT / 2, then a parabola that
//      levels out at full coverage at k = Ss + wT / 2;
//   V: no large dots below a = Sm - w / 2, then a parabola that joins, at a + w,
//      the straight line on which large dots replace medium dots up to k = Sl;
//   U: what the amount leaves: U = (k - Ss T - (Sl - Sm) V) / (Sm - Ss).
// With a >= b and w >= wT, U never falls and V <= U <= T holds; the generator checks
// both on every value. The widths wT and w set how long small dots carry the
// highlights and how early large dots appear: dark inks keep small dots longest,
// light inks, yellow and the coating ink 16 move to larger dots sooner. The medium's
// dot softness scales both widths (glossy media, where a sudden change of dot size
// shows as grain, get wider transitions than plain paper, which blurs it), within
// the range that keeps the rules above.
//
// The stored values are the per-size shares (small T - U, medium U - V, large V) in
// 1/4080 of the pixels, two per level (entry 2v is level v, odd entries lie between
// levels, entry 511 repeats 510).
#include "dot_tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "require.h"

namespace dotgen::datamodule {
namespace {

// Transition widths in picolitres of requested ink.
struct DotShape {
  double smallWidth;  // wT
  double largeWidth;  // w
};

constexpr DotShape kColourShared{5, 6};
constexpr DotShape kBlackShared{4, 6};
constexpr DotShape kCoating{2, 4};  // ink 16

DotShape ShapeOfInk(uint8_t code) {
  switch (code) {
    case 1:
    case 2:
      return {6, 7};  // cyan, magenta: longest small-dot range
    case 0:
      return {5, 6};  // black
    case 3:
      return {3, 5};  // yellow hides its dots
    case 4:
    case 5:
      return {3, 4};  // light cyan, light magenta
    case 14:
      return {4, 5};  // grey
    case 15:
      return {3, 4};  // light grey
    case 16:
      return kCoating;
    default:
      return {5, 6};  // 7, 11
  }
}

struct Shares {
  uint16_t small[kDotValues], medium[kDotValues], large[kDotValues];
};

// A shape widened or narrowed by the medium, kept where the coverage rules hold:
// wT <= 2 Ss (small dots from the first level), wT <= w <= 2 (Sl - Sm) and
// w - wT <= 2 (Sm - Ss) (large dots start after small dots bend).
DotShape Softened(DotShape shape, double softness, const DropSet& drops) {
  const double ss = drops.small / 10.0, sm = drops.medium / 10.0, sl = drops.large / 10.0;
  const double wT = std::min(shape.smallWidth * softness, 2 * ss);
  const double w =
      std::clamp(shape.largeWidth * softness, wT, std::min(2 * (sl - sm), wT + 2 * (sm - ss)));
  return {wT, w};
}

// Cumulative coverage (0..4080) of the three rules at entry j.
Shares MakeShares(const DropSet& drops, const DotShape* shape) {
  Shares s{};
  int32_t lastT = 0, lastU = 0, lastV = 0;
  for (int32_t j = 0; j < kDotValues; ++j) {
    const double x = std::min(j, kDotValues - 2) / double(kDotValues - 2);
    double T, U, V;
    if (shape == nullptr) {  // one-bit: large dots only
      T = U = V = x;
    } else {
      const double ss = drops.small / 10.0, sm = drops.medium / 10.0, sl = drops.large / 10.0;
      const double wT = shape->smallWidth, w = shape->largeWidth;
      const double b = ss - wT / 2, c = ss + wT / 2, a = sm - w / 2;
      Require(b >= 0 && a >= b && w >= wT && a + w <= sl, "dot shape outside its design range");
      const double k = x * sl;
      T = k <= b ? k / ss : k < c ? 1 - (c - k) * (c - k) / (2 * wT * ss) : 1.0;
      V = k <= a      ? 0.0
          : k < a + w ? (k - a) * (k - a) / (2 * w * (sl - sm))
                      : (w / 2 + (k - a - w)) / (sl - sm);
      U = (k - ss * T - (sl - sm) * V) / (sm - ss);
      Require(V <= U + 1e-9 && U <= T + 1e-9 && T <= 1 + 1e-9 && V >= -1e-9,
              "dot coverages out of order");
    }
    const int32_t t = static_cast<int32_t>(std::lround(T * kDotScale));
    const int32_t u = static_cast<int32_t>(std::lround(U * kDotScale));
    const int32_t v = static_cast<int32_t>(std::lround(V * kDotScale));
    Require(t >= lastT && u >= lastU && v >= lastV, "a dot coverage falls with the level");
    Require(v <= u && u <= t && t <= kDotScale, "rounded coverages out of order");
    lastT = t;
    lastU = u;
    lastV = v;
    s.small[j] = static_cast<uint16_t>(t - u);
    s.medium[j] = static_cast<uint16_t>(u - v);
    s.large[j] = static_cast<uint16_t>(v);
  }
  Require(s.large[kDotValues - 1] == kDotScale, "a full level must be all large dots");
  return s;
}

void PutBlock(ByteWriter* w, const DropSet& drops, const Shares& s) {
  const size_t start = w->size();
  w->PadTo(start + dot_table::kBlockSizeCount);
  w->U32(3);  // dot sizes, as the whole word Engine V2 reads
  w->PadTo(start + dot_table::kBlockMarks);
  w->U8(1);  // small, medium and large values present
  w->U8(1);
  w->U8(1);
  w->PadTo(start + dot_table::kBlockSizeValues);
  for (int32_t size : {drops.small, drops.medium, drops.large}) {
    w->U16(static_cast<uint32_t>(size));
    w->PadTo(w->size() + dot_table::kBlockSizeValueBytes - 2);
  }
  w->PadTo(start + dot_table::kBlockValues);
  for (uint16_t v : s.small) w->U16(v);
  for (uint16_t v : s.medium) w->U16(v);
  for (uint16_t v : s.large) w->U16(v);
}

// The shape of ink `code` in a mode's layout; null for one-bit layouts.
const DotShape* ShapeIn(DotLayout layout, uint8_t code, DotShape* own) {
  switch (layout) {
    case DotLayout::kShared:
    case DotLayout::kShared11:
      return code == 0 ? &kBlackShared : code == 16 ? &kCoating : &kColourShared;
    case DotLayout::kSingle:
    case DotLayout::kSingleTen:
      return nullptr;
    default:
      *own = ShapeOfInk(code);
      return own;
  }
}

}  // namespace

DotFractionTable::DotFractionTable(const PrintMode& mode, uint8_t code) {
  const DropSet& drops = DropSets()[static_cast<size_t>(mode.dropSet)];
  DotShape own{};
  const DotShape* shape = ShapeIn(mode.dots, code, &own);
  Shares s{};
  if (shape == nullptr) {
    s = MakeShares(drops, nullptr);
  } else {
    const DotShape soft =
        Softened(*shape, Medias()[static_cast<size_t>(mode.media)].dotSoftness, drops);
    s = MakeShares(drops, &soft);
  }
  for (int32_t j = 0; j < kDotValues; ++j) {
    shares_[static_cast<size_t>(j)] = {s.small[j] / double(kDotScale), s.medium[j] / double(kDotScale),
                                       s.large[j] / double(kDotScale)};
  }
}

std::array<double, 3> DotFractionTable::At(double level) const {
  // Entry 2v holds level v; entries between levels interpolate.
  const double at = std::clamp(level, 0.0, 1.0) * (kDotValues - 2);
  const int32_t j = std::min(static_cast<int32_t>(at), kDotValues - 3);
  const double f = at - j;
  const auto& a = shares_[static_cast<size_t>(j)];
  const auto& b = shares_[static_cast<size_t>(j) + 1];
  return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
}

Bytes DotTable(const PrintMode& mode) {
  const DropSet& drops = DropSets()[static_cast<size_t>(mode.dropSet)];
  // Ink entries (code, block) and the blocks' shapes, blocks in order of first use.
  struct Entry {
    uint8_t code;
    uint32_t block;
  };
  std::vector<Entry> entries;
  std::vector<const DotShape*> shapes;
  std::vector<DotShape> own;
  switch (mode.dots) {
    case DotLayout::kShared:
    case DotLayout::kShared11:
      for (uint8_t code : {1, 2, 3, 4, 5, 14, 15}) entries.push_back({code, 0});
      entries.push_back({0, 1});
      entries.push_back({16, 2});
      if (mode.dots == DotLayout::kShared11) {
        entries.push_back({7, 0});
        entries.push_back({11, 0});
      }
      shapes = {&kColourShared, &kBlackShared, &kCoating};
      break;
    case DotLayout::kSingle:
      for (uint8_t code : {0, 1, 2, 3, 4, 5, 7, 11, 14, 15, 16}) entries.push_back({code, 0});
      shapes = {nullptr};
      break;
    case DotLayout::kSingleTen:
      for (uint8_t code : {0, 1, 2, 3, 4, 5, 7, 11, 14, 15}) entries.push_back({code, 0});
      shapes = {nullptr};
      break;
    case DotLayout::kPerInk11:
    case DotLayout::kPerInk9:
    case DotLayout::kPerInkTen: {
      std::vector<uint8_t> codes = {0, 1, 2, 3, 4, 5, 7, 11, 14, 15, 16};
      if (mode.dots == DotLayout::kPerInk9) codes = {0, 1, 2, 3, 4, 5, 14, 15, 16};
      if (mode.dots == DotLayout::kPerInkTen) codes = {0, 1, 2, 3, 4, 5, 7, 11, 14, 15};
      own.reserve(codes.size());
      for (uint8_t code : codes) {
        entries.push_back({code, static_cast<uint32_t>(own.size())});
        own.push_back(ShapeOfInk(code));
      }
      for (const DotShape& shape : own) shapes.push_back(&shape);
      break;
    }
  }
  Require(entries.size() <= kDotInkEntries, "at most 16 ink entries fit the head");
  const uint32_t total = kDotTableHead + static_cast<uint32_t>(shapes.size()) * kDotBlockBytes;
  ByteWriter w;
  w.U32(total);
  w.Raw(kDotTableMagic, sizeof kDotTableMagic);
  w.U32(4);  // version
  w.PadTo(dot_table::kPerSize);
  w.U16(kDotValues);
  w.U16(16);  // value width in bits
  w.U16(4);   // scale 255 * 2^4 = 4080
  w.U16(0);
  w.PadTo(dot_table::kBlockCount);
  w.U16(static_cast<uint32_t>(shapes.size()));
  w.U16(static_cast<uint32_t>(entries.size()));
  w.PadTo(dot_table::kEntries);
  for (const Entry& e : entries) {
    const size_t at = w.size();
    w.U8(e.code);
    w.U32(kDotTableHead + e.block * kDotBlockBytes);
    w.PadTo(at + dot_table::kEntryBytes);
  }
  w.PadTo(kDotTableHead);
  const double softness = Medias()[static_cast<size_t>(mode.media)].dotSoftness;
  for (const DotShape* shape : shapes) {
    if (shape == nullptr) {
      PutBlock(&w, drops, MakeShares(drops, nullptr));
    } else {
      const DotShape soft = Softened(*shape, softness, drops);
      PutBlock(&w, drops, MakeShares(drops, &soft));
    }
  }
  Require(w.size() == total, "dot table size");
  return w.Take();
}

}  // namespace dotgen::datamodule
