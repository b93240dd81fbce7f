// The row routines of Engine V2's kernels: each channel's routine, chosen by the kernel's
// bits per dot and aspect code, the channel's routineIndex and the input form, and the
// adapters that hand a routine its levels, error row and noise seed.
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

// Two bits: 2-A serves aspect codes 0 and 3. Two-bit output has no two-size routine.
constexpr V2RoutineTable kTwoBitA = {
    {TwoBitDiffusion<V2Diffusion2AFast>, Threshold2, nullptr},
    {TwoBitDiffusion<V2DiffusionW2AFast>, ThresholdW2, nullptr},
};
constexpr V2RoutineTable kTwoBitB = {
    {TwoBitDiffusion<V2Diffusion2BFast>, Threshold2, nullptr},
    {TwoBitDiffusion<V2DiffusionW2BFast>, ThresholdW2, nullptr},
};
constexpr V2RoutineTable kTwoBitC = {
    {TwoBitDiffusion<V2Diffusion2CFast>, Threshold2, nullptr},
    {TwoBitDiffusion<V2DiffusionW2CFast>, ThresholdW2, nullptr},
};

constexpr V2RoutineTable kNone = {};

}  // namespace

const V2RoutineTable& V2RoutinesOf(int32_t bitsPerDot, int32_t aspectCode) {
  if (bitsPerDot == 1) {
    if (aspectCode == 0) return kOneBitA;
    if (aspectCode == 1) return kOneBitB;
  } else if (bitsPerDot == 2) {
    if (aspectCode == 0 || aspectCode == 3) return kTwoBitA;
    if (aspectCode == 1) return kTwoBitB;
    if (aspectCode == 2) return kTwoBitC;
  }
  return kNone;
}

}  // namespace dotgen
