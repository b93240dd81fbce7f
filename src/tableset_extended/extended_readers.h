// Readers of the extended table set: the index text (resource 0), the chunks of the
// CMM block, and the host's keyed directory.
#pragma once

#include <cstdint>
#include <span>

#include "tableset_extended/extended_tables.h"

namespace dotgen {

// Keys of the host's keyed directory that the extended set reads.
inline constexpr intptr_t kExtKeyInkScale = HT_KEY_INK_SCALE;    // int32 in 1/1024, 128 .. 8192
inline constexpr intptr_t kExtKeyCurves = HT_KEY_CURVES;          // ten per-channel curves
inline constexpr intptr_t kExtKeyToneBytes = HT_KEY_TONE_BYTES;  // byte 1 = n + 1, bytes from 3

inline constexpr int32_t kExtDefaultInkScale = 1024;
inline constexpr int32_t kExtMinInkScale = 128;
inline constexpr int32_t kExtMaxInkScale = 8192;
inline constexpr size_t kIndexLineBytes = 1024;  // 1023 characters of a logical line and the NUL

// Reads the index text and selects the first row that matches the set's wanted
// media, document type and subType and its engineCopy (method, resolutions, bits
// per dot) with a positive CMM-ID. On success fills version, cmmIndex, inkIdIndex,
// smbIndex, ditherIndex, vinfoIndex, inkSetName, microName and the three indices
// in `tables`. 0, or HT_ERR_MODE for every format failure and for no matching row; HT_ERR_PARAM for
// a null set.
int32_t readIndex(std::span<const uint8_t> text, ExtendedTableSet* set);

// Reads the "inkd", "mnch" and "ctcn" chunks of a CMM block in directory order into
// `tables`; other chunks are passed over. 0, or HT_ERR_MODE for a block version other than
// "5000" or "5100", a malformed chunk or any field beyond the block; HT_ERR_PARAM for a null
// output.
int32_t readCmm(std::span<const uint8_t> block, ExtendedTables* tables);

// Applies the set's keyed directory: ink scale (key 768), per-channel curves (560)
// and tone bytes (514), and fills the ink description's layout, bits per dot and
// names. On success writes -1 to *next. HT_ERR_PARAM for a scale out of range or a curve blob
// that does not serve the layout; HT_ERR_MODE for a tone-byte count byte of 0.
int32_t applyDirectory(ExtendedTableSet* set, int32_t* next);

// Channel of ink `code` in the ink table: the first channel carrying it, or -1.
inline int32_t InkChannelOf(const ExtendedTables& t, int32_t code) {
  for (int32_t c = 0; c < t.inkHeader.channelCount; ++c) {
    if (t.inkCode[c] == code) return c;
  }
  return -1;
}

// Reshapes the ink table with the set's ToneAdjust: the tone curve resamples the
// rows, toning scales inks 1 to 5 by the "ctcn" factors, and the ink limit lowers
// them until no row's sum exceeds the total limit. 0; HT_ERR_PARAM for a tone coordinate
// outside its range record; HT_ERR_MODE for a toning mode other than 1 or 2 or a negative
// factor.
int32_t adjustTables(ExtendedTableSet* set);

}  // namespace dotgen
