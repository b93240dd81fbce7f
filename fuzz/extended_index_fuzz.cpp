// Fuzzes the extended set's index reader over arbitrary text.
//
// The last 10 input bytes are the wanted settings: halftone method, document type,
// media (16 bits), subType, horizontal and vertical resolution (16 bits each) and
// bits per dot. The rest is the index text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "tableset_extended/extended_readers.h"

namespace {

constexpr size_t kOptionBytes = 10;

int32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }

bool Terminated(const char* text, size_t bytes) { return std::memchr(text, 0, bytes) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  if (size < kOptionBytes) return 0;
  const uint8_t* o = data + size - kOptionBytes;
  const int64_t live = HtLiveBlocks();
  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* set = HtNewZeroed<ExtendedTableSet>(&handle, &status);
  if (set == nullptr) std::abort();
  set->engineCopy.halftoneMethod = o[0] & 3;
  set->wantDocType = o[1] & 15;
  set->wantMedia = U16(o + 2);
  set->wantSubType = static_cast<int8_t>(o[4]);
  set->engineCopy.hRes = U16(o + 5);
  set->engineCopy.vRes = U16(o + 7);
  set->engineCopy.bitsPerDot = o[9] & 3;

  status = readIndex({data, size - kOptionBytes}, set);
  if (status != HT_OK && status != HT_ERR_MODE) std::abort();
  if (status == HT_OK) {
    if (set->cmmIndex <= 0 || set->version < 500) std::abort();
    if (set->tables.smbIndex != set->smbIndex || set->tables.ditherIndex != set->ditherIndex ||
        set->tables.vinfoIndex != set->vinfoIndex) {
      std::abort();
    }
  }
  // Every text stays terminated inside its record, whatever the outcome.
  const IndexRow& row = set->row;
  if (!Terminated(set->inkSetName, sizeof set->inkSetName) ||
      !Terminated(set->microName, sizeof set->microName) ||
      !Terminated(row.inkSet, sizeof row.inkSet) || !Terminated(row.micro, sizeof row.micro)) {
    std::abort();
  }
  for (int32_t i = 0; i < kIndexShortNames; ++i) {
    if (!Terminated(row.halftoneNames[i], kIndexShortNameBytes) ||
        !Terminated(row.docTypeNames[i], kIndexShortNameBytes)) {
      std::abort();
    }
  }
  for (int32_t i = 0; i < kIndexMediaNames; ++i) {
    if (!Terminated(row.mediaNames[i], kIndexMediaNameBytes)) std::abort();
  }
  if (row.halftoneCount > kIndexShortNames || row.docTypeCount > kIndexShortNames ||
      row.mediaCount > kIndexMediaNames) {
    std::abort();
  }
  // Touch every byte of the set so uninitialised reads show.
  volatile uint32_t sum = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(set);
  for (size_t i = 0; i < sizeof *set; ++i) sum = sum + bytes[i];
  if (HtFreeLocked(handle) != HT_OK || HtLiveBlocks() != live) std::abort();
  return 0;
}
