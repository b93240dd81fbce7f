// Engine V1 loading from stored bytes: the threshold matrix (screen), the matrix
// offsets, and the dot tables of the table set.
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v1/engine_v1_internal.h"
#include "kernels/screen_resource.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"

namespace dotgen {

// Reads w.channelCount, so the channel count must be set before the call. The status of
// ReadScreenResource goes back to the caller unchanged.
int32_t V1ReadScreen(V1Work& w, std::span<const uint8_t> data, MemBlock* matrixBlock) {
  return ReadScreenResource(w.screen, w.channelCount, data, matrixBlock);
}

// Needs the same channel count as V1ReadScreen and works on the same w.screen.
int32_t V1ReadOffsets(V1Work& w, std::span<const uint8_t> data) {
  return ReadMatrixOffsets(w.screen, w.channelCount, data);
}

// Takes each channel's ink to a tone set, a record and a dot block, and rescales that block into
// the set's tables. An error return in the loop leaves the sets of earlier channels already
// rewritten, with toneBase not yet refreshed.
int32_t V1LoadDotTables(V1Work& w, const DotTables& dots, int32_t inkSetRow) {
  const int32_t n = w.channelCount;
  if (n < 1 || n > kV1Slots) return HT_ERR_PARAM;
  int32_t recordCount = dots.recordCount;
  if (recordCount > kInkRecords) recordCount = kInkRecords;
  int32_t blockCount = dots.blockCount;
  if (blockCount > kDotBlocks) blockCount = kDotBlocks;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t t = V1ToneSetOf(inkSetRow, w.inkIds[i]);
    if (t < 0) return HT_ERR_MODE;
    const InkRecord* rec = nullptr;
    // The first record with a matching ink code wins; later duplicates are ignored.
    for (int32_t k = 0; k < recordCount && rec == nullptr; ++k)
      if (dots.records[k].inkCode == w.inkIds[i]) rec = &dots.records[k];
    if (rec == nullptr || rec->blockIndex < 0 || rec->blockIndex >= blockCount)
      return HT_ERR_MODE;
    const DotBlock& block = dots.blocks[rec->blockIndex];
    const int32_t sizes = block.sizeCount, scale = block.scale;
    if (scale <= 0 || sizes < 1 || sizes > 3) return HT_ERR_MODE;
    for (int32_t v = 0; v < kLevels; ++v) {
      int32_t* staged = w.dotTables[t][v];
      for (int32_t s = 0; s < 3; ++s) {
        int64_t value = s < sizes ? block.values[v][s] : 0;
        // Adding half the scale rounds non-negative values to nearest, and the 64-bit value keeps
        // the product from overflowing 32 bits.
        if (scale != kFullDot) value = (value * kFullDot + scale / 2) / scale;
        staged[s] = static_cast<int32_t>(value);
      }
      ToneTriple& body = w.toneTables[t][kToneBody][v];
      body = {staged[0], staged[1], staged[2]};
      // Two-bit thresholds are cumulative: large 10, medium 20, small 30 become 10, 30, 60, so the
      // largest dot whose threshold exceeds the entry can be chosen.
      if (w.outBits == 2) {
        body.medium += body.large;
        body.small += body.medium;
      } else if (sizes == 1) {
        // The one-bit rows compare only the large value, so a single size must be copied there.
        body.medium = body.large = body.small;
      } else if (sizes == 2) {
        body.small += body.medium;
        body.large = 0;
      }
    }
    w.dotCount[t] = sizes;
  }
  // Runs only after every channel has loaded, and copies all sets, including those this call did
  // not touch.
  for (int32_t t = 0; t < kToneTableSets; ++t)
    std::memcpy(w.toneBase[t], w.toneTables[t][kToneBody], sizeof(w.toneBase[t]));
  return HT_OK;
}

}  // namespace dotgen
