// The kernels' working code against plain, step-by-step forms of the level pre-pass and the
// one- and two-bit row routines, kept here as the yardstick: branch-free dot choice, packed-lane
// node averages and the per-segment loops must give the very same levels, masks and bytes on random
// tables, matrices, ramps and spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v1/kernel_frame.h"
#include "engine_v1/levels.h"
#include "engine_v1/screen_rows.h"
#include "kernel_fixture.h"
#include "kernels/dot_codes.h"

namespace dotgen {
namespace {

using testing::KernelFixture;

// ---- Plain forms -------------------------------------------------------------------------

int32_t PlainDotOf(const ToneTriple& t, int32_t m) {
  // The largest dot is tested first, so it wins even when the thresholds are not in order: {10,
  // 20, 30} at entry 15 gives 3, not 2. The comparison is strict, so {7, 7, 7} at entry 7 gives 0.
  if (t.large > m) return 3;
  if (t.medium > m) return 2;
  if (t.small > m) return 1;
  return 0;
}

// Only the low byte of level picks the entry, so callers may pass a packed word shifted right
// without masking it. A flat segment returns the primary table's triple and never reads partner;
// otherwise each threshold is blended on its own with weight w.
ToneTriple PlainTriple(const ToneTriple (*set)[256], int32_t primary, int32_t partner, bool flat,
                       int32_t w, uint32_t level) {
  const ToneTriple& a = set[primary][level & 0xFF];
  if (flat) return a;
  const ToneTriple& b = set[partner][level & 0xFF];
  return {Blend32(a.small, b.small, w), Blend32(a.medium, b.medium, w),
          Blend32(a.large, b.large, w)};
}

// Walks the five clipped segments in blocks of two pixels by two rows and collects each row's
// codes in a 32-bit group that starts from the caller's bits in group. p is the next pixel's place
// in that group and must be even on entry, because it moves by 2 and the flush waits for exactly
// 16.
void PlainScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                    const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                    const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                    const uint32_t bitMask[33], const uint32_t dotCode[4][17]) {
  // Bytes leave the group lowest first. Row 1 is stored before row 0 in each step, so when a
  // one-row call points both outputs at the same line, row 0's codes are the ones that stay.
  auto write = [&](int32_t offset, uint32_t r0, uint32_t r1, int32_t bytes) {
    for (int32_t k = 0; k < bytes; ++k) {
      out[1][offset + k] = static_cast<uint8_t>(r1 >> (8 * k));
      out[0][offset + k] = static_cast<uint8_t>(r0 >> (8 * k));
    }
  };
  // Used as a bit mask for wrapping, so the product of the two screen sizes must be a power of
  // two: 32 by 16 gives 511.
  const int32_t mask = work.screen[0] * work.screen[1] - 1;
  const int16_t* m = work.screenMatrix;
  uint32_t r0 = group[0], r1 = group[1];
  int32_t offset = 0, level = 0, maskIndex = 0, maskBit = 0, i = screenIndex;
  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = segments[s];
    // Empty segments take no block and leave the level, mask and matrix positions where they are,
    // so the next segment goes on from there.
    if (seg.startX >= seg.endX) continue;
    const int32_t primary = PrimaryTable(s, z), partner = PartnerTable(s, z);
    const bool flat = seg.flat != 0;
    // Measured from the unclipped segment's start, so a span that begins inside a ramp picks up
    // the ramp's weight at that point. A segment starting at 10 and clipped to 14 begins with d =
    // 4.
    int32_t d = seg.startX - work.hSegments[s].startX;
    // Rounds up to whole blocks: a width of 5 gives (4 >> 1) + 1 = 3. The extra pixel this can
    // draw is cleared after the loop.
    const int32_t blocks = ((seg.endX - seg.startX - 1) >> 1) + 1;
    for (int32_t b = 0; b < blocks; ++b) {
      // The index moves on before it is used, so screenIndex names the block before the first one;
      // -4 starts at entry 0. Each block owns four entries, m[i] and m[i + 2] for row 0 and m[i +
      // 1] and m[i + 3] for row 1, so i has to stay a multiple of four.
      i = (i + 4) & mask;
      const uint32_t word = static_cast<uint32_t>(levelRow[level]);
      const int32_t w = flat ? 0 : RampWeight(d, seg.length);
      if ((detailMask[maskIndex] & bitMask[maskBit]) == 0) {
        // A clear mask bit means one level for all four pixels. A zero word skips the block
        // outright, even if the triple for level 0 has thresholds above the matrix entries.
        if (word != 0) {
          ToneTriple t = PlainTriple(set, primary, partner, flat, w, word);
          r0 |= dotCode[PlainDotOf(t, m[i])][p] | dotCode[PlainDotOf(t, m[i + 2])][p + 1];
          r1 |= dotCode[PlainDotOf(t, m[i + 1])][p] | dotCode[PlainDotOf(t, m[i + 3])][p + 1];
        }
      } else {
        // A set mask bit means four packed levels, from the top byte down: row 0 left, row 0
        // right, row 1 left, row 1 right. There is no zero shortcut here, so a level of 0 still
        // goes through its triple.
        ToneTriple t00 = PlainTriple(set, primary, partner, flat, w, word >> 24);
        ToneTriple t01 = PlainTriple(set, primary, partner, flat, w, word >> 16);
        ToneTriple t10 = PlainTriple(set, primary, partner, flat, w, word >> 8);
        ToneTriple t11 = PlainTriple(set, primary, partner, flat, w, word);
        r0 |= dotCode[PlainDotOf(t00, m[i])][p] | dotCode[PlainDotOf(t01, m[i + 2])][p + 1];
        r1 |= dotCode[PlainDotOf(t10, m[i + 1])][p] | dotCode[PlainDotOf(t11, m[i + 3])][p + 1];
      }
      ++level;
      ++maskBit;
      // The mask table ends in a zero entry, which marks the step to the next detail word. The bit
      // position runs on across segments, just as the level index does.
      if (bitMask[maskBit] == 0) {
        maskBit = 0;
        ++maskIndex;
      }
      p += 2;
      // Sixteen two-bit pixels fill the 32-bit group, so it is stored as four bytes and started
      // afresh.
      if (p == 16) {
        write(offset, r0, r1, 4);
        offset += 4;
        r0 = r1 = 0;
        p = 0;
      }
      d += 2;
    }
  }
  // r is the number of pixels of the last group that belong to the span. When it is odd, the last
  // block also drew pixel r, which lies past the end and is cleared. With phase 0 and count 5,
  // three blocks reach p = 6, r is 5, and pixel 5 is wiped.
  const int32_t r = (work.startPhase + work.count) & 15;
  if (r & 1) {
    r0 &= ~dotCode[3][r];
    r1 &= ~dotCode[3][r];
  }
  // Here the last group has already been stored, so clearing r0 and r1 cannot reach it. With phase
  // 0 and count 15, eight blocks fill the group while r is 15, and the sixteenth pixel must be
  // cleared in the stored byte, as its low two bits. The offset test keeps the access off the byte
  // before the line.
  if (p == 0) {
    if (r == 15 && offset > 0) {
      out[1][offset - 1] &= 0xFC;
      out[0][offset - 1] &= 0xFC;
    }
    return;
  }
  // Stores only the bytes the span reaches, four pixels to a byte: r = 5 gives 2 bytes, and the
  // bytes after them keep their contents.
  write(offset, r0, r1, (r + 3) / 4);
}

