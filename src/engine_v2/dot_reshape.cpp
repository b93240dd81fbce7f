// Reshaping of Engine V2's dot triples by the ink description: an entry's ink amount,
// corrected per dot size, is looked up among the nominal amounts of all entries, and
// the entry takes the triple found there.
#include <cstdint>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/ink_description.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

constexpr int32_t kNoChange = 128;   // a correction that leaves a size's amount as it is
constexpr int32_t kSearchSteps = 9;  // halvings over the 512 nominal amounts
constexpr int32_t kEdgeModeTwoSizes = 5;

}  // namespace

int32_t V2Corrections(const InkDescription& d, const InkResponse& r, int32_t i, int32_t code,
                      int32_t correction[kInkResponseSizes]) {
  // Sizes past r.sizeCount keep this mark, and V2ReshapeSlot refuses a slot that needs one of
  // them.
  for (int32_t k = 0; k < kInkResponseSizes; ++k) correction[k] = kV2NoCorrection;
  const InkResponseRecord* ink = nullptr;
  for (const InkResponseRecord& rec : r.inks)
    if (rec.inkCode == code) {
      ink = &rec;
      break;
    }
  for (int32_t k = 0; k < r.sizeCount && k < kInkResponseSizes; ++k) {
    const int32_t t = d.toneAvg[i][k];
    // The range check must come before the lookup, since t - firstLevel indexes the stored levels.
    if (t < r.firstLevel || t > r.lastLevel || ink == nullptr) return HT_ERR_MODE;
    if (r.form == ink_response::kFormLevels) {
      correction[k] = ink->levels[k][t - r.firstLevel];
    } else {
      const int64_t x0 = ink->shape[4 * k], y0 = ink->shape[4 * k + 1];
      const int64_t x1 = ink->shape[4 * k + 2], y1 = ink->shape[4 * k + 3];
      if (x1 == x0) return HT_ERR_MODE;
      // The line through (x0, y0) and (x1, y1) taken at t: from (0, 100) to (200, 140), t = 50
      // gives (50 * 40 + 200 * 100) / 200 = 110. Outside the two points it runs on, hence the
      // clamp to a byte.
      const int64_t c = ((t - x0) * (y1 - y0) + (x1 - x0) * y0) / (x1 - x0);
      correction[k] = static_cast<int32_t>(c < 0 ? 0 : c > 255 ? 255 : c);
    }
  }
  return HT_OK;
}

namespace {

// One of the ink codes 12 and 13, but not both, among the tone map's ink entries.
bool OneOf12And13(const InkDescription& d) {
  bool has12 = false, has13 = false;
  for (const auto& entry : d.inkEntries) {
    has12 = has12 || entry[0] == 12;
    has13 = has13 || entry[0] == 13;
  }
  return has12 != has13;
}

}  // namespace

