// Applying the source profile to a three-input LUT, and the grey curve of its grid.
//
// Colour-table form: every LUT node (i0, i1, i2) is re-evaluated at the colour the
// profile gives for the node's input: the profile's table trilinearly at the node's
// grid positions, then the LUT as read (a copy) tetrahedrally at that colour, in the
// tone curve's linear ink space. The grey axis and the grey block follow the profile's
// own grey axis. Grid-only form: the LUT stays. Both end with the 32-level curve.
#include <cstring>

#include "dotgen/dotgen.h"
#include "tableset_classic/lut_eval.h"
#include "tableset_classic/source_profile.h"
#include "tableset_classic/tone_curve.h"

namespace dotgen {
namespace {

constexpr int32_t kCurveLevels = 32;
constexpr int32_t kMaxPlanes = 16;

// The cell of position list p (g entries, rising) that holds x: lower index and the
// fraction of the way to the upper one in 1/65536.
struct ProfileCell {
  int32_t lo;
  uint64_t frac;
};

ProfileCell FindProfileCell(const int32_t* p, int32_t g, uint32_t x) {
  int32_t i = 0;
  while (i < g - 2 && x >= static_cast<uint32_t>(p[i + 1])) ++i;
  const uint32_t low = static_cast<uint32_t>(p[i]), high = static_cast<uint32_t>(p[i + 1]);
  const uint32_t clamped = x < low ? low : x > high ? high : x;
  return {i, (uint64_t{clamped - low} << 16) / (high - low)};
}

uint64_t Lerp16(uint64_t a, uint64_t b, uint64_t frac) {
  return (a * (65536 - frac) + b * frac) >> 16;
}

}  // namespace

// One axis after the other.
void SourceProfileEval(const ProfileArea& area, const uint32_t x[3], uint32_t out[3]) {
  const int32_t g = area.profileGrid[0];
  ProfileCell c[3];
  for (int32_t a = 0; a < 3; ++a) c[a] = FindProfileCell(area.profilePositions[a], g, x[a]);
  auto node = [&](int32_t a0, int32_t a1, int32_t a2) {
    const size_t n = (size_t(c[0].lo + a0) * g + size_t(c[1].lo + a1)) * g + size_t(c[2].lo + a2);
    return area.profileClut + n * 3;
  };
  for (int32_t ch = 0; ch < 3; ++ch) {
    uint64_t plane[2];
    for (int32_t a0 = 0; a0 < 2; ++a0) {
      uint64_t row[2];
      for (int32_t a1 = 0; a1 < 2; ++a1) {
        row[a1] = Lerp16(node(a0, a1, 0)[ch], node(a0, a1, 1)[ch], c[2].frac);
      }
      plane[a0] = Lerp16(row[0], row[1], c[1].frac);
    }
    out[ch] = static_cast<uint32_t>(Lerp16(plane[0], plane[1], c[0].frac));
  }
}

namespace {

// The profile's grey axis at x: between the diagonal nodes whose positions enclose x.
bool ProfileGreyAxis(const ProfileArea& area, uint32_t x, uint32_t out[3]) {
  if (area.profileKind != kProfileRgb) return false;
  const int32_t g = area.profileGrid[0];
  const int32_t* p = area.profilePositions[0];
  int32_t k = 1;
  while (k < g - 1 && x > static_cast<uint32_t>(p[k])) ++k;
  const uint64_t lo = static_cast<uint32_t>(p[k - 1]), hi = static_cast<uint32_t>(p[k]);
  const uint64_t at = x < lo ? lo : x > hi ? hi : x;
  const uint64_t wLo = (hi - at) * 65536 / (hi - lo), wHi = (at - lo) * 65536 / (hi - lo);
  const uint16_t* a = area.profileClut + ((size_t(k - 1) * g + size_t(k - 1)) * g + size_t(k - 1)) * 3;
  const uint16_t* b = area.profileClut + ((size_t(k) * g + size_t(k)) * g + size_t(k)) * 3;
  for (int32_t ch = 0; ch < 3; ++ch) out[ch] = static_cast<uint32_t>((a[ch] * wLo + b[ch] * wHi) >> 16);
  return true;
}

// The LUT copy at 16-bit inputs, tetrahedrally over the grid positions * 257, node
// bytes through the forward table; the result back to bytes through the inverse.
void CopyEval(const ClassicTables& t, const uint8_t* copy, const CurveTables& curves,
              const uint32_t x[3], uint8_t* out) {
  const int32_t n = t.gridSize[0];
  int32_t index[3];
  uint64_t offset[3], width[3];
  for (int32_t a = 0; a < 3; ++a) {
    const uint8_t* q = t.gridPos[a];
    int32_t i = 1;
    while (i < n - 1 && x[a] > q[i] * 257u) ++i;
    const uint64_t low = q[i - 1] * 257u, high = q[i] * 257u;
    index[a] = i;
    offset[a] = x[a] <= low ? 0 : x[a] >= high ? high - low : x[a] - low;
    width[a] = high - low;
  }
  const uint64_t d[3] = {offset[0], offset[1] * width[0] / width[1],
                         offset[2] * width[0] / width[2]};
  const CellTetrahedron tetra = TetrahedronOf(d, width[0]);
  const int32_t planes = t.planeCount;
  const uint8_t* corner[4];
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t* c = tetra.corner[k];
    const size_t node = (size_t(index[0] - 1 + c[0]) * n + size_t(index[1] - 1 + c[1])) * n +
                        size_t(index[2] - 1 + c[2]);
    corner[k] = copy + node * static_cast<size_t>(planes);
  }
  for (int32_t p = 0; p < planes; ++p) {
    uint64_t sum = 0;  // 0 .. 65535 * 65280
    for (int32_t k = 0; k < 4; ++k) sum += tetra.weight[k] * curves.forward[corner[k][p]];
    out[p] = Inverse(curves, static_cast<uint32_t>(sum / width[0]));
  }
}

// The three-input LUT the colour-table form works on: the same grid size on every
// input (each input keeps its own positions).
bool EqualGrids(const ClassicTables& t) {
  const int32_t n = t.gridSize[0];
  if (t.gridSize[3] != 1 || t.gridSize[1] != n || t.gridSize[2] != n) return false;
  return n >= 2 && n <= kProfileMaxGrid && t.planeCount >= 1 && t.planeCount <= kMaxPlanes;
}

// The profile's cells are found in its first position list and interpolated across
// their width: two equal neighbouring positions would divide by zero.
bool CellsHaveWidth(const ProfileArea& area) {
  const int32_t* p = area.profilePositions[0];
  for (int32_t i = 1; i < area.profileGrid[0]; ++i) {
    if (p[i] == p[i - 1]) return false;
  }
  return true;
}

// Grey block values through the profile's grey axis.
int32_t GreyBlockThroughProfile(ClassicTableSet& set, const CurveTables& curves) {
  GreyBlock* grey = set.block->greyBlock;
  if (grey == nullptr || grey->values == nullptr) return HT_OK;
  if (grey->shift != 8 || grey->valueForm != 1) return HT_ERR_MODE;
  const int32_t levels = grey->levelCount, k = grey->planes;
  if (levels < 2 || levels > 256 || k < 1 || k > kMaxPlanes) return HT_ERR_MODE;
  for (int32_t e = 1; e < levels; ++e) {
    if (grey->levels[e] <= grey->levels[e - 1]) return HT_ERR_MODE;
  }
  uint16_t copy[256 * kMaxPlanes];
  std::memcpy(copy, grey->values, size_t(levels) * size_t(k) * sizeof(uint16_t));
  for (int32_t i = 0; i < levels * k; ++i) {
    if (copy[i] > 255) return HT_ERR_MODE;  // the forward table takes bytes
  }
  for (int32_t e = 0; e < levels; ++e) {
    uint32_t c[3];
    if (!ProfileGreyAxis(set.profile, grey->levels[e] * 257u, c)) return HT_ERR_MODE;
    if (c[0] < grey->levels[0] * 257u) return HT_ERR_MODE;
    int32_t j = 1;
    while (j < levels && c[0] > grey->levels[j] * 257u) ++j;
    if (j == levels) return HT_ERR_MODE;
    const uint64_t low = grey->levels[j - 1] * 257u, high = grey->levels[j] * 257u;
    const uint64_t span = high - low;
    const uint64_t wHi = ((c[0] - low) << 16) / span, wLo = ((high - c[0]) << 16) / span;
    for (int32_t q = 0; q < k; ++q) {
      const uint64_t t = (curves.forward[copy[(j - 1) * k + q]] * wLo +
                          curves.forward[copy[j * k + q]] * wHi) >> 16;
      grey->values[e * k + q] = Inverse(curves, static_cast<uint32_t>(t));
    }
  }
  return HT_OK;
}

int32_t ColourTableForm(ClassicTableSet& set, const CurveTables& curves) {
  ClassicTables& t = *set.block;
  ProfileArea& area = set.profile;
  const int32_t n = t.gridSize[0];
  uint32_t g[kProfileMaxGrid];
  for (int32_t i = 0; i < n; ++i) {
    g[i] = area.grdiForm == 0 ? t.gridPos[0][i] * 257u : static_cast<uint32_t>(area.profilePositions[0][i]);
  }
  const size_t planes = static_cast<size_t>(t.planeCount);
  std::memcpy(area.clutCopy, t.lut, size_t(n) * n * n * planes);
  uint8_t* node = t.lut;
  for (int32_t i0 = 0; i0 < n; ++i0) {
    for (int32_t i1 = 0; i1 < n; ++i1) {
      for (int32_t i2 = 0; i2 < n; ++i2, node += planes) {
        const uint32_t at[3] = {g[i0], g[i1], g[i2]};
        uint32_t colour[3];
        SourceProfileEval(area, at, colour);
        CopyEval(t, area.clutCopy, curves, colour, node);
      }
    }
  }
  if (area.iptgValues[1] == 1) {
    for (int32_t i = 0; i < n; ++i) {
      uint32_t colour[3];
      if (!ProfileGreyAxis(area, g[i], colour)) return HT_ERR_MODE;
      uint8_t* diagonal = t.lut + ((size_t(i) * n + size_t(i)) * n + size_t(i)) * planes;
      CopyEval(t, area.clutCopy, curves, colour, diagonal);
    }
  }
  return GreyBlockThroughProfile(set, curves);
}

// The positions as bytes, the last at 255.
void PositionsToBytes(ProfileArea& area) {
  const int32_t g = area.profileGrid[0];
  for (auto& list : area.profilePositions) {
    for (int32_t i = 0; i < g; ++i) list[i] >>= 8;
    list[g - 1] = 255;
  }
}

int32_t CurveSteps(ClassicTableSet& set) {
  PositionsToBytes(set.profile);
  if (GridCurveBuild(set, kCurveLevels) != HT_OK) return HT_ERR_MODE;
  set.block->profileCurveCount = kCurveLevels;
  set.block->profileCurveFlag = 1;
  return HT_OK;
}

}  // namespace