// One-bit output prints a dot or nothing, so the large threshold alone decides; small and medium
// are never looked at. As in PlainTriple, a flat segment skips the partner table.
int32_t PlainOneBitValue(const ToneTriple (*set)[256], int32_t primary, int32_t partner, bool flat,
                         int32_t w, uint32_t level) {
  const int32_t a = set[primary][level & 0xFF].large;
  return flat ? a : Blend32(a, set[partner][level & 0xFF].large, w);
}

// Keeps the low-byte-first order and the row 1 before row 0 order of the two-bit form, for the
// same one-row case.
void PlainWrite(uint8_t* const out[2], int32_t offset, uint32_t r0, uint32_t r1, int32_t bytes) {
  for (int32_t k = 0; k < bytes; ++k) {
    out[1][offset + k] = static_cast<uint8_t>(r1 >> (8 * k));
    out[0][offset + k] = static_cast<uint8_t>(r0 >> (8 * k));
  }
}

// Follows the same walk over segments, levels, mask bits and matrix entries as PlainScreenRow, but
// a group holds 32 one-bit pixels and a set bit in pixelMask stands for a printed dot. p must be
// even on entry here too, so that it lands on 32.
void PlainMode1ScreenRow(const V1Work& work, const HSegment segments[5], const uint32_t group[2],
                         const ToneTriple (*set)[256], int32_t z, int32_t p, int32_t screenIndex,
                         const int32_t* levelRow, const uint32_t* detailMask, uint8_t* const out[2],
                         const uint32_t bitMask[33], const uint32_t pixelMask[33]) {
  const int32_t mask = work.screen[0] * work.screen[1] - 1;
  const int16_t* m = work.screenMatrix;
  uint32_t r0 = group[0], r1 = group[1];
  int32_t offset = 0;
  int32_t level = 0, maskIndex = 0, maskBit = 0;
  int32_t i = screenIndex;

  for (int32_t s = 0; s < 5; ++s) {
    const HSegment& seg = segments[s];
    if (seg.startX >= seg.endX) continue;
    const int32_t primary = PrimaryTable(s, z), partner = PartnerTable(s, z);
    const bool flat = seg.flat != 0;
    int32_t d = seg.startX - work.hSegments[s].startX;
    const int32_t blocks = ((seg.endX - seg.startX - 1) >> 1) + 1;
    for (int32_t b = 0; b < blocks; ++b) {
      i = (i + 4) & mask;
      const uint32_t word = static_cast<uint32_t>(levelRow[level]);
      const int32_t w = flat ? 0 : RampWeight(d, seg.length);
      if ((detailMask[maskIndex] & bitMask[maskBit]) == 0) {
        if (word != 0) {
          const int32_t v = PlainOneBitValue(set, primary, partner, flat, w, word);
          // Bits are only ever ORed in, so a pixel that does not print keeps whatever group
          // already held there.
          if (v > m[i]) r0 |= pixelMask[p];
          if (v > m[i + 2]) r0 |= pixelMask[p + 1];
          if (v > m[i + 1]) r1 |= pixelMask[p];
          if (v > m[i + 3]) r1 |= pixelMask[p + 1];
        }
      } else {
        if (PlainOneBitValue(set, primary, partner, flat, w, word >> 24) > m[i]) r0 |= pixelMask[p];
        if (PlainOneBitValue(set, primary, partner, flat, w, word >> 16) > m[i + 2]) {
          r0 |= pixelMask[p + 1];
        }
        if (PlainOneBitValue(set, primary, partner, flat, w, word >> 8) > m[i + 1]) {
          r1 |= pixelMask[p];
        }
        if (PlainOneBitValue(set, primary, partner, flat, w, word) > m[i + 3]) {
          r1 |= pixelMask[p + 1];
        }
      }
      ++level;
      ++maskBit;
      if (bitMask[maskBit] == 0) {
        maskBit = 0;
        ++maskIndex;
      }
      p += 2;
      if (p == 32) {
        PlainWrite(out, offset, r0, r1, 4);
        offset += 4;
        r0 = r1 = 0;
        p = 0;
      }
      d += 2;
    }
  }

  // The end of the span within a 32-pixel group. Count 5 at phase 0 clears pixel 5 and stores (5 +
  // 7) / 8 = 1 byte; count 31 has filled and stored the group already, so its spare pixel is the
  // lowest bit of the last stored byte.
  const int32_t e = (work.startPhase + work.count) & (32 - 1);
  if (e & 1) {
    r0 &= ~pixelMask[e];
    r1 &= ~pixelMask[e];
  }
  if (p == 0) {
    if (e == 32 - 1 && offset > 0) {
      out[1][offset - 1] &= 0xFE;
      out[0][offset - 1] &= 0xFE;
    }
    return;
  }
  PlainWrite(out, offset, r0, r1, (e + 7) / 8);
}

