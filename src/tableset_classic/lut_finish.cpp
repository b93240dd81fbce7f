// Finishing steps of the classic colour LUT.
#include "tableset_classic/lut_finish.h"

#include <algorithm>

#include "tableset_classic/lut_eval.h"

namespace dotgen {
namespace {

// Grey values are present only when the grey block and its value table exist.
bool HasGreyValues(const ClassicTables& t) {
  return t.greyBlockHandle != 0 && t.greyBlock != nullptr && t.greyBlock->values != nullptr;
}

// The product runs over all grid axes; an axis of one point, as in a three-input LUT, leaves it
// unchanged.
size_t LutBytes(const ClassicTables& t) {
  size_t n = static_cast<size_t>(t.planeCount);
  for (int32_t g : t.gridSize) n *= static_cast<size_t>(g);
  return n;
}

// Releases a table and folds its result into status (a later failure wins).
void Release(HtHandle handle, int32_t* status) {
  int32_t r = HtFreeLocked(handle);
  if (r != HT_OK) *status = r;
}

}  // namespace

// Builds a level map that applies the scale on a balance curve instead of to the level itself. f
// is a divisor running from balance0 * 255 / 100 at level 0 to balance255 * 255 / 100 at level
// 255, g is the curve it gives, and map finds the way back from a scaled curve value to a level.
// With both balances at 100, f is 255 and g[j] is j, so scale 512 sends level 200 to 100.
int32_t InkScaleMap(uint32_t* map, uint32_t scale, int32_t balance255, int32_t balance0) {
  HtHandle fHandle = 0, gHandle = 0;
  int32_t status = HT_OK;
  auto* f = static_cast<uint32_t*>(HtAllocLocked(&fHandle, &status, 256 * 4, false));
  if (f == nullptr) return status;
  auto* g = static_cast<uint32_t*>(HtAllocLocked(&gHandle, &status, 256 * 4, false));
  if (g == nullptr) {
    HtFreeLocked(fHandle);
    return status;
  }
  // Unsigned 32-bit arithmetic with truncating division throughout.
  const uint32_t a = static_cast<uint32_t>(balance0), b = static_cast<uint32_t>(balance255);
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t t = 255 - i;
    f[i] = ((t * t * (a - b) + 1) / 255 + b * 255) / 100;
  }
  for (uint32_t j = 0; j < 256 && status == HT_OK; ++j) {
    if (f[j] == 0) {
      status = HT_ERR_MODE;  // a balance pair that wraps to a zero divisor
      break;
    }
    // Adding half the divisor rounds to the nearest value.
    g[j] = (255 * j + f[j] / 2) / f[j];
  }
  for (uint32_t e = 0; e < 256 && status == HT_OK; ++e) {
    // The product is taken in 64 bits because g times scale may pass 32. Scale 1024 leaves the
    // value as it is.
    uint32_t target = static_cast<uint32_t>((uint64_t{g[e]} * scale + 512) >> 10);
    // Takes the first level whose curve value reaches the target; when none does, the map ends at
    // 255.
    uint32_t k = 0;
    while (k < 256 && g[k] < target) ++k;
    map[e] = k < 256 ? k : 255;
  }
  int32_t released = HT_OK;
  Release(fHandle, &released);
  Release(gHandle, &released);
  // An error from the calculation outranks one from releasing the tables.
  return status != HT_OK ? status : released;
}

// The arguments are checked and the map is built before any table is changed, so those failures
// leave the data as it was. Only the levels go through the map; LUT and grey values are multiplied
// directly.
int32_t InkScaleApply(uint8_t* lut, size_t lutBytes, int32_t selector, uint8_t* levels,
                      int32_t levelCount, uint16_t* greyValues, size_t greyCount,
                      int32_t greyForm, uint32_t scale, int32_t balance255, int32_t balance0) {
  if (selector != 0 && selector != 1) return HT_ERR_MODE;
  HtHandle mapHandle = 0;
  int32_t status = HT_OK;
  auto* map = static_cast<uint32_t*>(HtAllocLocked(&mapHandle, &status, 256 * 4, false));
  if (map == nullptr) return status;
  if (balance0 <= 0 || balance255 <= 0 ||
      (greyValues != nullptr && greyForm != 0 && greyForm != 1)) {
    HtFreeLocked(mapHandle);
    return HT_ERR_MODE;
  }
  status = InkScaleMap(map, scale, balance255, balance0);
  if (status != HT_OK) {
    HtFreeLocked(mapHandle);
    return status;
  }
  for (int32_t i = 0; i < levelCount; ++i) levels[i] = static_cast<uint8_t>(map[levels[i]]);
  // Rounds and then caps: 200 at scale 1536 comes to 300 and is stored as 255 under a cap of 255.
  auto scaled = [scale](uint32_t v, uint64_t cap) {
    return static_cast<uint32_t>(std::min<uint64_t>(cap, (uint64_t{v} * scale + 512) >> 10));
  };
  for (size_t i = 0; i < lutBytes; ++i) lut[i] = static_cast<uint8_t>(scaled(lut[i], 255));
  if (greyValues != nullptr) {
    const uint64_t cap = greyForm == 0 ? 4079 : 255;
    for (size_t i = 0; i < greyCount; ++i) {
      greyValues[i] = static_cast<uint16_t>(scaled(greyValues[i], cap));
    }
  }
  // A failed release is reported after the tables have been scaled, so an error here does not mean
  // unchanged data.
  return HtFreeLocked(mapHandle);
}

