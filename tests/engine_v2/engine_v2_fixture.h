// Test fixture: Engine V2 built from in-memory extended tables and resources, the
// test module of its halftoning tests (a 16 x 16 matrix holding each value 16k once),
// and a runner that counts the dots of one matrix tile.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2.h"
#include "engine_v2/engine_v2_internal.h"
#include "platform/memory.h"
#include "support/engine_v1_resources.h"
#include "support/v2_dot_tables.h"

namespace dotgen::testing {

struct V2Setup {
  EngineParams params{};
  std::unique_ptr<ExtendedTables> tables = std::make_unique<ExtendedTables>();
  // What the chain hands the tone map and ink response steps when it lists them.
  std::vector<uint8_t> toneMap, inkResponse;

  V2Setup() {
    params.halftoneKind = 3;
    params.inputKind = 1;
    params.inkSetRow = 9;
    params.hRes = params.vRes = 720;
    params.outBits = 2;
    params.maxWidth = 100;
    std::memset(tables.get(), 0, sizeof(ExtendedTables));
    tables->smbIndex = 311;
    tables->ditherIndex = -1;
    tables->vinfoIndex = -1;
    tables->inkHeader.channelCount = 8;
    tables->inkDesc.curveMode = 2;
    for (auto& c : tables->curves)
      for (int i = 0; i < 256; ++i) c[i] = static_cast<uint16_t>(i * 16);
  }

  int32_t Create(EngineV2** out, int32_t* next, const void* second = nullptr) {
    const void* handOver[2] = {tables.get(), second};
    void* impl = nullptr;
    const int32_t status = V2Create(&params, handOver, next, &impl);
    *out = static_cast<EngineV2*>(impl);
    return status;
  }
};

// A form-2 screen of mw x mh values (empty: value at (r, c) = r * mw + c) with the offset
// pairs of channels 0..7 at (k, 0).
inline std::vector<uint8_t> V2Screen(int16_t mw, int16_t mh, std::vector<int16_t> values,
                                     bool zeroOffsets = false) {
  ScreenSpec s;
  s.valuesAt = 160;  // after the eight offset pairs at 100
  s.mw = mw;
  s.mh = mh;
  s.values = std::move(values);
  for (int k = 0; k < 8; ++k) s.pairs.push_back({static_cast<int16_t>(zeroOffsets ? 0 : k), 0});
  return s.Build();
}

// A version-4 dot table with the same values for every ink of both layouts.
inline std::vector<uint8_t> V2DotTableBytes(DotValueFn value) {
  auto t = V4DotTable::ForInks(kLayout10Inks);
  t.value = std::move(value);
  const auto bytes = t.Build();
  return {bytes.span().begin(), bytes.span().end()};
}

// V2PostInit for an allocation-fault sweep: the engine reports any refusal of its curve
// set as HT_ERR_PARAM, and the sweep wants the status of the fault that caused it.
inline int32_t PostInitNamingFault(EngineV2* e) {
  const int32_t status = V2PostInit(e, 0, 0);
  if (status != HT_ERR_PARAM) return status;
  if (HtFaultFired(HtFaultOp::kAlloc)) return HT_ERR_ALLOC;
  if (HtFaultFired(HtFaultOp::kLock)) return HT_ERR_LOCK;
  return status;
}

// Creates and feeds the whole chain; returns the first failing status.
inline int32_t BuildV2(V2Setup& s, EngineV2** e, const std::vector<uint8_t>& dots,
                       const std::vector<uint8_t>& screen) {
  int32_t next = 0;
  int32_t status = s.Create(e, &next);
  if (status != HT_OK) return status;
  while (next != -1) {
    std::vector<uint8_t> data;
    switch ((*e)->list[(*e)->chainStep].kind) {
      case V2_KIND_DOTS:
        data = dots;
        break;
      case V2_KIND_SCREEN:
        data = screen;
        break;
      case V2_KIND_TONE_MAP:
        data = s.toneMap;
        break;
      case V2_KIND_INK_RESPONSE:
        data = s.inkResponse;
        break;
      default:
        data = OffsetsResource(std::vector<OffsetRecord>(10));
        break;
    }
    status = V2Load(*e, data, &next);
    if (status != HT_OK) return status;
  }
  return HT_OK;
}

// The test module: 16 x 16 matrix with each value 16k once; large dots min(8j, 4080) at one
// bit, {4j, 2j, 2j} at two bits; ink table row r holds 256 a(r, column) in every column.
struct V2TestModule {
  static std::vector<int16_t> Matrix() {
    std::vector<int16_t> m(256);
    for (int i = 0; i < 256; ++i) m[i] = static_cast<int16_t>(16 * ((i * 37) % 256));
    return m;
  }

