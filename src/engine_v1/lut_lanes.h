// The colour look-up table's nodes as eight 8-bit lanes of one 64-bit word, and the
// lane-wise averages of the level pre-pass; shared by its plain and vector forms.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine_v1/v1_work.h"

namespace dotgen {

constexpr int32_t kLutInks = 8;

// A node's eight ink values travel as one 64-bit word, one 8-bit lane per ink, so that
// the averages below work on all eight at once without carries between lanes.
constexpr uint64_t kLaneOnes = 0x0101010101010101u;
constexpr uint64_t kLaneLow7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr uint64_t kEvenLanes = 0x00FF00FF00FF00FFu;
constexpr uint64_t kWideOnes = 0x0001000100010001u;

// Lane of ink position i: positions 0..3 are bits 31-24 .. 7-0 of the node's first word,
// 4..7 the same bits of its second word, which sits in the upper half.
constexpr int32_t kLaneShift[kLutInks] = {24, 16, 8, 0, 56, 48, 40, 32};

inline int32_t LaneOf(uint64_t lanes, int32_t i) {
  return static_cast<int32_t>((lanes >> kLaneShift[i]) & 0xFF);
}

// Grid coordinates (1/256 grid steps) of the four colorants of pixel px.
inline void GridOf(const V1Work& work, const uint8_t* px, int32_t g[4]) {
  for (int32_t j = 0; j < 4; ++j) g[j] = work.gridCurve[px[j]];
}

// The node at grid coordinates g shifted by `off` (1/256 grid steps). gridCurve stays
// within 0..31 x 256, so with off below 256 every coordinate is 0..31.
inline uint64_t NodeAt(const V1Work& work, const int32_t g[4], int32_t off) {
  uint32_t index = 0;
  for (int32_t j = 0; j < 4; ++j) {
    const uint32_t c = static_cast<uint32_t>(g[j] + off) >> 8;
    index = index * kLutGridPoints + (c & (kLutGridPoints - 1));
  }
  uint32_t words[2];
  std::memcpy(words, work.lut[0] + static_cast<size_t>(index) * 8, 8);
  return uint64_t{words[0]} | uint64_t{words[1]} << 32;
}

// (x + y + r) >> 1 in every lane, r being 0 or 1: x + y = 2 (x AND y) + (x XOR y).
inline uint64_t Mean2(uint64_t x, uint64_t y, uint32_t r) {
  const uint64_t d = x ^ y;
  return (x & y) + ((d >> 1) & kLaneLow7) + (d & (kLaneOnes * r));
}

// (a + b + c + d + r) >> 2 in every lane, r being 0..3: even and odd lanes are summed
// apart in 16-bit lanes, which hold 4 x 255 + 3.
inline uint64_t Mean4(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint32_t r) {
  const uint64_t even =
      (a & kEvenLanes) + (b & kEvenLanes) + (c & kEvenLanes) + (d & kEvenLanes) + kWideOnes * r;
  const uint64_t odd = ((a >> 8) & kEvenLanes) + ((b >> 8) & kEvenLanes) + ((c >> 8) & kEvenLanes) +
                       ((d >> 8) & kEvenLanes) + kWideOnes * r;
  return ((even >> 2) & kEvenLanes) | ((odd >> 2) & kEvenLanes) << 8;
}

// (N1 + N2 + rbit) >> 1 per ink position of pixel px.
inline uint64_t TwoNodeLevels(const V1Work& work, const uint8_t* px, int32_t off1, int32_t off2,
                              uint32_t rbit) {
  int32_t g[4];
  GridOf(work, px, g);
  return Mean2(NodeAt(work, g, off1), NodeAt(work, g, off2), rbit);
}

inline int32_t Distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

}  // namespace dotgen
