// The engine's colour look-up table for four-colorant input: the table set's colour
// table resampled onto a fixed 32-point grid in a linearised ink space.
#include <cmath>
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v1/engine_v1_internal.h"
#include "tableset_classic/tone_curve.h"

namespace dotgen {
namespace {

// Resamples a plane's colour table, whose source grid has 2 to 64 positions per axis, onto a grid
// of 32 points per axis with eight-byte nodes. BuildColourLut checks the source, tabulates its
// intervals, places the new grid points in them, then blends source nodes tetrahedrally over three
// axes and linearly over the fourth. Blending works on forward-curve values, and Inverse turns the
// results back into bytes. GreyAxisFix runs last and replaces 32 nodes from the optional grey
// block. The plane's output buffer must exist beforehand, and StepBuffers repacks the nodes
// afterwards.
constexpr uint8_t kNewGrid[kLutGridPoints] = {0,   4,   9,   15,  21,  28,  36,  44,
                                              53,  61,  70,  78,  87,  95,  104, 112,
                                              121, 129, 138, 146, 155, 164, 173, 182,
                                              191, 200, 209, 218, 227, 236, 245, 255};
// Interval tables over the source positions q (count n, increasing, 0 .. 255).
void BuildLutGrid(LutGrid* g, const uint8_t* q, int32_t n) {
  const int32_t n2 = n * n, n3 = n2 * n;
  int32_t i = 0;
  // The search stops at interval n - 2, so node i + 1 exists even for u = 255. With q = 0, 128,
  // 255, u = 128 gives index 1, offset 0, length 127, and u = 255 gives index 1, offset 127.
  for (int32_t u = 0; u < 256; ++u) {
    while (i < n - 2 && u >= q[i + 1]) ++i;
    g->index[u] = i;
    g->offset[u] = u - q[i];
    g->length[u] = q[i + 1] - q[i];
    g->step3[u][0] = i * n3;
    g->step3[u][1] = (i + 1) * n3;
    g->step2[u][0] = i * n2;
    g->step2[u][1] = (i + 1) * n2;
    g->step1[u][0] = i * n;
    g->step1[u][1] = (i + 1) * n;
  }
  g->n = n;
}

uint64_t IntSqrt(uint64_t v) {
  // The root taken in double may be rounded either way; the two loops settle on the largest r with
  // r * r <= v.
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// One axis at one coordinate: node-index steps, offset, length, and the excess past 255.
struct AxisPoint {
  // Steps already include the axis stride, so summing one step per axis gives a node index.
  int32_t lo, hi;
  uint32_t o, len;
  int32_t excess;
};

int32_t GreyAxisFix(const GreyBlock* grey, const CurveTables& c, uint8_t* table, int32_t inks) {
  if (grey->shift != 8 || grey->values == nullptr || grey->planes != inks) return HT_ERR_MODE;
  const int32_t levels = grey->levelCount < 256 ? grey->levelCount : 256;
  for (int32_t k = 0; k < kLutGridPoints; ++k) {
    const int32_t q = kNewGrid[k];
    int32_t j = 0;
    while (j < levels && grey->levels[j] < q) ++j;
    if (j == levels) return HT_ERR_MODE;
    // 1057 is 1024 + 32 + 1, so node k has coordinate 0 on the first axis and k on the other
    // three.
    uint8_t* node = table + static_cast<size_t>(k) * 1057 * 8;
    const uint16_t* row = grey->values + static_cast<size_t>(j) * inks;
    const int32_t gj = grey->levels[j];
    if (gj == q) {
      for (int32_t e = 0; e < inks; ++e) node[e] = static_cast<uint8_t>(row[e]);
      continue;
    }
    if (j == 0) return HT_ERR_MODE;
    const uint16_t* prev = row - inks;
    const uint32_t gp = grey->levels[j - 1];
    for (int32_t e = 0; e < inks; ++e) {
      // The nearer level weighs more: for q = 9 between levels 8 and 12, the lower row counts 3/4
      // and the upper 1/4.
      const uint32_t v = (c.forward[prev[e] & 255] * (gj - q) + c.forward[row[e] & 255] * (q - gp)) /
                         (gj - gp);
      node[e] = Inverse(c, v);
    }
  }
  return HT_OK;
}

}  // namespace

int32_t BuildColourLut(EngineV1* engine, int32_t plane) {
  ClassicTables& t = engine->planeTables[plane];
  V1Work& w = *engine->work;
  if (t.gridSize[3] == 1) return HT_ERR_LUT_FORM;
  const int32_t row = engine->params.inkSetRow;
  const int32_t inks = t.planeCount;
  if ((row != 9 && row != 15) || inks != 8) return HT_ERR_MODE;
  // The source grid must be a usable table: 2..64 increasing positions from 0 to 255.
  const int32_t n = t.gridSize[0];
  if (n < 2 || n > 64 || t.lut == nullptr) return HT_ERR_MODE;
  const uint8_t* q = t.gridPos[0];
  if (q[0] != 0 || q[n - 1] != 255) return HT_ERR_MODE;
  // Strictly increasing positions keep each interval length at 1 or more; the lengths are divisors
  // further down.
  for (int32_t i = 1; i < n; ++i)
    if (q[i] <= q[i - 1]) return HT_ERR_MODE;
  LutGrid& g = w.lutGrid;
  BuildLutGrid(&g, q, n);
  g.inkCount = inks;
  g.data = t.lut;

  // The source intervals must be tabulated before this point, because q points into gridPos[0],
  // which is overwritten here. The change lands in the engine's own copy of the table structure,
  // while t.lut still holds the source nodes.
  for (int32_t a = 0; a < 4; ++a) {
    t.gridSize[a] = kLutGridPoints;
    std::memcpy(t.gridPos[a], kNewGrid, kLutGridPoints);
  }

  const uint32_t toneA = static_cast<uint32_t>(t.balance0);
  const uint32_t toneB = static_cast<uint32_t>(t.balance255);
  if (toneB > toneA || toneB == 0) return HT_ERR_MODE;
  HtHandle scratchHandle = 0;
  int32_t status = HT_OK;
  // From here on, each return path has to release this scratch block.
  auto* curves = static_cast<CurveTables*>(
      HtAllocLocked(&scratchHandle, &status, sizeof(CurveTables), false));
  if (curves == nullptr) return status;
  if (!FillCurveTables(curves, toneA, toneB)) {
    HtFreeLocked(scratchHandle);
    return HT_ERR_MODE;
  }
  const CurveTables& c = *curves;

  // Per axis and new grid point: where the coordinate falls on the source grid.
  AxisPoint axes[4][kLutGridPoints];
  for (int32_t a = 0; a < 4; ++a) {
    const double scale = t.axisScale[a];
    for (int32_t k = 0; k < kLutGridPoints; ++k) {
      const double x = kNewGrid[k] * scale + 0.5;
      // The negated test also sends NaN to 0. A scaled position past 255 is sampled at 255 and its
      // surplus kept: position 245 with scale 1.2 gives u = 294 and excess 39.
      const int32_t u = !(x >= 0.0) ? 0 : x >= 65535.0 ? 65535 : static_cast<int32_t>(x);
      const int32_t at = u > 255 ? 255 : u;
      AxisPoint& p = axes[a][k];
      const int32_t(*steps)[2] = a == 0 ? g.step3 : a == 1 ? g.step2 : g.step1;
      p.lo = a == 3 ? g.index[at] : steps[at][0];
      p.hi = a == 3 ? g.index[at] + 1 : steps[at][1];
      p.o = static_cast<uint32_t>(g.offset[at]);
      p.len = static_cast<uint32_t>(g.length[at]);
      p.excess = u > 255 ? u - 255 : 0;
    }
  }

  const uint8_t* src = t.lut;
  uint8_t* out = w.lut[plane];
  for (int32_t g0 = 0; g0 < kLutGridPoints; ++g0)
    for (int32_t g1 = 0; g1 < kLutGridPoints; ++g1)
      for (int32_t g2 = 0; g2 < kLutGridPoints; ++g2)
        for (int32_t g3 = 0; g3 < kLutGridPoints; ++g3, out += 8) {
          const AxisPoint* p[3] = {&axes[0][g0], &axes[1][g1], &axes[2][g2]};
          const AxisPoint& p3 = axes[3][g3];
          const uint32_t len0 = p[0]->len;
          // Offsets are brought to the common denominator len0 so that they can be compared:
          // offset 4 of 8 becomes 18 when len0 is 36.
          uint32_t r[3] = {p[0]->o, p[1]->o * len0 / p[1]->len, p[2]->o * len0 / p[2]->len};
          // Axes by fraction, largest first.
          int32_t order[3] = {0, 1, 2};
          for (int32_t x = 0; x < 2; ++x)
            for (int32_t y = x + 1; y < 3; ++y)
              if (r[order[y]] > r[order[x]]) {
                const int32_t s = order[x];
                order[x] = order[y];
                order[y] = s;
              }
          const uint32_t rMax = r[order[0]], rMid = r[order[1]], rMin = r[order[2]];
          // The weights sum to len0. With len0 = 16 and r = 2, 12, 8 they are 4, 4, 6, 2. Equal
          // fractions give the vertex between them weight 0, so the order of ties does not matter.
          const uint32_t weight[4] = {len0 - rMax, rMax - rMid, rMid - rMin, rMin};
          int32_t vertex[4];
          // Walks from the cell's low corner to its high corner, one axis at a time, largest
          // fraction first.
          vertex[0] = p[0]->lo + p[1]->lo + p[2]->lo;
          vertex[1] = vertex[0] + p[order[0]]->hi - p[order[0]]->lo;
          vertex[2] = vertex[1] + p[order[1]]->hi - p[order[1]]->lo;
          vertex[3] = p[0]->hi + p[1]->hi + p[2]->hi;
          for (int32_t e = 0; e < inks; ++e) {
            uint32_t hi = 0, lo = 0;
            for (int32_t v = 0; v < 4; ++v) {
              hi += weight[v] * c.forward[src[(vertex[v] + p3.hi) * inks + e]];
              lo += weight[v] * c.forward[src[(vertex[v] + p3.lo) * inks + e]];
            }
            const uint32_t value = (hi * p3.o + lo * (p3.len - p3.o)) / (p3.len * len0);
            out[e] = Inverse(c, value);
          }
          const uint64_t ex[4] = {static_cast<uint64_t>(p[0]->excess),
                                  static_cast<uint64_t>(p[1]->excess),
                                  static_cast<uint64_t>(p[2]->excess),
                                  static_cast<uint64_t>(p3.excess)};
          if ((ex[0] | ex[1] | ex[2] | ex[3]) != 0) {
            const uint64_t d = IntSqrt(ex[0] * ex[0] + ex[1] * ex[1] + ex[2] * ex[2] + ex[3] * ex[3]);
            // The distance past the grid scales four of the inks: an excess of 39 on one axis
            // gives a factor of about 1.153, so 100 becomes 115.
            const double factor = static_cast<double>(d) / 255.0 + 1.0;
            for (int32_t e : {0, 2, 4, 5}) {
              const double boosted = out[e] * factor;
              out[e] = boosted < 255.0 ? static_cast<uint8_t>(boosted) : 255;
            }
          }
          // Runs after the boost, so a 1 that survives it is cleared too; nodes written later by
          // GreyAxisFix are not affected.
          if (inks >= 6)
            for (int32_t e : {0, 2, 5})
              if (out[e] == 1) out[e] = 0;
        }

  if (t.greyBlock != nullptr) {
    status = GreyAxisFix(t.greyBlock, c, w.lut[plane], inks);
    if (status != HT_OK) {
      HtFreeLocked(scratchHandle);
      return status;
    }
  }
  if (HtMemUnlock(scratchHandle) != 0) {
    HtMemFree(scratchHandle);
    return HT_ERR_UNLOCK;
  }
  return HtMemFree(scratchHandle) != 0 ? HT_ERR_FREE : HT_OK;
}

}  // namespace dotgen
