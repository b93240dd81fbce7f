// The resource loop shared by the table-set and engine chains.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"
#include "api/context.h"
#include "platform/resources.h"
#include "store/container_decoder.h"

namespace dotgen {

// While *next is not -1: fetch table *next from the data module (1 when it is
// missing), hand it to feed(resource, next), release it. The first non-zero
// status of feed is returned.
template <typename Feed>
int32_t FeedResources(const void* dataModule, int32_t* next, Feed feed) {
  while (*next != -1) {
    std::span<const uint8_t> resource = HtResLoad(dataModule, *next);
    if (resource.data() == nullptr) return HT_ERR_RESOURCE;
    int32_t status = feed(resource, next);
    HtResRelease(dataModule, resource.data());
    if (status != HT_OK) return status;
  }
  return HT_OK;
}

// Unpacks a resource and hands the table to a load operation.
template <typename Load>
int32_t FeedUnpacked(std::span<const uint8_t> resource, Load load) {
  ContainerDecoder* decoder = nullptr;
  int32_t status = DecoderCreate(&decoder);
  if (status != HT_OK) return status;
  std::span<const uint8_t> data;
  status = UnpackBlob(decoder, resource, &data);
  if (status != HT_OK) {
    DecoderDestroy(decoder);
    return status;
  }
  status = load(data);
  int32_t destroyed = DecoderDestroy(decoder);
  return status != HT_OK ? status : destroyed;
}

// The table-set chain: create into *slot, feed every resource, store the view.
int32_t TableChain(TableSet** slot, const TableSetView** viewOut, const void* dataModule,
                   const TableSetParams* params, const EngineParams* engine, int32_t modeFlag);

}  // namespace dotgen
