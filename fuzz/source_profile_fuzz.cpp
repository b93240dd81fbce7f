// Fuzzes the source profile reader and its application to a fixed three-input LUT:
// any bytes, never a read outside the profile, a write outside the LUT, its copy or
// the profile area, and nothing left allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/memory.h"
#include "tableset_classic/source_profile.h"

namespace {

constexpr int32_t kPoints = 5;
constexpr int32_t kPlanes = 4;
constexpr size_t kLutBytes = size_t{kPoints} * kPoints * kPoints * kPlanes;

struct State {
  dotgen::ClassicTableSet set;
  dotgen::ClassicTables tables;
  uint8_t lut[kLutBytes];
  uint8_t copy[kLutBytes];
};

State* Shared() {
  static auto* state = new State();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  State* s = Shared();
  std::memset(s, 0, sizeof *s);
  ClassicTables& t = s->tables;
  s->set.block = &t;
  s->set.profile.iptgValues[2] = 1;
  t.planeCount = kPlanes;
  const uint8_t grid[kPoints] = {0, 40, 128, 200, 255};
  for (int a = 0; a < 3; ++a) {
    t.gridSize[a] = kPoints;
    std::memcpy(t.gridPos[a], grid, kPoints);
  }
  t.gridSize[3] = 1;
  t.encd0 = 1;
  t.balance0 = 381;
  t.balance255 = 127;
  for (size_t i = 0; i < kLutBytes; ++i) s->lut[i] = static_cast<uint8_t>(i * 31);
  t.lut = s->lut;
  s->set.profile.clutCopy = s->copy;
  const int64_t liveBlocks = HtLiveBlocks();

  int32_t status = SourceProfileRead(s->set, std::span<const uint8_t>(data, size));
  if (status != 0 && status != 768) std::abort();
  if (status == 0) {
    status = SourceProfileStep(s->set);
    if (status != 0 && status != 512 && status != 768) std::abort();
  }
  if (HtFreeLocked(s->set.profile.profileClutHandle) != 0) std::abort();
  // Every byte of the LUT and the block, so that anything left unset shows.
  volatile uint32_t sum = 0;
  for (size_t i = 0; i < kLutBytes; ++i) sum = sum + s->lut[i];
  const auto* words = reinterpret_cast<const uint32_t*>(&t);
  for (size_t i = 0; i < sizeof t / sizeof *words; ++i) sum = sum + words[i];
  if (HtLiveBlocks() != liveBlocks) std::abort();
  return 0;
}