// Works in two passes: all amounts first, then one search per entry. out must not overlap dots,
// because later entries still read any of the source triples.
int32_t V2ReshapeSlot(const ToneTriple dots[kV2DotEntries], const int32_t scales[3],
                      int32_t dotCode, const int32_t correction[3], ToneTriple out[kV2DotEntries]) {
  if (dotCode < 1 || dotCode > 3) return HT_ERR_PARAM;
  const bool medium = dotCode >= 2, large = dotCode == 3;
  if (correction[0] == kV2NoCorrection || (medium && correction[1] == kV2NoCorrection) ||
      (large && correction[2] == kV2NoCorrection))
    return HT_ERR_MODE;
  // Amounts reach about 65663 x 6553 x 4080 per size: 64 bits.
  int64_t nominal[kV2DotEntries];
  int64_t corrected[kV2DotEntries];
  const int64_t s0 = scales[0], s1 = scales[1], s2 = scales[2];
  // Factors are in 1/256 steps, so 128 becomes 256/256. A correction of 192 gives 320/256: an
  // amount of 400 is corrected to 500.
  const int64_t c0 = correction[0] + kNoChange, c1 = correction[1] + kNoChange,
                c2 = correction[2] + kNoChange;
  for (int32_t j = 0; j < kV2DotEntries; ++j) {
    const ToneTriple& t = dots[j];
    int64_t n = t.small * s0;
    int64_t c = c0 * s0 * t.small;
    if (medium) {
      n += t.medium * s1;
      c += c1 * s1 * t.medium;
    }
    if (large) {
      n += t.large * s2;
      c += c2 * s2 * t.large;
    }
    c /= 256;
    // The search below needs nominal amounts that never fall; equal neighbours are fine.
    if (n < 0 || c < 0 || (j > 0 && n < nominal[j - 1])) return HT_ERR_MODE;
    nominal[j] = n;
    corrected[j] = c;
  }

  for (int32_t j = 0; j < kV2DotEntries; ++j) {
    const int64_t want = corrected[j];
    int32_t lo = 0, hi = kV2DotEntries - 1;
    // The span of 511 shrinks to neighbours, and lo never passes 510, so lo + 1 stays in the
    // table. Among equal amounts the search settles on the last one not above want.
    for (int32_t step = 0; step < kSearchSteps; ++step) {
      const int32_t mid = (lo + hi) / 2;
      if (want < nominal[mid]) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    const int64_t a = nominal[lo], b = nominal[lo + 1];
    // Gap and position are rounded to quarter units before the division. For a = 100, b = 140 and
    // want = 110, r is 10, above is 8 and q is 2, so the entry moves 2/10 of the way to the upper
    // triple.
    const int64_t r = (b - a + 2) >> 2;
    const int64_t above = (b - want + 2) >> 2;
    const int64_t q = r - above;
    // An amount beyond either end of the table takes a triple from that end instead of being
    // extrapolated: above < 0 means want is past b, q < 0 that it is below a.
    if (b == a) {
      out[j] = dots[lo];
    } else if (above < 0) {
      out[j] = dots[lo + 1];
    } else if (q < 0 || r == 0) {
      // Neighbours one apart give r = 0: the lower triple, without a division.
      out[j] = dots[lo];
    } else {
      const ToneTriple& u = dots[lo];
      const ToneTriple& v = dots[lo + 1];
      const int64_t w[3] = {u.small + ((int64_t{v.small} - u.small) * q + r / 2) / r,
                            u.medium + ((int64_t{v.medium} - u.medium) * q + r / 2) / r,
                            u.large + ((int64_t{v.large} - u.large) * q + r / 2) / r};
      if (w[0] < 0 || w[1] < 0 || w[2] < 0) return HT_ERR_MODE;
      out[j] = {static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2])};
    }
  }
  return HT_OK;
}

int32_t reshapeDots(EngineV2* e) {
  const InkDescription& d = e->inkDesc;
  InkResponse& r = e->inkResponse;
  const bool shareSlot0 = OneOf12And13(d);
  for (int32_t i = 0; i < e->channelCount; ++i) {
    const int32_t code = d.slotCode[i];
    int32_t status = V2Corrections(d, r, i, code, r.correction);
    if (status != HT_OK) return status;
    int32_t s = V2SlotOfInk(code);
    // Code 12 has slot 0 anyway; this moves a lone 13 there from slot 7.
    if (shareSlot0 && (code == 12 || code == 13)) s = 0;
    if (s < 0) return HT_ERR_MODE;
    // For this mode the version-5 reader also gives the medium size the small one's scale, so both
    // sizes are weighted and corrected alike.
    if (e->dots.edgeMode == kEdgeModeTwoSizes && e->dots.dotCode[s] == 2)
      r.correction[1] = r.correction[0];
    status = V2ReshapeSlot(e->activeDots[s], e->dots.slotScales[s], e->dots.dotCode[s],
                           r.correction, e->inkedDots[s]);
    if (status != HT_OK) return status;
  }
  // Switched only after every channel has succeeded: on an error the engine keeps its former
  // triples, and each channel above reads unreshaped ones, even when two share a slot.
  e->activeDots = e->inkedDots;
  return HT_OK;
}

}  // namespace dotgen
