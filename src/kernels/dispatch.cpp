// The dispatch tables of the kernel forms and the choice of one for a new engine.
#include "kernels/dispatch.h"

#include <cstdlib>
#include <cstring>

#include "kernels/dots1.h"
#include "kernels/dots2.h"
#include "kernels/levels.h"
#include "kernels/simd_x86.h"

namespace dotgen {
namespace {

constexpr KernelOps kPlainOps{KernelLevel::kPlain, SeparatedLevels, ColourLevels, ScreenRow,
                              Mode1ScreenRow};
#if DOTGEN_KERNELS_X86
// The row routines gain from whole groups of blocks only with 256-bit registers (a block's
// four pixels fill one), so the SSE4.1 table keeps the baseline row routines (the two-bit one
// compares a block's four pixels in SSE2) and takes the vector pre-passes; the AVX2 table shares
// the SSE4.1 colour pre-pass, which has nothing to gain from the wider registers.
constexpr KernelOps kSse41Ops{KernelLevel::kSse41, SeparatedLevelsSse41, ColourLevelsSse41,
                              ScreenRow, Mode1ScreenRow};
constexpr KernelOps kAvx2Ops{KernelLevel::kAvx2, SeparatedLevelsAvx2, ColourLevelsSse41,
                             ScreenRowAvx2, Mode1ScreenRowAvx2};
#endif

}  // namespace

const KernelOps& PlainKernelOps() { return kPlainOps; }

const KernelOps& KernelOpsFor(KernelLevel level) {
#if DOTGEN_KERNELS_X86
  if (level >= KernelLevel::kAvx2) return kAvx2Ops;
  if (level >= KernelLevel::kSse41) return kSse41Ops;
#else
  (void)level;
#endif
  return kPlainOps;
}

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

const KernelOps& ChooseKernelOps() {
  const KernelLevel machine = MachineKernelLevel();
  const KernelLevel cap = KernelLevelCap(std::getenv("DOTGEN_KERNELS"));
  return KernelOpsFor(cap < machine ? cap : machine);
}

}  // namespace dotgen
