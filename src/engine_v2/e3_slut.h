// Engine V2's E3 S-LUT: the descriptor that plans every chunk of the block before it
// is written. The engine keeps the descriptor, a copy of the threshold matrix and the
// block itself in three extra blocks until it is destroyed.
//
// Block: the ink table chunk (tag 2), one channel chunk per output channel
// (0x10001 + i), the level map (0x20001), the matrix (0x30001), one offset chunk per
// slot (0x30003 + s) and the end chunk {0, 0}.
#pragma once

#include <cstdint>

#include "engine_v2/dot_tables.h"

namespace dotgen {

inline constexpr uint32_t kV2SlutTagInkTable = 2;
// Ink table, channels, level map, matrix, offsets, end.
inline constexpr int32_t kV2SlutMaxChunks = 1 + kV2Slots + 1 + 1 + kV2Slots + 1;

// One channel chunk as planned: its slot and ink, dot sizes and scales, and where its
// sections start within the chunk data (0 when absent).
struct V2SlutChannel {
  int32_t slot;
  int32_t inkCode;
  int32_t sizes;      // n: the slot's dotCode, 1 to 3
  int32_t edgeByte;   // 2 with edgeMode 5, else 0
  int32_t scales[3];  // the n scales as written
  uint32_t sectionA;
  uint32_t sectionB;
  uint32_t curve;
  int32_t groupSize;        // g: tone-byte indices of one index group
  int32_t groups[3];        // index group written for each dot size
  int32_t form;             // ink response form, 0 or 1
  int32_t responseInk;      // the ink response record of the channel's ink
  int32_t responseSize[3];  // the record's dot size written for each dot size
};

struct V2SlutChunkHead {
  uint32_t tag;
  uint32_t length;
};

// The descriptor block. Every field is a 32-bit word, so it has the same size on every
// build, kV2SlutDescriptorBytes (1072), whatever the block describes: the work size
// after a request is the engine's before it plus 1072, W x H x 2 and the block's size.
struct V2SlutDescriptor {
  int32_t channelCount;  // N: 8 or 10
  int32_t inkCount;      // K: channels of the ink table
  int32_t layout;        // EngineParams word 3
  int32_t sectionsAB;    // 1 when the channel chunks carry sections A and B
  int32_t curveSection;  // 1 when they carry the slot curve
  int32_t matrixWidth;
  int32_t matrixHeight;
  int32_t attribute;  // screen resource byte 24
  int32_t offsets[kV2Slots][2];
  V2SlutChannel channels[kV2Slots];
  int32_t chunkCount;
  V2SlutChunkHead chunks[kV2SlutMaxChunks];
  uint32_t total;  // the block's size, end chunk included
};

inline constexpr uint32_t kV2SlutDescriptorBytes = 1072;
static_assert(sizeof(V2SlutDescriptor) == kV2SlutDescriptorBytes);

}  // namespace dotgen