int32_t SourceProfileStep(ClassicTableSet& set) {
  ProfileArea& area = set.profile;
  ClassicTables& t = *set.block;
  const int32_t g = area.profileGrid[0];
  if (g < 2 || g > kProfileMaxGrid) return HT_ERR_MODE;
  if (area.profileClut == nullptr) return CurveSteps(set);

  if (area.profileKind == kProfileLab || area.profileKind != kProfileRgb) return HT_ERR_MODE;
  // The form walks n^3 nodes in three-input order, from the copy made in this stage.
  if (!EqualGrids(t) || t.lut == nullptr || area.clutCopy == nullptr) return HT_ERR_MODE;
  const int32_t n = t.gridSize[0];
  if (area.grdiForm == 1 && g != n) return HT_ERR_MODE;
  if (!CellsHaveWidth(area)) return HT_ERR_MODE;
  // The tone tables exist only for the one "encd" form; another is refused.
  if (t.encd0 != 1) return HT_ERR_MODE;
  const uint32_t a = static_cast<uint32_t>(t.balance0), b = static_cast<uint32_t>(t.balance255);
  // The tone curve divides by a term that B = 0 makes zero at the end of its domain.
  if (t.balance255 <= 0) return HT_ERR_MODE;

  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* curves = static_cast<CurveTables*>(HtAllocLocked(&handle, &status, sizeof(CurveTables), true));
  if (curves == nullptr) return status;
  status = FillCurveTables(curves, a, b) ? ColourTableForm(set, *curves) : HT_ERR_PARAM;
  const int32_t released = HtFreeLocked(handle);
  if (status != HT_OK) return status;
  if (released != HT_OK) return released;

  if (area.grdiForm == 1) {
    // The LUT's grid becomes the profile's.
    for (int32_t input = 0; input < 3; ++input) {
      for (int32_t i = 0; i < n; ++i) {
        t.gridPos[input][i] = static_cast<uint8_t>(area.profilePositions[0][i] / 257);
      }
      t.gridPos[input][n - 1] = 255;
      for (int32_t i = 1; i < n; ++i) {
        if (t.gridPos[input][i] <= t.gridPos[input][i - 1]) return HT_ERR_MODE;
      }
    }
  }
  return CurveSteps(set);
}