int32_t FinishInkScale(ClassicTableSet& set) {
  auto* value = static_cast<const uint32_t*>(DirectoryFind(set.params.directory, kKeyInkScale));
  if (value == nullptr || *value == kInkScaleOne) return HT_OK;
  const uint32_t s = *value;
  ClassicTables& t = *set.block;
  // With more than one point on input 3 the factor is only noted in axisScale, and the LUT, levels
  // and grey values keep their contents.
  if (t.gridSize[3] != 1) {
    for (float& axis : t.axisScale) axis = static_cast<float>(s) / 1024.0f;
    return HT_OK;
  }
  const bool grey = HasGreyValues(t);
  return InkScaleApply(t.lut, LutBytes(t), t.encd0, t.blackLevels, 256,
                       grey ? t.greyBlock->values : nullptr,
                       grey ? static_cast<size_t>(t.greyBlock->levelCount) *
                                  static_cast<size_t>(t.greyBlock->planes)
                            : 0,
                       grey ? t.greyBlock->valueForm : 0, s, t.balance255, t.balance0);
}

int32_t ClearInkTen(ClassicTableSet& set) {
  auto* option = static_cast<const uint8_t*>(DirectoryFind(set.params.directory,
                                                           HT_KEY_OPTION_BYTE));
  if (option == nullptr || *option != 1) return HT_OK;
  ClassicTables& t = *set.block;
  int32_t plane = -1;
  // The search stops at the first plane with this code, so a second one would keep its values.
  for (int32_t p = 0; p < 16 && plane < 0; ++p) {
    if (t.planeCodes[p] == kClearableInk) plane = p;
  }
  if (plane < 0) return HT_OK;
  const size_t bytes = LutBytes(t);
  // Planes are interleaved, so plane 2 of 6 is cleared at bytes 2, 8, 14 and so on.
  for (size_t i = static_cast<size_t>(plane); i < bytes; i += static_cast<size_t>(t.planeCount)) {
    t.lut[i] = 0;
  }
  if (HasGreyValues(t)) {
    const size_t k = static_cast<size_t>(t.greyBlock->planes);
    const size_t count = static_cast<size_t>(t.greyBlock->levelCount) * k;
    // The grey table has its own plane count as stride; testing k > 0 prevents an endless loop
    // with a zero step.
    for (size_t i = static_cast<size_t>(plane); k > 0 && i < count; i += k) {
      t.greyBlock->values[i] = 0;
    }
  }
  return HT_OK;
}

// Refills all of blackLevels from the LUT as it stands, so a mapping done earlier by InkScaleApply
// is overwritten. Order against FinishInkScale therefore matters.
int32_t FinishLevelTable(ClassicTableSet& set) {
  if (set.blackPlane < 0) return HT_OK;
  ClassicTables& t = *set.block;
  uint8_t result[16];
  if (t.gridSize[3] != 1) {
    for (int32_t v = 0; v < 256; ++v) {
      LutInterpolate4(t, 0, 0, 0, static_cast<uint8_t>(v), result);
      // The four-input table is stored reversed: input 3 at 0 fills entry 255, and input 3 at 255
      // fills entry 0.
      t.blackLevels[255 - v] = result[set.blackPlane];
    }
    return HT_OK;
  }
  for (int32_t v = 0; v < 256; ++v) {
    const uint8_t level = static_cast<uint8_t>(v);
    const uint8_t pixel[4] = {0, level, level, level};
    LutInterpolateRow(set, 1, pixel, result);
    uint8_t black = result[set.blackPlane];
    // In form 0 only entry 255 may hold 255; full black at a lower level is stored as 254.
    if (t.lutForm == 0 && v != 255 && black == 255) black = 254;
    t.blackLevels[v] = black;
  }
  return HT_OK;
}

}  // namespace dotgen
