// Test fixture of Engine V2's ink description: a description as the extended table set
// prepares it, and layout-9 tone maps and ink responses for the load steps.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "engine_v2/engine_v2_fixture.h"
#include "engine_v2/ink_description.h"
#include "support/tone_blocks.h"
#include "tableset_extended/extended_tables.h"

namespace dotgen::testing {

inline const std::vector<uint16_t> kLayout9Codes = {0, 1, 2, 3, 4, 5, 7, 11};
inline const std::vector<uint16_t> kLayout16Codes = {0, 1, 2, 3, 4, 5, 7, 11, 14, 15};

// Presets of the extended set, the job's layout and bits per dot, micro name "size17"
// and the host's tone bytes (none when `present` is false).
inline void PrepareDescription(InkDescription* d, int32_t layout, int32_t bits,
                               const std::vector<uint8_t>& tones, bool present = true) {
  std::memset(d, 0, sizeof *d);
  for (auto& entry : d->inkEntries)
    for (int32_t& w : entry) w = -1;
  for (auto& avg : d->toneAvg)
    for (int32_t& w : avg) w = -1;
  for (int32_t& c : d->slotCode) c = 255;
  d->layout = layout;
  d->bitsPerDot = bits;
  std::strcpy(d->microName, "size17");
  d->toneFlag = 0;
  if (!present) return;
  d->tonePresent = 1;
  d->toneCount = static_cast<int32_t>(tones.size());
  std::memcpy(d->toneBytes, tones.data(), tones.size());
  for (uint8_t t : tones)
    if (t != 0) d->toneFlag = 1;
}

inline std::unique_ptr<InkDescription> Description(int32_t layout, int32_t bits,
                                                   const std::vector<uint8_t>& tones,
                                                   bool present = true) {
  auto d = std::make_unique<InkDescription>();
  PrepareDescription(d.get(), layout, bits, tones, present);
  return d;
}

// Index part {groupCount, groupSize, indices}.
inline Bytes IndexPartOf(uint8_t groupCount, uint8_t groupSize,
                         const std::vector<uint8_t>& indices) {
  Bytes part = {groupCount, groupSize};
  part.insert(part.end(), indices.begin(), indices.end());
  return part;
}

// A version-2 map whose one record serves `layout` at `bits`: ink p, size k takes
// tone byte p * groups + k.
inline Bytes OneBytePerInkMap(uint8_t layout, uint8_t bits) {
  const int32_t inks = layout == 16 ? 10 : 8, groups = bits == 2 ? 3 : 1;
  std::vector<uint8_t> indices;
  for (int32_t i = 0; i < inks * groups; ++i) indices.push_back(static_cast<uint8_t>(i));
  MapV2 m;
  m.selections = {
      {layout, bits, 255, 255, IndexPartOf(static_cast<uint8_t>(inks * groups), 1, indices)}};
  return m.Build();
}

// A form-1 response whose every ink and size maps any tone to `correction`.
inline Bytes ConstantResponse(const std::vector<uint16_t>& codes, int32_t sizes,
                              uint16_t correction) {
  return Response(codes, sizes, 1, {0, correction, 255, correction});
}

// Lists the tone steps on the engine of `s`: curve mode 0, an INK-ID and tone bytes.
inline void WithToneSteps(V2Setup& s, const std::vector<uint8_t>& tones, Bytes map,
                          Bytes response) {
  InkDescription& d = s.tables->inkDesc;
  PrepareDescription(&d, s.params.inkSetRow, s.params.outBits, tones);
  d.curveMode = d.toneFlag == 1 ? 1 : 0;
  d.inkIdIndex = 420;
  s.toneMap = std::move(map);
  s.inkResponse = std::move(response);
}

}  // namespace dotgen::testing
