// Level pre-pass of the Engine V1 kernels: separated inks regrouped into 2x2 blocks, or
// four colorants through the colour look-up table with flat-block detection and smoothing.
#include "engine_v1/levels.h"

#include <cstdlib>
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v1/kernel_frame.h"
#include "engine_v1/lut_lanes.h"

namespace dotgen {

// Packs each 2x2 block of an ink into one word, from the top byte down: row 0 left, row 0 right,
// row 1 left, row 1 right. Levels 0x10, 0x20, 0x30, 0x40 become 0x10203040.
int32_t SeparatedLevels(V1Work& work) {
  if (work.startX != 0 || (work.count & 1) != 0) return HT_ERR_MODE;
  int32_t bpp = 0, inks = 0;
  bool direct = false;
  switch (work.inputKind) {
    case 9:
      bpp = 8;
      inks = 8;
      break;
    case 12:
      bpp = 5;
      inks = 5;
      // This kind's inks already lie in slot order; the other kinds go through kInkSlot, where ink
      // 1 lands in slot 4.
      direct = true;
      break;
    case 13:
      bpp = 9;
      inks = 9;
      break;
    default:
      return HT_ERR_MODE;
  }
  const int32_t blocks = work.count / 2;
  // Every block counts as detail because its word holds four separate levels. The word count
  // rounds up, so 33 blocks set two mask words.
  for (int32_t word = 0; word < (blocks + 31) / 32; ++word) work.detailMask[word] = ~0u;
  // A slot of the job that this input kind carries no value for prints nothing,
  // rather than whatever levels an earlier call left in its row.
  bool filled[kV1Slots] = {};
  for (int32_t i = 0; i < inks; ++i) filled[direct ? i : kInkSlot[i]] = true;
  // With input kind 9 and nine channels, for example, the eight inks fill slots 0 to 7 and slot 8
  // is cleared here.
  for (int32_t slot = 0; slot < work.channelCount && slot < kV1Slots; ++slot) {
    if (filled[slot]) continue;
    for (int32_t b = 0; b < blocks; ++b) work.levels[slot][b] = 0;
  }

  int32_t pattern[9];
  // Each pattern entry is the number of input pixels to advance after a block, and a negative
  // entry restarts the cycle. A pattern of 0, 1, -1 would use every input pixel for two blocks.
  ReplicationPatternOf(work.magnify, pattern);
  int32_t j = 0;
  const uint8_t* row0 = work.src[0];
  const uint8_t* row1 = work.rows == 2 ? work.src[1] : work.src[0];
  for (int32_t b = 0; b < blocks; ++b) {
    for (int32_t i = 0; i < inks; ++i) {
      int32_t slot = direct ? i : kInkSlot[i];
      uint32_t word;
      if (work.magnify == 0) {
        word = uint32_t{row0[i]} << 24 | uint32_t{row0[bpp + i]} << 16 | uint32_t{row1[i]} << 8 |
               row1[bpp + i];
      } else {
        word = uint32_t{row0[i]} << 24 | uint32_t{row0[i]} << 16 | uint32_t{row1[i]} << 8 | row1[i];
      }
      work.levels[slot][b] = static_cast<int32_t>(word);
    }
    if (work.magnify == 0) {
      row0 += 2 * bpp;
      row1 += 2 * bpp;
    } else {
      row0 += pattern[j] * bpp;
      row1 += pattern[j] * bpp;
      ++j;
      if (pattern[j] < 0) j = 0;
    }
  }
  return HT_OK;
}

// Turns each 2x2 block into either one averaged level per ink (flat) or four packed levels per ink
// (detail), and records which in detailMask. Nodes are not interpolated: noise offsets move the
// grid coordinates before a node is picked, and the picked nodes are averaged.
int32_t ColourLevels(V1Work& work, int32_t patternIndex, int32_t startX, int32_t lead,
                     const uint8_t* row0, const uint8_t* row1, const uint32_t bitMask[33]) {
  int32_t pattern[9];
  ReplicationPatternOf(work.magnify, pattern);
  // Replicated input may begin partway through the replication cycle, so the index comes from the
  // caller.
  int32_t j = patternIndex;
  const int32_t count = work.count;
  const int32_t avail = count - lead;  // input pixels left after the lone first pixel
  const bool fourNodes = work.lutVariant == 1;
  // Level row of each ink position.
  int32_t* inkRow[kLutInks];
  for (int32_t i = 0; i < kLutInks; ++i) inkRow[i] = work.levels[kInkSlot[i]];

  uint32_t s = NoiseSeed(work);
  int32_t remembered[4] = {-9, -9, -9, -9};
  uint64_t prev = 0;  // the previous flat block's eight levels
  bool afterDetail = true;
  uint32_t maskWord = 0;
  int32_t maskBit = 0;
  int32_t maskIndex = 0;
  int32_t block = 0;

  // Blocks follow count, input follows avail. With count 5 and lead 1 there are blocks at rel 0, 2
  // and 4 but only four pixels, so the third block gets level 0.
  for (int32_t x = startX; x < startX + count; x += 2, ++block) {
    const int32_t off1 = static_cast<int32_t>(s >> 25);  // 0..127
    // The offsets lie half a grid step (256) apart. With off1 = 40 and off2 = 168, a coordinate of
    // 868 picks grid points 908 >> 8 = 3 and 1036 >> 8 = 4, so the mean falls between them.
    const int32_t off2 = off1 + 128;
    const uint32_t rbit = (s >> 1) & 1;
    const uint32_t r2 = (s >> 6) & 3;
    const int32_t rel = x - startX;

    if (rel >= avail) {
      // No input pixel left for this block (it lies wholly past the span): level 0.
      for (int32_t i = 0; i < kLutInks; ++i) inkRow[i][block] = 0;
    } else {
      const uint8_t* p[4];  // P00, P01, P10, P11
      if (work.magnify == 0 && rel + 1 < avail) {
        p[0] = row0;
        p[1] = row0 + 4;
        p[2] = row1;
        p[3] = row1 + 4;
        row0 += 8;
        row1 += 8;
      } else {
        // Replicated input, or the span's last pixel alone: never reads past the span.
        p[0] = p[1] = row0;
        p[2] = p[3] = row1;
        row0 += pattern[j] * 4;
        row1 += pattern[j] * 4;
        ++j;
        if (pattern[j] < 0) j = 0;
      }

      bool flat = true;
      // P00 and P10 are not compared directly: components P00 = 100, P01 = 125, P10 = 150, P11 =
      // 100 still pass as flat.
      for (int32_t c = 0; c < 4; ++c) {
        flat &= Distance(p[0][c], p[3][c]) <= 25 && Distance(p[1][c], p[0][c]) <= 25 &&
                Distance(p[1][c], p[2][c]) <= 25;
      }

      if (flat) {
        // The first flat block of the span or after detail counts as changed, so neither the
        // starting values of remembered and prev nor levels from before the detail are mixed in.
        bool changed = afterDetail;
        if (!changed) {
          changed = Distance(p[0][0], remembered[0]) > 8 || Distance(p[0][1], remembered[1]) > 8 ||
                    Distance(p[0][2], remembered[2]) > 20 || Distance(p[0][3], remembered[3]) > 8;
        }
        // Updated on every flat block, changed or not, so a slow gradient is measured from block
        // to block and keeps being smoothed.
        for (int32_t c = 0; c < 4; ++c) remembered[c] = p[0][c];
        afterDetail = false;

        int32_t g[4];
        for (int32_t c = 0; c < 4; ++c) {
          g[c] = work.gridCurve[(p[0][c] + p[1][c] + p[2][c] + p[3][c]) >> 2];
        }
        uint64_t level;
        if (fourNodes) {
          // Four offsets a quarter step apart: off1 = 40 gives 20, 84, 148 and 212.
          const int32_t h1 = off1 >> 1, h2 = off2 >> 1;
          level = Mean4(NodeAt(work, g, h1), NodeAt(work, g, h2), NodeAt(work, g, h1 + 128),
                        NodeAt(work, g, h2 + 128), r2);
          if (!changed) level = Mean2(prev, level, r2 & 1);
        } else {
          level = Mean2(NodeAt(work, g, off1), NodeAt(work, g, off2), rbit);
          if (!changed) level = Mean2(prev, level, rbit);
        }
        // The smoothed level is kept, so older blocks fade by halves: node means 100, 120, 120
        // with rounding 0 give 100, 110, 115.
        prev = level;
#pragma GCC unroll 8
        for (int32_t i = 0; i < kLutInks; ++i) inkRow[i][block] = LaneOf(level, i);
      } else {
        // A set bit marks the block's words as four packed levels; a flat block leaves it clear
        // and stores a single level of 0 to 255.
        maskWord |= bitMask[maskBit];
        afterDetail = true;
        uint64_t q[4];
        // Replicated input and single-row calls hand the same pixel twice; its levels
        // are the same and are looked up once.
        q[0] = TwoNodeLevels(work, p[0], off1, off2, rbit);
        q[1] = p[1] == p[0] ? q[0] : TwoNodeLevels(work, p[1], off1, off2, rbit);
        q[2] = p[2] == p[0] ? q[0] : TwoNodeLevels(work, p[2], off1, off2, rbit);
        q[3] = p[3] == p[1] ? q[1] : TwoNodeLevels(work, p[3], off1, off2, rbit);
#pragma GCC unroll 8
        for (int32_t i = 0; i < kLutInks; ++i) {
          const uint32_t word = static_cast<uint32_t>(LaneOf(q[0], i)) << 24 |
                                static_cast<uint32_t>(LaneOf(q[1], i)) << 16 |
                                static_cast<uint32_t>(LaneOf(q[2], i)) << 8 |
                                static_cast<uint32_t>(LaneOf(q[3], i));
          inkRow[i][block] = static_cast<int32_t>(word);
        }
      }
    }

    ++maskBit;
    // A zero entry in bitMask marks the end of a mask word, so the word is stored and the bit
    // position restarts.
    if (bitMask[maskBit] == 0) {
      work.detailMask[maskIndex++] = maskWord;
      maskWord = 0;
      maskBit = 0;
    }
    // Stepped once per block on every path, so a block's noise depends on its position in the span
    // and not on the content before it.
    s = (s + 0x0F0F0F0Fu) * 17u;
  }
  // Stores a partly filled last word; when the blocks end exactly on a word boundary, nothing
  // further is written.
  if (maskBit != 0) work.detailMask[maskIndex] = maskWord;
  return HT_OK;
}

// Only the slots that kInkSlot gives for the look-up inks are written, so the caller must have set
// the others.
void FirstPixelLevels(const V1Work& work, const uint8_t* row0, const uint8_t* row1, int32_t off1,
                      int32_t off2, int32_t rbit, int32_t levels[kV1Slots][4]) {
  const uint64_t top = TwoNodeLevels(work, row0, off1, off2, static_cast<uint32_t>(rbit));
  const uint64_t bottom = TwoNodeLevels(work, row1, off1, off2, static_cast<uint32_t>(rbit));
  for (int32_t i = 0; i < kLutInks; ++i) {
    int32_t* l = levels[kInkSlot[i]];
    // The lone pixel stands for both columns of its block, so left and right share a level.
    l[0] = l[1] = LaneOf(top, i);
    l[2] = l[3] = LaneOf(bottom, i);
  }
}

}  // namespace dotgen
