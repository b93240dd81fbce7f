// Ink-set number of the ID-table row that the host's settings select.
#include "api/colour_order.h"
#include "idtable/id_table.h"
#include "platform/memory.h"
#include "platform/resources.h"
#include "store/container_decoder.h"

namespace dotgen {
namespace {

// The query's working block: the key it selects by and what the selection gives.
struct InkSetWork {
  IdMatchKey key;
  IdSelection selection;
};

// Value of the leading decimal digits (at most 16) of a NUL-terminated text; 0 for none.
// 32-bit wrap-around arithmetic, as only the low byte reaches the host.
int32_t LeadingNumber(const char* text, size_t capacity) {
  uint32_t value = 0;
  for (size_t i = 0; i < capacity && i < 16 && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t OutColorInkSet(const TableSetParams& tableSetA, const EngineParams& engine,
                       const void* dataModule) {
  HtHandle workHandle = 0;
  int32_t status = HT_OK;
  InkSetWork* work = HtNewZeroed<InkSetWork>(&workHandle, &status);
  if (work == nullptr) return 0;
  // The host's document type as is: the classic table set's adjustments do not apply.
  work->key = IdMatchKeyOf(engine, tableSetA, tableSetA.docType & 0xFFFF);
  const IdMatchKey& key = work->key;

  int32_t number = 0;
  bool selected = false;
  std::span<const uint8_t> resource = HtResLoad(dataModule, 0);
  ContainerDecoder* decoder = nullptr;
  bool haveDecoder = false;
  if (resource.data() != nullptr) {
    haveDecoder = DecoderCreate(&decoder) == HT_OK;
    std::span<const uint8_t> text;
    if (haveDecoder && UnpackBlob(decoder, resource, &text) == HT_OK &&
        IdTableSelect(key, text, &work->selection, &status) != 0) {
      selected = true;
      number = LeadingNumber(work->selection.inkSet, sizeof work->selection.inkSet);
    }
  }

  bool released = true;
  if (haveDecoder && DecoderDestroy(decoder) != HT_OK) released = false;
  if (resource.data() != nullptr) HtResRelease(dataModule, resource.data());
  if (HtFreeLocked(workHandle) != HT_OK) released = false;
  return selected && released ? number : 0;
}

}  // namespace dotgen