  static std::vector<uint8_t> Dots(int32_t bits) {
    return V2DotTableBytes([bits](int s, int i) -> uint32_t {
      if (bits == 1) return static_cast<uint32_t>(i * 8 > 4080 ? 4080 : i * 8);
      const int j = i > 510 ? 510 : i;
      return static_cast<uint32_t>(s == 0 ? 4 * j : 2 * j);
    });
  }

  // Sets ink table row r, column c to 256 * a(r, c), capped at 65535.
  template <typename Amount>
  static void Inks(V2Setup& s, int32_t columns, Amount a) {
    for (int r = 0; r < 256; ++r)
      for (int c = 0; c < columns; ++c) {
        const int v = 256 * a(r, c);
        s.tables->inkTable[r * columns + c] = static_cast<uint16_t>(v > 65535 ? 65535 : v);
      }
  }
};

// Output planes of one or two rows: `planes` planes of `stride` bytes per row.
struct V2Planes {
  int32_t planes, stride;
  std::vector<uint8_t> rows[2];
  V2Planes(int32_t p, int32_t s, uint8_t fill = 0) : planes(p), stride(s) {
    rows[0].assign(static_cast<size_t>(p) * s, fill);
    rows[1].assign(static_cast<size_t>(p) * s, fill);
  }
  uint8_t* const* Pointers() {
    ptrs[0] = rows[0].data();
    ptrs[1] = rows[1].data();
    return ptrs;
  }
  // Code of pixel x of plane p in row r at the given bits per pixel.
  int Code(int r, int p, int x, int bits) const {
    const uint8_t byte = rows[r][static_cast<size_t>(p) * stride + x * bits / 8];
    const int shift = 8 - bits - (x * bits) % 8;
    return (byte >> shift) & ((1 << bits) - 1);
  }
  uint8_t* ptrs[2];
};

// An engine on the test module; released at the end of the scope.
struct V2Engine {
  V2Setup setup;
  EngineV2* e = nullptr;
  int32_t status = -1;

  explicit V2Engine(
      std::function<void(V2Setup&)> change = {},
      std::function<int(int, int)> amount = [](int r, int) { return r; }) {
    if (change) change(setup);
    const int32_t columns = setup.params.inkSetRow == 16 ? 10 : 8;
    setup.tables->inkHeader.channelCount = columns;
    V2TestModule::Inks(setup, columns, amount);
    status = BuildV2(setup, &e, V2TestModule::Dots(setup.params.outBits),
                              V2Screen(16, 16, V2TestModule::Matrix(), true));
  }
  ~V2Engine() { V2Destroy(e); }
  int32_t Channels() const { return e->channelCount; }
  int32_t Bits() const { return e->bitsPerDot; }
};

inline std::vector<uint8_t> GrayRow(int32_t width, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> row;
  for (int32_t x = 0; x < width; ++x) row.insert(row.end(), {0, r, g, b});
  return row;
}

// Runs 16 lines (one matrix tile high) of `width` pixels two lines per call, and counts
// per plane the pixels whose code is at least 1, 2 and 3.
struct TileCounts {
  int32_t status = 0;
  std::vector<std::array<int, 4>> atLeast;
};

inline TileCounts RunTile(V2Engine& g, const std::vector<uint8_t>& row, int32_t width) {
  const int32_t bits = g.Bits(), planes = g.Channels();
  const int32_t stride = (width * bits + 7) / 8;
  TileCounts t;
  t.atLeast.assign(planes, {0, 0, 0, 0});
  for (int32_t y = 0; y < 16; y += 2) {
    V2Planes out(planes, stride);
    const uint8_t* in[2] = {row.data(), row.data()};
    t.status = V2Halftone(g.e, in, out.Pointers(), stride, 0, width, 0, 2, y, 0, 0);
    if (t.status != HT_OK) return t;
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t p = 0; p < planes; ++p)
        for (int32_t x = 0; x < width; ++x)
          for (int32_t v = 1; v <= out.Code(r, p, x, bits); ++v) ++t.atLeast[p][v];
  }
  return t;
}

inline int Ceil(int a, int b) { return (a + b - 1) / b; }

}  // namespace dotgen::testing