// Grid curve values carry 8 fraction bits, and off decides whether the fraction rounds up to the
// next grid point: 1480 with off 100 gives 1580 >> 8 = 6, with off 20 it gives 5. The four grid
// points form one index with the first channel most significant. Masking with kLutGridPoints - 1
// relies on that constant being a power of two.
void PlainNodeOf(const V1Work& work, const uint8_t* px, int32_t off, uint32_t node[2]) {
  uint32_t index = 0;
  for (int32_t j = 0; j < 4; ++j) {
    uint32_t g = static_cast<uint32_t>(work.gridCurve[px[j]] + off) >> 8;
    index = index * kLutGridPoints + (g & (kLutGridPoints - 1));
  }
  std::memcpy(node, work.lut[0] + static_cast<size_t>(index) * 8, 8);
}

// Inks are numbered from the top byte of each word, four to a word, so ink 5 is node[1] >> 16. The
// order comes from shifts on the loaded words, not from byte positions in memory.
int32_t PlainInkOf(const uint32_t node[2], int32_t i) {
  return static_cast<int32_t>((node[i >> 2] >> (24 - 8 * (i & 3))) & 0xFF);
}

// Averages two lookups of the same pixel, with rbit choosing the rounding: values 10 and 11 give
// 10 when rbit is 0 and 11 when it is 1.
void PlainTwoNode(const V1Work& work, const uint8_t* px, int32_t off1, int32_t off2, int32_t rbit,
                  int32_t out[8]) {
  uint32_t n1[2], n2[2];
  PlainNodeOf(work, px, off1, n1);
  PlainNodeOf(work, px, off2, n2);
  for (int32_t i = 0; i < 8; ++i) out[i] = (PlainInkOf(n1, i) + PlainInkOf(n2, i) + rbit) >> 1;
}

