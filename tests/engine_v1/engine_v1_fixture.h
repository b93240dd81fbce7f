// Test fixture for Engine V1: a hand-made ClassicTables block and an engine driven
// through its chain without a data module.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v1/engine_v1.h"
#include "engine_v1/engine_v1_internal.h"
#include "support/engine_v1_resources.h"

namespace dotgen::testing {

// A table set with one dot block (scale 4080, three sizes: 10 v, 20 v, 30 v at level v)
// and a record for every code of `codes`.
inline std::unique_ptr<ClassicTables> MakeTables(const std::vector<int32_t>& codes) {
  auto t = std::make_unique<ClassicTables>();
  std::memset(t.get(), 0, sizeof(ClassicTables));
  t->htId = 200;
  t->ubecDither = 714;
  t->ubecVinfo = -1;
  DotTables& d = t->dots;
  d.blockCount = 1;
  d.blocks[0].scale = kFullDot;
  d.blocks[0].sizeCount = 3;
  for (int v = 0; v < kLevels; ++v)
    for (int s = 0; s < 3; ++s) d.blocks[0].values[v][s] = (s + 1) * 10 * v;
  d.recordCount = static_cast<int32_t>(codes.size());
  for (size_t k = 0; k < codes.size(); ++k) {
    d.records[k].inkCode = codes[k];
    for (int i = 0; i < kLevels; ++i) d.records[k].curve[i] = i * 256;
  }
  return t;
}

inline const std::vector<int32_t> kRow15 = {1, 2, 3, 0, 4, 5, 14, 15};

inline EngineParams MakeParams(int32_t inkSetRow = 15, int32_t inputKind = 9,
                               int32_t outBits = 2, int32_t maxWidth = 64) {
  EngineParams p{};
  p.halftoneKind = 3;
  p.inputKind = inputKind;
  p.inkSetRow = inkSetRow;
  p.hRes = 720;
  p.vRes = 720;
  p.outBits = outBits;
  p.maxWidth = maxWidth;
  return p;
}

inline V1Work& WorkOf(void* impl) { return *static_cast<EngineV1*>(impl)->work; }

// Owns an engine for one test; destroys it at the end.
struct EngineHolder {
  void* impl = nullptr;
  int32_t first = 0;
  ~EngineHolder() {
    if (impl != nullptr) {
      EXPECT_EQ(V1Destroy(impl), HT_OK);
    }
  }
  EngineV1& e() { return *static_cast<EngineV1*>(impl); }
  V1Work& w() { return *e().work; }
};

inline int32_t CreateEngine(EngineHolder* h, const EngineParams& p, const ClassicTables* a,
                            const ClassicTables* b = nullptr) {
  const void* const handOver[2] = {a, b};
  return V1Create(&p, handOver, &h->first, &h->impl);
}

// Runs the chain: buffers, then the screen (and the offsets when given), then post-init.
inline int32_t LoadEngine(EngineHolder* h, const std::vector<uint8_t>& screen,
                          const std::vector<uint8_t>* offsets = nullptr) {
  int32_t next = 0;
  const std::vector<uint8_t> none = {0};
  int32_t status = V1Load(h->impl, none, &next);
  if (status != HT_OK) return status;
  status = V1Load(h->impl, screen, &next);
  if (status != HT_OK || next == -1 || offsets == nullptr) return status;
  return V1Load(h->impl, *offsets, &next);
}

inline std::vector<uint8_t> Screen8() {
  ScreenSpec s;
  for (int k = 0; k < 8; ++k) s.pairs.push_back({static_cast<int16_t>(k), 0});
  return s.Build();
}

}  // namespace dotgen::testing
