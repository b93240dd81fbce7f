// Packed table container. Until the packed form is read, every resource is
// handed over in place.
#include "store/container_decoder.h"

#include "dotgen/dotgen.h"

namespace dotgen {

struct ContainerDecoder {
  HtHandle selfHandle;
  MemBlock output;
};

int32_t DecoderCreate(ContainerDecoder** decoderOut) {
  if (decoderOut == nullptr) return HT_ERR_ALLOC;
  *decoderOut = nullptr;
  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* decoder = HtNewZeroed<ContainerDecoder>(&handle, &status);
  if (decoder == nullptr) return status;
  decoder->selfHandle = handle;
  *decoderOut = decoder;
  return HT_OK;
}

int32_t UnpackBlob(ContainerDecoder* decoder, std::span<const uint8_t> blob,
                   std::span<const uint8_t>* data) {
  if (decoder == nullptr || blob.data() == nullptr || data == nullptr) return HT_ERR_UNPACK;
  *data = blob;
  return HT_OK;
}

int32_t DecoderDestroy(ContainerDecoder* decoder) {
  if (decoder == nullptr) return HT_ERR_FREE;
  return HtFreeLocked(decoder->selfHandle);
}

int32_t ClutReorder(uint8_t*, size_t) { return HT_OK; }

}  // namespace dotgen
