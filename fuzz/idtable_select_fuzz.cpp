// Fuzzes the ID table reader and selection over arbitrary text.
//
// The last 12 input bytes are options: halftone, document type, media (16 bits),
// sub-type, horizontal and vertical resolution (16 bits each), bits per dot, colour
// flag and an allocation to fail (0: none). The rest is the table text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "idtable/id_table.h"
#include "platform/memory.h"

namespace {

constexpr size_t kOptionBytes = 12;

int32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  if (size < kOptionBytes) return 0;
  const uint8_t* o = data + size - kOptionBytes;
  IdMatchKey key;
  key.halftoneIndex = o[0] & 15;
  key.docTypeIndex = o[1] & 15;
  key.mediaNumber = U16(o + 2);
  key.subType = static_cast<int8_t>(o[4]);
  key.hRes = U16(o + 5);
  key.vRes = U16(o + 7);
  key.outBit = o[9] & 3;
  key.colour = o[10] & 1;
  uint32_t failAlloc = o[11] % 4;

  int64_t live = HtLiveBlocks();
  HtFaultReset();
  if (failAlloc != 0) HtFaultArm(HtFaultOp::kAlloc, failAlloc);
  IdSelection selection;
  std::memset(&selection, 0, sizeof selection);
  int32_t status = -1;
  // A text of size 0 still has a non-null address, so the reader sees an empty text.
  int32_t next = IdTableSelect(key, {data, size - kOptionBytes}, &selection, &status);
  HtFaultReset();
  if (HtLiveBlocks() != live) std::abort();
  if ((next == 0) == (status == 0)) std::abort();  // a result without status, or the reverse
  if (next != 0 && (selection.nextIndex != next || selection.version < 500)) std::abort();

  // Touch every byte of the selection so uninitialised reads show.
  volatile uint32_t sum = static_cast<uint32_t>(status);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&selection);
  for (size_t i = 0; i < sizeof selection; ++i) sum = sum + bytes[i];
  if (next != 0 && (selection.inkSet[sizeof selection.inkSet - 1] != 0 ||
                    selection.micro[sizeof selection.micro - 1] != 0)) {
    std::abort();  // texts are NUL-terminated inside their records
  }
  return 0;
}
