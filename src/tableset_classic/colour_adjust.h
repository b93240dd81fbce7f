// Colour adjustments of a three-input LUT: the host's brightness, contrast, gamma
// level, channel offsets, saturation and tone tables as three 256-entry tables per
// channel, and their application to pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dotgen/dotgen.h"
#include "platform/memory.h"

namespace dotgen {

inline constexpr int32_t kAdjustLevels = 256;
inline constexpr int32_t kAdjustLimit = 50;          // brightness, contrast, ... lie in -50..50
inline constexpr int32_t kAdjustDefaultLevel = 150;  // gamma level when key 1 is absent or 0
inline constexpr int32_t kAdjustMinLevel = 100;
inline constexpr int32_t kAdjustMaxLevel = 300;
inline constexpr int32_t kAdjustMaxMode = 3;
// AdjustCurves: the host's tone tables are present; the caller drops the grey block.
inline constexpr int32_t kAdjustHostTables = 1024;
// Selector 3: a 4-byte pixel {0, channel 0, channel 1, channel 2}.
inline constexpr int32_t kAdjustSelectorLut = 3;

// The adjustment object (6244 bytes in the documented 32-bit layout).
struct AdjustObject {
  int32_t adjustSelect;  // 0: TableSetParams word 0, always 0
  int32_t reserved1[2];
  int32_t saturation;  // 3: -50..50
  int32_t reserved4[12];
  int32_t mode;  // 16: sharpening mode, 0 (no step) in every caller
  int32_t reserved17;
  int32_t tables[3][kAdjustLevels];  // 18..785: per channel, built by AdjustCreate
  int32_t curves[3][kAdjustLevels];  // 786..1553: per channel, built by AdjustCurves
  int32_t channelAt[3];              // 1554..1556: byte positions of channels 0, 1, 2 in a pixel
  int32_t reserved1557;
  int32_t pixelBytes;   // 1558
  int32_t selector;     // 1559
  HtHandle selfHandle;  // 1560
};
static_assert(offsetof(AdjustObject, mode) == 16 * 4);
static_assert(offsetof(AdjustObject, tables) == 18 * 4);
static_assert(offsetof(AdjustObject, curves) == 786 * 4);
static_assert(offsetof(AdjustObject, channelAt) == 1554 * 4);
static_assert(offsetof(AdjustObject, selfHandle) == 1560 * 4);

// Builds the object: selector 1, 2, 3 or 7; mode 0..3; reference = the gamma step's reference level
// (no gamma step when it is 0 or below). Returns 0, HT_ERR_ALLOC / HT_ERR_LOCK, HT_ERR_ADJUST (a
// word out of range), HT_ERR_ADJUST_LEVEL (mode or gamma level; wins over HT_ERR_ADJUST),
// HT_ERR_SELECTOR (selector), or HT_ERR_MODE when the host's tone tables lie outside what can be
// addressed.
int32_t AdjustCreate(const TableSetParams& params, int32_t mode, int32_t selector,
                     AdjustObject** object, int32_t reference);

// Saturation, then the per-channel tables, for `count` pixels of the object's layout;
// `in` and `out` may be the same. Bytes outside the three channels are copied.
int32_t AdjustApply(const AdjustObject* object, int32_t count, const uint8_t* in, uint8_t* out);

// The same tone construction without channel offsets and host tables, into `curves`. Returns 0,
// HT_ERR_ADJUST, HT_ERR_ADJUST_LEVEL, HT_ERR_SELECTOR, or 1024 when the host's tone tables (key
// 256) are present.
int32_t AdjustCurves(const TableSetParams& params, int32_t mode, int32_t selector,
                     AdjustObject* object, int32_t reference);

// Maps each channel through `curves`, for `count` pixels; `in` may equal `out`.
int32_t AdjustTablesApply(const AdjustObject* object, int32_t count, const uint8_t* in,
                          uint8_t* out);

// Releases the object: 0 (also for null), HT_ERR_UNLOCK or HT_ERR_FREE.
int32_t AdjustRelease(AdjustObject* object);

// 255 * (v / 255) ^ (gamma / 100) in integer form, 0..255.
int32_t GammaMap(int32_t v, int32_t gamma);

// The brightness and contrast curve T[v] before the gamma step, offsets and smoothing.
void AdjustToneCurve(int32_t brightness, int32_t contrast, int32_t curve[kAdjustLevels]);

}  // namespace dotgen
