// The choice of a kernel level for a new engine: what the machine runs, capped by
// DOTGEN_KERNELS.
#include "kernels/dispatch.h"

#include <cstdlib>
#include <cstring>

namespace dotgen {

KernelLevel MachineKernelLevel() {
#if DOTGEN_KERNELS_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return KernelLevel::kAvx2;
  if (__builtin_cpu_supports("sse4.1")) return KernelLevel::kSse41;
#endif
  return KernelLevel::kPlain;
}

KernelLevel KernelLevelCap(const char* text) {
  if (text == nullptr) return KernelLevel::kAvx2;
  if (std::strcmp(text, "plain") == 0) return KernelLevel::kPlain;
  if (std::strcmp(text, "sse4.1") == 0) return KernelLevel::kSse41;
  return KernelLevel::kAvx2;
}

KernelLevel ChooseKernelLevel() {
  const KernelLevel machine = MachineKernelLevel();
  const KernelLevel cap = KernelLevelCap(std::getenv("DOTGEN_KERNELS"));
  return cap < machine ? cap : machine;
}

}  // namespace dotgen