// Turns input pixels into one level word per ink and block, plus a detail bit per block, in the
// layout the row routines read. Flat blocks get a single level from the mean pixel, smoothed
// against the previous flat block; detail blocks get four packed levels. State passes from block
// to block (noise, remembered pixel, previous levels), so blocks must be handled from left to
// right.
void PlainColourLevels(V1Work& work, int32_t patternIndex, int32_t startX, int32_t lead,
                       const uint8_t* row0, const uint8_t* row1, const uint32_t bitMask[33]) {
  int32_t pattern[9];
  ReplicationPatternOf(work.magnify, pattern);
  int32_t j = patternIndex;
  const int32_t count = work.count;
  // Input covers only count - lead pixels. With count 5 and lead 1, the blocks at 0 and 2 read
  // input and the block at 4 is written as zeros.
  const int32_t avail = count - lead;
  // Taken once per call. The loop steps only its local copy, so a change to work.rng can come from
  // this call alone.
  uint32_t s = NoiseSeed(work);
  int32_t remembered[4] = {-9, -9, -9, -9};
  int32_t prev[8] = {};
  // Starts true so that the first flat block counts as changed; the initial values of remembered
  // and prev are therefore never used in a result.
  bool afterDetail = true;
  uint32_t maskWord = 0;
  int32_t maskBit = 0, maskIndex = 0, block = 0;
  for (int32_t x = startX; x < startX + count; x += 2, ++block) {
    // off1 is 0 to 127 and off2 is 128 to 255, so the two lookups always sit half a grid step
    // apart and the offset stays below one full step.
    const int32_t off1 = static_cast<int32_t>(s >> 25), off2 = off1 + 128;
    const int32_t rbit = static_cast<int32_t>((s >> 1) & 1);
    const int32_t r2 = static_cast<int32_t>((s >> 6) & 3);
    const int32_t rel = x - startX;
    if (rel >= avail) {
      // Zero words with the detail bit left clear make the row routines print nothing here. No
      // input is read, but the mask bit and the noise still advance below.
      for (int32_t i = 0; i < 8; ++i) work.levels[kInkSlot[i]][block] = 0;
    } else {
      const uint8_t* p[4];
      // Two separate pixels per row are read only when both exist. A last single pixel falls to
      // the other branch, which uses it for both columns and so does not read past the input.
      if (work.magnify == 0 && rel + 1 < avail) {
        p[0] = row0, p[1] = row0 + 4, p[2] = row1, p[3] = row1 + 4;
        row0 += 8;
        row1 += 8;
      } else {
        p[0] = p[1] = row0;
        p[2] = p[3] = row1;
        row0 += pattern[j] * 4;
        row1 += pattern[j] * 4;
        // pattern[j] is how many input pixels to move on after this block; a negative entry ends
        // the list and sends j back to the start.
        ++j;
        if (pattern[j] < 0) j = 0;
      }
      bool flat = true;
      for (int32_t c = 0; c < 4; ++c) {
        // Only three pairs are compared: both diagonals and the top two pixels. The bottom pair is
        // not, so values of 50, 25, 0 and 75 for p[0] to p[3] still count as flat. A test on the
        // block's full range would give different masks.
        if (std::abs(p[0][c] - p[3][c]) > 25 || std::abs(p[1][c] - p[0][c]) > 25 ||
            std::abs(p[1][c] - p[2][c]) > 25) {
          flat = false;
        }
      }
      if (flat) {
        bool changed = afterDetail;
        if (!changed) {
          // Compares the top-left pixel with that of the previous flat block, not the means. The
          // third channel is allowed a difference of 20, the others 8.
          changed = std::abs(p[0][0] - remembered[0]) > 8 ||
                    std::abs(p[0][1] - remembered[1]) > 8 ||
                    std::abs(p[0][2] - remembered[2]) > 20 || std::abs(p[0][3] - remembered[3]) > 8;
        }
        // Updated on unchanged blocks too, so a slow drift of 8 or less per block never counts as
        // a change, however far it goes in total.
        for (int32_t c = 0; c < 4; ++c) remembered[c] = p[0][c];
        afterDetail = false;
        uint8_t mean[4];
        for (int32_t c = 0; c < 4; ++c) {
          mean[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c]) >> 2);
        }
        int32_t level[8];
        if (work.lutVariant == 1) {
          // Halving the offsets makes room for four lookups spread evenly over a grid step: off1 =
          // 100 gives 50, 114, 178 and 242. r2, from 0 to 3, rounds the division by four.
          const int32_t h1 = off1 >> 1, h2 = off2 >> 1;
          uint32_t n[4][2];
          PlainNodeOf(work, mean, h1, n[0]);
          PlainNodeOf(work, mean, h2, n[1]);
          PlainNodeOf(work, mean, h1 + 128, n[2]);
          PlainNodeOf(work, mean, h2 + 128, n[3]);
          for (int32_t i = 0; i < 8; ++i) {
            level[i] = (PlainInkOf(n[0], i) + PlainInkOf(n[1], i) + PlainInkOf(n[2], i) +
                        PlainInkOf(n[3], i) + r2) >>
                       2;
            // prev holds the already smoothed level, so older blocks fade by half each time: from
            // 100, new levels of 60 and 60 give 80 and then 70 when the rounding bit is 0.
            if (!changed) level[i] = (prev[i] + level[i] + (r2 & 1)) >> 1;
          }
        } else {
          PlainTwoNode(work, mean, off1, off2, rbit, level);
          for (int32_t i = 0; i < 8; ++i) {
            if (!changed) level[i] = (prev[i] + level[i] + rbit) >> 1;
          }
        }
        for (int32_t i = 0; i < 8; ++i) {
          prev[i] = level[i];
          work.levels[kInkSlot[i]][block] = level[i];
        }
      } else {
        maskWord |= bitMask[maskBit];
        // Makes the next flat block start fresh instead of blending with levels from before the
        // detail. prev is left as it was, since a changed block does not read it.
        afterDetail = true;
        int32_t q[4][8];
        // Each pixel takes the two-lookup average whatever lutVariant says; the four-lookup form
        // applies to flat blocks only.
        for (int32_t k = 0; k < 4; ++k) PlainTwoNode(work, p[k], off1, off2, rbit, q[k]);
        for (int32_t i = 0; i < 8; ++i) {
          uint32_t word = static_cast<uint32_t>(q[0][i]) << 24 |
                          static_cast<uint32_t>(q[1][i]) << 16 |
                          static_cast<uint32_t>(q[2][i]) << 8 | static_cast<uint32_t>(q[3][i]);
          work.levels[kInkSlot[i]][block] = static_cast<int32_t>(word);
        }
      }
    }
    ++maskBit;
    if (bitMask[maskBit] == 0) {
      work.detailMask[maskIndex++] = maskWord;
      maskWord = 0;
      maskBit = 0;
    }
    // Stepped once for every block, including those past the input, so the noise depends only on
    // the block's position. The unsigned arithmetic wraps modulo 2^32 by design of the type.
    s = (s + 0x0F0F0F0Fu) * 17u;
  }
  // Stores a partly filled last word. When the block count is a multiple of 32 nothing is pending,
  // and the following word must stay untouched.
  if (maskBit != 0) work.detailMask[maskIndex] = maskWord;
}