int32_t GridCurveBuild(ClassicTableSet& set, int32_t n) {
  ProfileArea& area = set.profile;
  if (n > kProfileMaxGrid) return HT_ERR_PARAM;
  const int32_t g = area.profileGrid[0];
  if (g <= 0 || g > kProfileMaxGrid || n < 1 || area.profilePositions[0][g - 1] > 255) {
    return HT_ERR_MODE;
  }
  const int32_t* p = area.profilePositions[0];
  auto firstAtLeast = [&](int32_t level) {
    for (int32_t i = 0; i < n; ++i) {
      if (p[i] >= level) return i;
    }
    return -1;
  };
  const int32_t a = firstAtLeast(85), b = firstAtLeast(210);
  if (a < 0 || b < 0) return HT_ERR_MODE;
  const int64_t p85 = p[a], x85 = int64_t{a} * n / g;
  const int64_t p210 = p[b], x210 = int64_t{b} * n / g;
  if (p85 == 0 || x85 < 3 || p210 == 0 || x210 < 3) return HT_ERR_MODE;

  // Six control points; divisions truncate toward zero.
  const int64_t x[6] = {0, x85 >> 1, x85, x85 + ((x210 - x85) >> 1),
                        x210 + (n - x210 - 3) * 95 / 100, n - 3};
  const int64_t y[6] = {0, p85 * 53 / 100, p85, p85 + (p210 - p85) * 42 / 100,
                        p210 + (247 - p210) * 72 / 100, 247};
  // Natural cubic spline in 16.16 fixed point, integer steps.
  int64_t s[6], h[5], q[5] = {}, r[5] = {}, m[5] = {}, z[5] = {}, c[6] = {};
  for (int32_t i = 0; i < 6; ++i) s[i] = y[i] * 65536;
  for (int32_t i = 0; i < 5; ++i) {
    h[i] = x[i + 1] - x[i];
    if (h[i] == 0) return HT_ERR_MODE;
  }
  for (int32_t i = 1; i <= 4; ++i) {
    q[i] = 2 * (h[i - 1] + h[i]);
    if (q[i] == 0) return HT_ERR_MODE;
    r[i] = 3 * ((s[i + 1] - s[i]) / h[i] - (s[i] - s[i - 1]) / h[i - 1]);
  }
  m[1] = h[1] / q[1];
  z[1] = r[1] / q[1];
  for (int32_t i = 2; i <= 4; ++i) {
    const int64_t l = q[i] - m[i - 1] * h[i - 1];
    if (l == 0) return HT_ERR_MODE;
    if (i <= 3) m[i] = h[i] / l;
    z[i] = (r[i] - z[i - 1] * h[i - 1]) / l;
  }
  c[4] = z[4];
  for (int32_t i = 3; i >= 1; --i) c[i] = z[i] - c[i + 1] * m[i];

  int32_t levels[kProfileMaxGrid] = {};
  for (int32_t k = 0; k <= n - 4; ++k) {
    int32_t seg = 4;
    for (int32_t i = 1; i <= 4; ++i) {
      if (k < x[i]) {
        seg = i - 1;
        break;
      }
    }
    const int64_t t = k - x[seg];
    const int64_t d = (c[seg + 1] - c[seg]) / (3 * h[seg]);
    const int64_t e = (s[seg + 1] - s[seg]) / h[seg] - ((c[seg + 1] + 2 * c[seg]) * h[seg]) / 3;
    levels[k] = static_cast<int32_t>((((d * t + c[seg]) * t + e) * t + s[seg]) >> 16);
  }
  const int32_t top[3] = {247, 251, 255};
  for (int32_t k = 0; k < 3; ++k) {
    if (n - 3 + k >= 0) levels[n - 3 + k] = top[k];
  }
  for (auto& list : area.profilePositions) {
    for (int32_t i = 0; i < kProfileMaxGrid; ++i) list[i] = i < n ? levels[i] : 0;
  }
  for (int32_t i = 0; i < kProfileMaxGrid; ++i) set.block->profileCurve[i] = i < n ? levels[i] : 0;
  return HT_OK;
}

}  // namespace dotgen
