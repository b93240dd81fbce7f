// The kernel forms' instruction-set levels and the choice of one for a new engine. Each
// engine keeps its kernel forms in a table of its own with one entry per level, whose
// plain entry holds the reference forms; an engine takes the entry of ChooseKernelLevel()
// when it is created and keeps it, so the level is chosen per engine, not globally, and
// DOTGEN_KERNELS caps every engine alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/simd_x86.h"

namespace dotgen {

// Instruction-set levels, each a superset of the one before.
enum class KernelLevel : int32_t { kPlain = 0, kSse41 = 1, kAvx2 = 2 };
inline constexpr int32_t kKernelLevelCount = 3;

// The levels this build has forms for: all three on x86-64, the plain one elsewhere.
inline constexpr int32_t kBuildKernelLevels = DOTGEN_KERNELS_X86 ? kKernelLevelCount : 1;

// The highest level that this build has forms for and this machine runs.
KernelLevel MachineKernelLevel();

// Level named by the text of DOTGEN_KERNELS ("plain", "sse4.1", "avx2"); kAvx2 (no cap)
// for null or any other text.
KernelLevel KernelLevelCap(const char* text);

// The level for a new engine: the machine's, capped by the environment variable
// DOTGEN_KERNELS (so that a run can force the plain forms).
KernelLevel ChooseKernelLevel();

// The entry of `level` in an engine's table of kBuildKernelLevels entries, one per level
// from plain up; a level this build has no forms for gives the highest one below it.
template <typename Ops, size_t kLevels>
const Ops& KernelOpsOfLevel(const Ops (&table)[kLevels], KernelLevel level) {
  static_assert(kLevels == kBuildKernelLevels, "one entry per level of this build");
  const size_t l = static_cast<size_t>(level);
  return table[l < kLevels ? l : kLevels - 1];
}

}  // namespace dotgen
