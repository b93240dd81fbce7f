// Rebuild of the adaptive prefix code: sort, tree, depth counts, 12-bit limit,
// canonical codes and the decode table. Stored tables depend on every step,
// including the order in which equal frequencies end up.
#include "store/adaptive_code.h"

namespace dotgen {
namespace {

// Shell sort into descending frequency with the gaps 196, 98, ..., 1, carrying
// the permutation along. An entry moves down only past strictly smaller
// frequencies, so equal ones are never exchanged within a pass; the order they end
// up in is part of the format. Frequency and symbol travel as one word (frequency
// in the high half); a moving word with its low half cleared is larger than
// exactly the words of strictly smaller frequency.
void SortByFrequency(std::span<uint16_t, kSymbolCount> frequency,
                     std::span<uint16_t, kSymbolCount> permutation) {
  uint32_t key[kSymbolCount];
  for (int i = 0; i < kSymbolCount; ++i) key[i] = uint32_t{frequency[i]} << 16 | uint32_t(i);
  for (int gap = kSymbolCount / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < kSymbolCount; ++i) {
      uint32_t moving = key[i];
      uint32_t bound = moving & 0xFFFF0000u;
      if (key[i - gap] >= bound) continue;  // the common case: already in place
      int j = i;
      do {
        key[j] = key[j - gap];
        j -= gap;
      } while (j >= gap && key[j - gap] < bound);
      key[j] = moving;
    }
  }
  for (int i = 0; i < kSymbolCount; ++i) {
    frequency[i] = static_cast<uint16_t>(key[i] >> 16);
    permutation[i] = static_cast<uint16_t>(key[i]);
  }
}

// Two-queue build: leaves from the end of the sorted list, internal nodes oldest
// first; an internal node is taken only when strictly lighter than the next leaf.
void BuildTree(std::span<const uint16_t, kSymbolCount> sorted,
               std::span<RebuildNode, kTreeNodeCount> tree) {
  constexpr int32_t kNone = 32767;  // heavier than any total (at most 4096)
  int leaf = kSymbolCount - 1;
  int oldest = 0;
  for (int t = 0; t < kTreeNodeCount; ++t) {
    int32_t child[2];
    int32_t weight = 0;
    for (int c = 0; c < 2; ++c) {
      int32_t internalWeight = oldest < t ? tree[oldest].weight : kNone;
      int32_t leafWeight = leaf >= 0 ? sorted[leaf < 0 ? 0 : leaf] : kNone;
      // Selects rather than branches: which queue wins is data, not pattern.
      bool internal = internalWeight < leafWeight;
      child[c] = internal ? kSymbolCount + oldest : leaf;
      weight += internal ? internalWeight : leafWeight;
      oldest += internal;
      leaf -= !internal;
    }
    tree[t] = RebuildNode{child[0], child[1], weight};
  }
}

}  // namespace

void RebuildCode(const CodeTables& tables, uint32_t* counter) {
  SortByFrequency(tables.frequency, tables.permutation);
  BuildTree(tables.frequency, tables.tree);

  // Leaves per depth. A node's children are older than the node, so one pass from
  // the root (the last node) down hands every child its depth; the counts are
  // those of a depth-first walk. The total of at most 4096 bounds the depth by 16,
  // but the arrays are sized for any tree so that no count can land outside them.
  uint16_t depthCount[kSymbolCount + 1] = {};
  uint16_t nodeDepth[kTreeNodeCount + 1];
  nodeDepth[kTreeNodeCount - 1] = 0;
  int maxDepth = 0;
  for (int t = kTreeNodeCount - 1; t >= 0; --t) {
    int depth = nodeDepth[t] + 1;
    for (int32_t c : {tables.tree[t].first, tables.tree[t].second}) {
      bool leaf = c < kSymbolCount;
      depthCount[depth] += leaf;
      // A leaf writes its depth to the spare last slot.
      nodeDepth[leaf ? kTreeNodeCount : c - kSymbolCount] = static_cast<uint16_t>(depth);
    }
    if (depth > maxDepth) maxDepth = depth;
  }

  // Limit to kCodeBits: move pairs of the deepest leaves up (JPEG K.3 adjustment).
  int i = maxDepth;
  while (true) {
    while (i > 0 && depthCount[i] == 0) --i;
    if (i <= kCodeBits) break;
    // A leaf at depth i - 2 or above always exists: 392 leaves at depths 12 and
    // beyond could not fill the code space.
    int j = i - 2;
    while (j > 1 && depthCount[j] == 0) --j;
    depthCount[i] -= 2;
    depthCount[i - 1] += 1;
    depthCount[j + 1] += 2;
    depthCount[j] -= 1;
  }

  // Canonical codes along the sorted list, most frequent first.
  uint32_t code = 0;
  int length = 0;
  for (int k = 0; k < kSymbolCount; ++k) {
    while (length < kSymbolCount - 1 && depthCount[length] == 0) {
      code <<= 1;
      ++length;
    }
    --depthCount[length];
    uint16_t symbol = tables.permutation[k];
    tables.codeLength[symbol] = static_cast<uint8_t>(length);
    if (!tables.codes.empty()) tables.codes[symbol] = static_cast<uint16_t>(code);
    uint32_t first = code << (kCodeBits - length);
    uint32_t last = (code + 1) << (kCodeBits - length);
    if (last > kDecodeTableSize) last = kDecodeTableSize;
    if (!tables.decodeTable.empty()) {
      for (uint32_t e = first; e < last; ++e) tables.decodeTable[e] = symbol;
    }
    if (!tables.symbolAndLength.empty()) {
      uint16_t entry = static_cast<uint16_t>(symbol | length << kEntryLengthShift);
      for (uint32_t e = first; e < last; ++e) tables.symbolAndLength[e] = entry;
    }
    ++code;
  }

  for (int s = 0; s < kSymbolCount; ++s) tables.frequency[s] = 1;
  *counter = kCounterAfterRebuild;
}

}  // namespace dotgen