// ---- Comparisons -------------------------------------------------------------------------

// Every ordering of the three thresholds around every entry, equal values included.
TEST(KernelPlainFormTest, DotOfEqualsTheIfChain) {
  // Entries reach one step beyond the thresholds on both sides, so the cases with every threshold
  // above and with none above are both covered.
  for (int32_t s = -3; s <= 3; ++s)
    for (int32_t m = -3; m <= 3; ++m)
      for (int32_t l = -3; l <= 3; ++l)
        for (int32_t e = -4; e <= 4; ++e) {
          const ToneTriple t{s, m, l};
          ASSERT_EQ(DotOf(t, e), PlainDotOf(t, e)) << s << " " << m << " " << l << " at " << e;
        }
  // A comparison done by 32-bit subtraction would overflow on these values. The medium threshold
  // lies above each entry and the large one below, so the expected answer is 2 throughout.
  const ToneTriple extremes{INT32_MIN, INT32_MAX, INT32_MIN};
  for (int32_t e : {-32768, 0, 32767}) EXPECT_EQ(DotOf(extremes, e), PlainDotOf(extremes, e));
}

// Both row routines on random spans over random segment layouts (margins and ramps), tone tables
// with negative and unordered thresholds, matrices with negative entries, random level words and
// detail masks, every phase and both row counts. A second run takes thresholds and entries at
// the ends of the 16-bit range and beyond (forms that pack thresholds into 16 bits must still
// compare as the 32-bit values do), half of its tables with no threshold above 32767.
TEST(KernelPlainFormTest, RowRoutinesEqualThePlainForms) {
  std::mt19937 rng(20261215);
  KernelFixture f(400, 32, 16, 0, false);
  V1Work& w = *f.work;
  uint32_t bitMask[33], dotCode[4][17], pixelMask[33];
  BuildBitMask(bitMask);
  BuildDotCode(dotCode);
  BuildPixelMask(pixelMask);
  constexpr int16_t kEdgeEntries[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
  constexpr int32_t kEdgeThresholds[] = {-70000, -32769, -32768, -32767, -1,   0,
                                         1,      32766,  32767,  32768,  70000};
  struct Range {
    bool edges;
    int32_t iterations;
  } ranges[] = {{false, 4000}, {true, 1500}};
  for (const Range& range : ranges) {
    for (int32_t iter = 0; iter < range.iterations; ++iter) {
      const int32_t bits = 1 + iter % 2;
      if (!range.edges) {
        for (auto& m : f.matrix) m = static_cast<int16_t>(rng() % 600) - 100;
        f.FillTones([&](int32_t, int32_t, int32_t) {
          return ToneTriple{static_cast<int32_t>(rng() % 700) - 100,
                            static_cast<int32_t>(rng() % 700) - 100,
                            static_cast<int32_t>(rng() % 700) - 100};
        });
      } else {
        for (auto& m : f.matrix) m = kEdgeEntries[rng() % std::size(kEdgeEntries)];
        // Without the last two values no threshold lies above 32767.
        const size_t values = std::size(kEdgeThresholds) - (rng() % 2 == 0 ? 2 : 0);
        f.FillTones([&](int32_t, int32_t, int32_t) {
          return ToneTriple{kEdgeThresholds[rng() % values], kEdgeThresholds[rng() % values],
                            kEdgeThresholds[rng() % values]};
        });
      }
      w.maxWidth = 16 + static_cast<int32_t>(rng() % 380);
      for (auto& row : w.hMargins)
        for (auto& v : row) v = rng() % 3 == 0 ? 0 : static_cast<int32_t>(rng() % 40);
      // The segments depend on the width and margins just drawn, so they are rebuilt before
      // ClipSegments cuts them to the span.
      BuildSegments(w);
      const int32_t width = (w.maxWidth + 1) & ~1;
      w.startPhase = static_cast<int32_t>(rng() % (8 / bits));
      const int32_t startX = static_cast<int32_t>(rng() % width);
      w.count = 1 + static_cast<int32_t>(rng() % (width - startX));
      w.startX = startX;
      w.rows = 1 + static_cast<int32_t>(rng() % 2);
      HSegment segments[5];
      if (ClipSegments(w, startX, segments) != HT_OK) continue;
      const int32_t blocks = w.count / 2 + 2;
      for (int32_t b = 0; b < blocks; ++b) {
        const uint32_t v = static_cast<uint32_t>(rng());
        // About a fifth of the words are zero, for the skipped blocks; of the rest a third use all
        // 32 bits and the others hold one level in the low byte.
        w.levels[0][b] = static_cast<int32_t>(rng() % 5 == 0 ? 0 : rng() % 3 == 0 ? v : v & 0xFF);
      }
      for (int32_t k = 0; k < blocks / 32 + 1; ++k) {
        // ANDing two random words sets each bit with a chance of one in four, so flat blocks
        // outnumber detail blocks.
        w.detailMask[k] = static_cast<uint32_t>(rng() & rng());
      }
      const uint32_t group[2] = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
      const int32_t z = static_cast<int32_t>(rng() % 3);
      // Rounds an odd phase up to the even position the row routines need: phase 3 starts at 4.
      const int32_t p = (w.startPhase + 1) & ~1;
      const int32_t index = static_cast<int32_t>(rng() % (32 * 16)) & ~3;

      std::vector<uint8_t> lines[3][2];  // working form, plain form, pixelwise form
      for (auto& pair : lines) {
        // Four pixels to a byte is the denser need of the two formats' larger one; the spare bytes
        // at the end show writes that run past the span.
        pair[0].resize(w.count / 4 + 16);
        pair[1].resize(w.count / 4 + 16);
      }
      for (size_t i = 0; i < lines[0][0].size(); ++i) {
        lines[0][0][i] = lines[1][0][i] = lines[2][0][i] = static_cast<uint8_t>(rng());
        lines[0][1][i] = lines[1][1][i] = lines[2][1][i] = static_cast<uint8_t>(rng());
      }
      const std::vector<uint8_t> before[2] = {lines[0][0], lines[0][1]};
      auto linesOf = [&](std::vector<uint8_t>* pair) -> std::array<uint8_t*, 2> {
        // A one-row call gets the same line for both outputs. The second buffer is still compared
        // afterwards, which shows that it was left alone.
        return {pair[0].data(), w.rows == 2 ? pair[1].data() : pair[0].data()};
      };
      const auto want = linesOf(lines[1]);
      const auto* set = w.toneTables[static_cast<size_t>(iter % kToneTableSets)];
      if (bits == 2) {
        PlainScreenRow(w, segments, group, set, z, p, index, w.levels[0], w.detailMask, want.data(),
                       bitMask, dotCode);
        ScreenRowPixelwise(w, segments, group, set, z, p, index, w.levels[0], w.detailMask,
                           linesOf(lines[2]).data(), bitMask, dotCode);
        ASSERT_EQ(lines[2][0], lines[1][0]) << "iter " << iter << " pixelwise";
        ASSERT_EQ(lines[2][1], lines[1][1]) << "iter " << iter << " pixelwise";
      } else {
        PlainMode1ScreenRow(w, segments, group, set, z, p, index, w.levels[0], w.detailMask,
                            want.data(), bitMask, pixelMask);
      }
      // The working form of every dispatch level this machine runs.
      for (const KernelOps* ops : testing::MachineKernelOps()) {
        // Restored before each kernel, so a byte it fails to write cannot pass on the strength of
        // the previous kernel's output.
        lines[0][0] = before[0];
        lines[0][1] = before[1];
        const auto got = linesOf(lines[0]);
        if (bits == 2) {
          ops->screenRow2(w, segments, group, set, z, p, index, w.levels[0], w.detailMask,
                          got.data(), bitMask, dotCode);
        } else {
          ops->screenRow1(w, segments, group, set, z, p, index, w.levels[0], w.detailMask,
                          got.data(), bitMask, pixelMask);
        }
        ASSERT_EQ(lines[0][0], lines[1][0])
            << "iter " << iter << " edges " << range.edges << " bits " << bits << " level "
            << static_cast<int>(ops->level);
        ASSERT_EQ(lines[0][1], lines[1][1])
            << "iter " << iter << " edges " << range.edges << " bits " << bits << " level "
            << static_cast<int>(ops->level);
      }
    }
  }
}

// Random colour tables and grid curves; inputs mixing smooth runs (flat blocks, smoothed and
// not) with jumps (detail blocks); every replication, both table forms, with and without the
// lone first pixel, odd and even counts, one and two rows.
TEST(KernelPlainFormTest, ColourLevelsEqualsThePlainForm) {
  std::mt19937 rng(7);
  KernelFixture f(300, 16, 8, 0, true);
  V1Work& w = *f.work;
  for (auto& word : f.lut) word = static_cast<uint32_t>(rng());
  uint32_t bitMask[33];
  BuildBitMask(bitMask);
  const int32_t magnify[5] = {0, 1, 3, 7, 15};
  for (int32_t iter = 0; iter < 400; ++iter) {
    for (int32_t v = 0, g = 0; v < 256; ++v) {
      // The curve never falls and stops at 31 * 256, so even the largest offset gives (7936 + 255)
      // >> 8 = 31 and the grid index does not wrap.
      g = std::min(31 * 256, g + static_cast<int32_t>(rng() % 64));
      w.gridCurve[v] = g;
    }
    w.magnify = magnify[rng() % 5];
    w.lutVariant = static_cast<int32_t>(rng() % 2);
    w.count = 1 + static_cast<int32_t>(rng() % 290);
    const int32_t lead = static_cast<int32_t>(rng() % 2);
    const int32_t patternIndex = static_cast<int32_t>(rng() % 3) % (w.magnify == 15 ? 3 : 2);
    const int32_t startX = static_cast<int32_t>(rng() % 9);
    std::vector<uint8_t> rows[2];
    for (auto& row : rows) {
      row.resize(static_cast<size_t>(w.count + 2) * 4);
      int32_t v[4] = {128, 128, 128, 128};
      for (size_t i = 0; i < row.size(); ++i) {
        int32_t& c = v[i % 4];
        const uint32_t r = rng() % 100;
        // Most steps move a channel by at most 6, well inside the flat limit of 25; about 6 in 100
        // jump to a random value and tend to create detail blocks.
        c = r < 6 ? static_cast<int32_t>(rng() % 256) : std::clamp(c + int32_t(r % 13) - 6, 0, 255);
        row[i] = static_cast<uint8_t>(c);
      }
    }
    uint32_t start[4];
    for (auto& v : start) v = static_cast<uint32_t>(rng());
    const int32_t blocks = (w.count + 1) / 2;
    // Plain and working forms must begin from the same noise state, or their roundings and grid
    // offsets would differ.
    std::copy(start, start + 4, w.rng);
    // A single-row call hands the same row twice.
    const uint8_t* row1 = rng() % 3 == 0 ? rows[0].data() : rows[1].data();
    for (auto& word : f.levelBlock) word = 0xDEADBEEF;
    PlainColourLevels(w, patternIndex, startX, lead, rows[0].data(), row1, bitMask);
    std::vector<int32_t> want;
    for (int32_t i = 0; i < 8; ++i)
      want.insert(want.end(), w.levels[kInkSlot[i]], w.levels[kInkSlot[i]] + blocks);
    std::vector<uint32_t> wantMask(w.detailMask, w.detailMask + (blocks + 31) / 32);
    const std::vector<uint32_t> wantRng(w.rng, w.rng + 4);

    const std::vector<uint32_t> wantBlock = f.levelBlock;  // mask and rows, past the span too

    std::copy(start, start + 4, w.rng);
    ASSERT_EQ(ColourLevels(w, patternIndex, startX, lead, rows[0].data(), row1, bitMask), HT_OK);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < 8; ++i)
      got.insert(got.end(), w.levels[kInkSlot[i]], w.levels[kInkSlot[i]] + blocks);
    ASSERT_EQ(got, want) << "iter " << iter;
    ASSERT_EQ(std::vector<uint32_t>(w.detailMask, w.detailMask + (blocks + 31) / 32), wantMask)
        << "iter " << iter;
    ASSERT_EQ(std::vector<uint32_t>(w.rng, w.rng + 4), wantRng);

    // The working form of every dispatch level this machine runs, from the same start.
    for (const KernelOps* ops : testing::MachineKernelOps()) {
      // Filled again for each kernel, so that levels left by an earlier run cannot stand in for
      // words this one did not write.
      for (auto& word : f.levelBlock) word = 0xDEADBEEF;
      std::copy(start, start + 4, w.rng);
      ASSERT_EQ(ops->colourLevels(w, patternIndex, startX, lead, rows[0].data(), row1, bitMask),
                HT_OK);
      // Words the plain form left alone hold the fill; the same words must stay untouched.
      for (size_t i = 0; i < f.levelBlock.size(); ++i) {
        ASSERT_EQ(f.levelBlock[i], wantBlock[i])
            << "iter " << iter << " word " << i << " level " << static_cast<int>(ops->level);
      }
      ASSERT_EQ(std::vector<uint32_t>(w.rng, w.rng + 4), wantRng);
    }
  }
}

}  // namespace
}  // namespace dotgen
