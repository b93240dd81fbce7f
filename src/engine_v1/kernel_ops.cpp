// Engine V1's dispatch tables of the kernel forms, one per level.
#include "engine_v1/kernel_ops.h"

#include "engine_v1/levels.h"
#include "engine_v1/screen_rows.h"

namespace dotgen {
namespace {

// The row routines gain from whole groups of blocks only with 256-bit registers (a block's
// four pixels fill one), so the SSE4.1 table keeps the baseline row routines (the two-bit one
// compares a block's four pixels in SSE2) and takes the vector pre-passes; the AVX2 table shares
// the SSE4.1 colour pre-pass, which has nothing to gain from the wider registers.
constexpr KernelOps kOps[kBuildKernelLevels] = {
    {KernelLevel::kPlain, SeparatedLevels, ColourLevels, ScreenRow, Mode1ScreenRow},
#if DOTGEN_KERNELS_X86
    {KernelLevel::kSse41, SeparatedLevelsSse41, ColourLevelsSse41, ScreenRow, Mode1ScreenRow},
    {KernelLevel::kAvx2, SeparatedLevelsAvx2, ColourLevelsSse41, ScreenRowAvx2, Mode1ScreenRowAvx2},
#endif
};

}  // namespace

const KernelOps& KernelOpsFor(KernelLevel level) { return KernelOpsOfLevel(kOps, level); }

const KernelOps& ChooseKernelOps() { return KernelOpsFor(ChooseKernelLevel()); }

const KernelOps& PlainKernelOps() { return kOps[0]; }

}  // namespace dotgen
