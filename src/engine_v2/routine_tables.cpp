// The row routines of Engine V2's kernels: each channel's routine, chosen by the kernel's
// bits per dot and aspect code, the channel's routineIndex and the input form, in the
// forms of the engine's kernel level; and the adapters that hand a routine its levels,
// error row and noise seed.
#include "engine_v2/diffusion_rows.h"
#include "engine_v2/diffusion_two_bit_rows.h"
#include "engine_v2/kernels.h"
#include "kernels/noise.h"

namespace dotgen {
namespace {

const ToneTriple* WideTable(const EngineV2& e, const V2ChannelRun& run) {
  return run.zone == 1 ? e.wideLevels[run.slot] : nullptr;
}

void Threshold1(EngineV2& e, const V2ChannelRun& run) {
  V2Threshold1(run.row, e.oneBitLut[run.slot], run.grayWords, run.pixelMask);
}

void Threshold2(EngineV2& e, const V2ChannelRun& run) {
  V2Threshold2(run.row, e.levelTable[run.slot], run.zone, run.grayWords, run.dotCode);
}

void Threshold2Blocks(EngineV2& e, const V2ChannelRun& run) {
  V2Threshold2Blocks(run.row, e.levelTable[run.slot], run.zone, run.grayWords, run.dotCode);
}

void ThresholdW1(EngineV2& e, const V2ChannelRun& run) {
  V2ThresholdW1(run.row, WideTable(e, run), run.pairWords, run.pixelMask);
}

void ThresholdW2(EngineV2& e, const V2ChannelRun& run) {
  V2ThresholdW2(run.row, WideTable(e, run), run.pairWords, run.dotCode);
}

using OneBitDiffusionRow = void (*)(const V2Row&, const V2DiffusionRow&, const V2OneBitLevels&,
                                    const uint32_t*);

// A one-bit diffusion: output channel c diffuses in error buffer row 2c + 1, and the call
// draws its one generator value here, before its first block.
template <OneBitDiffusionRow kRow>
void OneBitDiffusion(EngineV2& e, const V2ChannelRun& run) {
  const V2DiffusionRow diff{V2ErrorRow(e, 2 * run.channel + 1), e.edTable, RngNext(e.rng)};
  const V2OneBitLevels levels{e.oneBitLut[run.slot], run.grayWords, WideTable(e, run),
                              run.pairWords};
  kRow(run.row, diff, levels, run.pixelMask);
}

constexpr V2RoutineTable kOneBitA = {
    {OneBitDiffusion<V2Diffusion1A>, Threshold1, OneBitDiffusion<V2Diffusion1ATwoSize>},
    {OneBitDiffusion<V2DiffusionW1A>, ThresholdW1, OneBitDiffusion<V2DiffusionW1ATwoSize>},
};
constexpr V2RoutineTable kOneBitB = {
    {OneBitDiffusion<V2Diffusion1B>, Threshold1, OneBitDiffusion<V2Diffusion1BTwoSize>},
    {OneBitDiffusion<V2DiffusionW1B>, ThresholdW1, OneBitDiffusion<V2DiffusionW1BTwoSize>},
};

using TwoBitDiffusionRow = void (*)(const V2Row&, const V2TwoBitDiffusionRow&,
                                    const V2TwoBitLevels&, const uint32_t (*)[17]);

// A two-bit diffusion: output channel c places its medium dots in error buffer row 2c and
// its small dots in row 2c + 1, and the call draws its one generator value here.
template <TwoBitDiffusionRow kRow>
void TwoBitDiffusion(EngineV2& e, const V2ChannelRun& run) {
  const V2TwoBitDiffusionRow diff{V2ErrorRow(e, 2 * run.channel),
                                  V2ErrorRow(e, 2 * run.channel + 1), e.edTable, RngNext(e.rng)};
  const V2TwoBitLevels levels{e.levelTable[run.slot], run.zone, run.grayWords, WideTable(e, run),
                              run.pairWords};
  kRow(run.row, diff, levels, run.dotCode);
}

// The routines of a two-bit kernel from its gray and 16-bit diffusion and its gray
// threshold routine. Two-bit output has no two-size routine.
template <TwoBitDiffusionRow kGray, TwoBitDiffusionRow kWide, V2RowRoutine kThreshold>
constexpr V2RoutineTable kTwoBit = {{TwoBitDiffusion<kGray>, kThreshold, nullptr},
                                    {TwoBitDiffusion<kWide>, ThresholdW2, nullptr}};

// 2-A serves aspect codes 0 and 3; the reference forms, then the faster ones.
constexpr V2RoutineTable kTwoBitA = kTwoBit<V2Diffusion2A, V2DiffusionW2A, Threshold2>;
constexpr V2RoutineTable kTwoBitB = kTwoBit<V2Diffusion2B, V2DiffusionW2B, Threshold2>;
constexpr V2RoutineTable kTwoBitC = kTwoBit<V2Diffusion2C, V2DiffusionW2C, Threshold2>;
constexpr V2RoutineTable kTwoBitAFast =
    kTwoBit<V2Diffusion2AFast, V2DiffusionW2AFast, Threshold2Blocks>;
constexpr V2RoutineTable kTwoBitBFast =
    kTwoBit<V2Diffusion2BFast, V2DiffusionW2BFast, Threshold2Blocks>;
constexpr V2RoutineTable kTwoBitCFast =
    kTwoBit<V2Diffusion2CFast, V2DiffusionW2CFast, Threshold2Blocks>;

constexpr V2RoutineTable kNone = {};

// The faster forms need no instruction set beyond the baseline, so both levels above
// plain take them.
constexpr V2KernelOps kOps[kBuildKernelLevels] = {
    {KernelLevel::kPlain, kOneBitA, kOneBitB, kTwoBitA, kTwoBitB, kTwoBitC},
#if DOTGEN_KERNELS_X86
    {KernelLevel::kSse41, kOneBitA, kOneBitB, kTwoBitAFast, kTwoBitBFast, kTwoBitCFast},
    {KernelLevel::kAvx2, kOneBitA, kOneBitB, kTwoBitAFast, kTwoBitBFast, kTwoBitCFast},
#endif
};

}  // namespace

const V2KernelOps& V2KernelOpsFor(KernelLevel level) { return KernelOpsOfLevel(kOps, level); }

const V2KernelOps& ChooseV2KernelOps() { return V2KernelOpsFor(ChooseKernelLevel()); }

const V2KernelOps& PlainV2KernelOps() { return kOps[0]; }

const V2RoutineTable& V2RoutinesOf(const V2KernelOps& ops, int32_t bitsPerDot, int32_t aspectCode) {
  if (bitsPerDot == 1) {
    if (aspectCode == 0) return ops.oneBitA;
    if (aspectCode == 1) return ops.oneBitB;
  } else if (bitsPerDot == 2) {
    if (aspectCode == 0 || aspectCode == 3) return ops.twoBitA;
    if (aspectCode == 1) return ops.twoBitB;
    if (aspectCode == 2) return ops.twoBitC;
  }
  return kNone;
}

}  // namespace dotgen
