// Slot curves and the dot triples they give: the host's supplied curves, the dot
// table's own curves, or both composed.
#include <cstdint>

#include "engine_v2/dot_tables.h"

namespace dotgen {
namespace {

// The own curve on the 65280 scale.
int32_t OwnValue(const V2DotTable& t, int32_t slot, int32_t i) {
  // The reader refuses shifts above 8 and values above 255 << ownShift, so full scale always lands
  // on 65280: with shift 4, 4080 becomes 4080 << 4.
  return int32_t{t.ownCurves[slot][i]} << (8 - t.ownShift[slot]);
}

// Supplied value v through the slot's own curve, interpolating in 1/256 steps.
int32_t Compose(const V2DotTable& t, int32_t slot, int32_t v) {
  const int32_t h = v >> 8;
  // The last level has no right neighbour; leaving here keeps h + 1 within the 256 levels.
  if (h >= 255) return OwnValue(t, slot, 255);
  const int32_t a = OwnValue(t, slot, h);
  const int32_t b = OwnValue(t, slot, h + 1);
  return a + ((b - a) * (v & 255) + 128) / 256;
}

}  // namespace

bool V2BuildSlotCurves(const V2DotTable& t, int32_t curveMode,
                       const int32_t supplied[kV2Slots][kV2CurveLevels],
                       int32_t curves[kV2Slots][kV2CurveLevels]) {
  if (curveMode == 2) {
    for (int32_t s = 0; s < kV2Slots; ++s) {
      for (int32_t i = 0; i < kV2CurveLevels; ++i) {
        const int32_t v = supplied[s][i];
        curves[s][i] = t.curveFlag == 1 && t.ownCurvePresent[s] ? Compose(t, s, v) : v;
      }
    }
    return true;
  }
  // In the other modes a table without an own curve gives false, and curves is left unwritten.
  if (t.curveFlag != 1) return false;
  // A slot without an own curve gets a straight line that ends on the same full scale, 255 * 256 =
  // 65280.
  for (int32_t s = 0; s < kV2Slots; ++s)
    for (int32_t i = 0; i < kV2CurveLevels; ++i)
      curves[s][i] = t.ownCurvePresent[s] ? OwnValue(t, s, i) : i * 256;
  return true;
}

void V2ApplySlotCurves(const V2DotTable& t, const int32_t curves[kV2Slots][kV2CurveLevels],
                       ToneTriple out[kV2Slots][kV2DotEntries]) {
  for (int32_t s = 0; s < kV2Slots; ++s) {
    const ToneTriple* raw = t.rawDots[s];
    const int32_t* curve = curves[s];
    for (int32_t i = 0; i < kV2DotEntries - 1; ++i) {
      const int64_t u =
          (i & 1) == 0 ? curve[i / 2] : (int64_t{curve[i / 2]} + curve[i / 2 + 1]) / 2;
      // One raw entry spans 128 units, so 65280 lands on entry 510. On the straight line, entry 3
      // averages 256 and 512 to 384, giving j = 3 and f = 0: the raw triple unchanged.
      const int64_t j = u >> 7;
      if (j < 0 || j >= kV2DotEntries - 2) {
        out[s][i] = raw[j < 0 ? 0 : kV2DotEntries - 2];
        continue;
      }
      const ToneTriple& a = raw[j];
      const ToneTriple& b = raw[j + 1];
      const int32_t f = static_cast<int32_t>(u & 127);
      out[s][i] = {a.small + (b.small - a.small) * f / 128,
                   a.medium + (b.medium - a.medium) * f / 128,
                   a.large + (b.large - a.large) * f / 128};
    }
    // The 256 levels and the 255 midpoints between them fill entries 0 to 510, so the last entry
    // is a repeat.
    out[s][kV2DotEntries - 1] = out[s][kV2DotEntries - 2];
  }
}

}  // namespace dotgen
