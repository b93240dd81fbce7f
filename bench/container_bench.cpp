// Packed container against zlib on the same tables: unpack vs inflate, pack vs
// deflate at level 9, with the packed sizes of both as counters.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "store/container_decoder.h"
#include "store/packer.h"
#include "store/packer_samples.h"

namespace dotgen {
namespace {

// One input table: `name` is a borrowed pointer that becomes the benchmark label, `bytes` the raw
// input given to both coders.
struct Sample {
  const char* name;
  std::vector<uint8_t> bytes;
};

// About 1 MB each, shaped like the data module's largest tables. The CLUT block is
// measured in its stored (plane-major) order, which is what both coders see.
const std::vector<Sample>& Samples() {
  // Built once, on the first call, and shared by the benchmarks, which fetch their sample before
  // the timed loop. The push order matters: a benchmark's argument is an index into this vector.
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> s;
    s.push_back({"screen_stochastic", SampleScreen(1024, 512, false, 11)});
    s.push_back({"screen_clustered", SampleScreen(1024, 512, true, 12)});
    std::vector<uint8_t> planeMajor;
    if (!ClutToPlaneMajor(SampleClutBlock(17, 8, 13), &planeMajor)) std::abort();
    s.push_back({"clut_block", planeMajor});
    std::vector<uint8_t> dots;
    // Whole tables are appended, each from a new seed, until the total reaches 1 MiB, so the last
    // one may overshoot it.
    for (uint32_t seed = 0; dots.size() < (1u << 20); ++seed) {
      std::vector<uint8_t> t = SampleDotTable(9, seed);
      dots.insert(dots.end(), t.begin(), t.end());
    }
    s.push_back({"dot_tables", dots});
    return s;
  }();
  return samples;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
  // `size` goes in as the buffer's capacity, the worst case for this input, and comes back as the
  // length written; the resize then cuts the unused tail.
  uLongf size = compressBound(in.size());
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, in.data(), in.size(), 9) != Z_OK) std::abort();
  out.resize(size);
  return out;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> blob;
  if (!PackTable(in, PackForm::kPlain, &blob)) std::abort();
  return blob;
}

// Throughput counts raw bytes in both directions, so packing and unpacking rates compare directly.
// A smaller ratio is better: 1048576 bytes packed to 262144 give 0.25.
void SetSizes(benchmark::State& state, const Sample& s, size_t packed) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
  state.counters["ratio"] = double(packed) / double(s.bytes.size());
  state.counters["packed"] = double(packed);
}

void BM_Unpack(benchmark::State& state) {
  const Sample& s = Samples()[state.range(0)];
  std::vector<uint8_t> blob = Pack(s.bytes);
  // One decoder serves all iterations, which keeps its creation out of the timing.
  ContainerDecoder* decoder = nullptr;
  if (DecoderCreate(&decoder) != 0) std::abort();
  for (auto _ : state) {
    std::span<const uint8_t> data;
    if (UnpackBlob(decoder, blob, &data) != 0 || data.size() != s.bytes.size()) std::abort();
    benchmark::DoNotOptimize(data.data());
  }
  DecoderDestroy(decoder);
  state.SetLabel(s.name);
  SetSizes(state, s, blob.size());
}

void BM_Inflate(benchmark::State& state) {
  const Sample& s = Samples()[state.range(0)];
  std::vector<uint8_t> packed = Deflate(s.bytes);
  std::vector<uint8_t> out(s.bytes.size());
  for (auto _ : state) {
    // Set again on each pass because uncompress overwrites the capacity with the length it
    // produced.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, packed.data(), packed.size()) != Z_OK) std::abort();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(s.name);
  SetSizes(state, s, packed.size());
}

void BM_Pack(benchmark::State& state) {
  const Sample& s = Samples()[state.range(0)];
  // Declared outside the loop because each blob dies with its iteration, while the size is
  // reported afterwards.
  size_t packed = 0;
  for (auto _ : state) {
    std::vector<uint8_t> blob = Pack(s.bytes);
    packed = blob.size();
    benchmark::DoNotOptimize(blob.data());
  }
  state.SetLabel(s.name);
  SetSizes(state, s, packed);
}

void BM_Deflate9(benchmark::State& state) {
  const Sample& s = Samples()[state.range(0)];
  size_t packed = 0;
  for (auto _ : state) {
    // The time includes allocating the worst-case output buffer, not the compression alone.
    std::vector<uint8_t> out = Deflate(s.bytes);
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(s.name);
  SetSizes(state, s, packed);
}

// The range 0 to 3 covers the four samples; the index is unchecked, so it must change along with
// that list.
BENCHMARK(BM_Unpack)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate9)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dotgen

BENCHMARK_MAIN();
