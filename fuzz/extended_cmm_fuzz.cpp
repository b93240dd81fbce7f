// Fuzzes the extended set's CMM chunk reader and its reading of the host's curve
// blob and tone bytes.
//
// The last 3 input bytes are options: byte 0 bit 0 runs the directory step, bits 1
// and 2 choose the layout (9, 16, 12, 9) and bits 3 to 5 the ink scale (in steps of
// 1024, 0 refused); bytes 1 and 2 are the tone bytes' count byte and first byte. The
// rest is the block, and also the curve blob, whose length word is limited to it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "tableset_extended/extended_readers.h"

namespace {

constexpr size_t kOptionBytes = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  if (size < kOptionBytes) return 0;
  const uint8_t* o = data + size - kOptionBytes;
  size -= kOptionBytes;
  const int64_t live = HtLiveBlocks();
  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* set = HtNewZeroed<ExtendedTableSet>(&handle, &status);
  if (set == nullptr) std::abort();

  status = readCmm({data, size}, &set->tables);
  if (status != HT_OK && status != HT_ERR_MODE) std::abort();
  const ExtendedTables& t = set->tables;
  if (status == HT_OK && (t.inkHeader.channelCount > kExtChannels ||
                          t.inkHeader.rowCount > kExtRows || t.inkHeader.rowCount < 0)) {
    std::abort();
  }

  if (o[0] & 1) {
    // The curve blob declares its length in its first word; it may not claim more
    // than the bytes behind it.
    std::vector<uint8_t> curves(data, data + size);
    if (curves.size() >= 4) {
      uint32_t length = 0;
      std::memcpy(&length, curves.data(), 4);
      if (length > curves.size()) length = static_cast<uint32_t>(curves.size());
      std::memcpy(curves.data(), &length, 4);
    }
    // Tone bytes: room for the largest count the count byte can give.
    std::vector<uint8_t> tone(3 + 256, 0);
    tone[1] = o[1];
    tone[3] = o[2];
    const int32_t scale = 1024 * ((o[0] >> 3) & 7);
    const int32_t layouts[4] = {9, 16, 12, 9};
    struct {
      intptr_t count;
      HtKeyedEntry entry[4];
    } directory = {3,
                   {{kExtKeyInkScale, &scale},
                    {kExtKeyToneBytes, tone.data()},
                    {kExtKeyCurves, curves.size() >= 4 ? curves.data() : nullptr},
                    {0, nullptr}}};
    if (curves.size() < 4) directory.count = 2;
    set->directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    set->engineCopy.layout = layouts[(o[0] >> 1) & 3];
    int32_t next = 0;
    status = applyDirectory(set, &next);
    if (status != HT_OK && status != HT_ERR_PARAM && status != HT_ERR_MODE) std::abort();
    if (status == HT_OK && (next != -1 || set->inkScale < 128 || set->inkScale > 8192)) {
      std::abort();
    }
    set->directory = nullptr;
  }
  volatile uint32_t sum = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(set);
  for (size_t i = 0; i < sizeof *set; ++i) sum = sum + bytes[i];
  if (HtFreeLocked(handle) != HT_OK || HtLiveBlocks() != live) std::abort();
  return 0;
}
