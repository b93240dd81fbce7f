// The engine object and the switch on its kind.
#include "api/context.h"
#include "api/resource_chain.h"
#include "engine_v1/engine_v1.h"
#include "engine_v2/engine_v2.h"

namespace dotgen {

int32_t EngineCreate(const EngineParams* engineParams, const TableSetView* viewA,
                     const TableSetView* viewB, int32_t* next, Engine** slot) {
  if (viewA == nullptr) return HT_ERR_PARAM;
  // Engine V1 copies a classic-sized hand-over from each table set; an extended
  // set's block is smaller and laid out otherwise, so it cannot stand in for one.
  if (viewA->kind != kTableSetExtended && viewB != nullptr && viewB->kind == kTableSetExtended) {
    return HT_ERR_MODE;
  }
  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* engine = HtNewZeroed<Engine>(&handle, &status);
  if (engine == nullptr) return status;
  engine->selfHandle = handle;
  // The engine copies what it keeps; this pair lives only during the create.
  const void* const handOver[2] = {viewA->handOver, viewB == nullptr ? nullptr : viewB->handOver};
  if (viewA->kind == kTableSetExtended) {
    engine->kind = kEngineV2;
    status = V2Create(engineParams, handOver, next, &engine->impl);
  } else {
    engine->kind = kEngineV1;
    status = V1Create(engineParams, handOver, next, &engine->impl);
  }
  if (status != HT_OK) {
    HtMemRelease(handle);
    return status;
  }
  *slot = engine;
  return HT_OK;
}

int32_t EngineLoad(Engine* engine, std::span<const uint8_t> data, int32_t* next) {
  switch (engine->kind) {
    case kEngineV1:
      return V1Load(engine->impl, data, next);
    case kEngineV2:
      return V2Load(engine->impl, data, next);
    default:
      return HT_ERR_RESOURCE;
  }
}

int32_t EngineFeed(Engine* engine, std::span<const uint8_t> resource, int32_t* next) {
  return FeedUnpacked(resource, [&](std::span<const uint8_t> data) {
    return EngineLoad(engine, data, next);
  });
}

int32_t EngineHalftone(Engine* engine, const uint8_t* const* inputRows,
                       uint8_t* const* outputRows, int32_t planeStride, int32_t startPhase,
                       int32_t count, int32_t startX, int32_t rows, int32_t line,
                       intptr_t reserved9, intptr_t reserved10) {
  switch (engine->kind) {
    case kEngineV1:
      return V1Halftone(engine->impl, inputRows, outputRows, planeStride, startPhase, count,
                        startX, rows, line, reserved9, reserved10);
    case kEngineV2:
      return V2Halftone(engine->impl, inputRows, outputRows, planeStride, startPhase, count,
                        startX, rows, line, reserved9, reserved10);
    default:
      return HT_ERR_RESOURCE;
  }
}

int32_t EnginePageEnd(Engine* engine) {
  switch (engine->kind) {
    case kEngineV1:
      return V1PageEnd(engine->impl);
    case kEngineV2:
      return V2PageEnd(engine->impl);
    default:
      return HT_ERR_RESOURCE;
  }
}

int32_t EnginePostInit(Engine* engine, int32_t postValue1, int32_t postValue2) {
  switch (engine->kind) {
    case kEngineV1:
      return V1PostInit(engine->impl, postValue1, postValue2);
    case kEngineV2:
      return V2PostInit(engine->impl, postValue1, postValue2);
    default:
      return HT_ERR_RESOURCE;
  }
}

const void* EngineGetE3Slut(Engine* engine, uint32_t* size) {
  if (engine == nullptr) return nullptr;
  switch (engine->kind) {
    case kEngineV1:
      return V1GetE3Slut(engine->impl, size);
    case kEngineV2:
      return V2GetE3Slut(engine->impl, size);
    default:
      return nullptr;
  }
}

uint32_t EngineWorkSize(const Engine* engine) {
  switch (engine->kind) {
    case kEngineV1:
      return V1WorkSize(engine->impl);
    case kEngineV2:
      return V2WorkSize(engine->impl);
    default:
      return 0;
  }
}

int32_t EngineDestroy(Engine* engine) {
  if (engine == nullptr) return HT_OK;
  int32_t status = HT_ERR_RESOURCE;
  switch (engine->kind) {
    case kEngineV1:
      status = V1Destroy(engine->impl);
      break;
    case kEngineV2:
      status = V2Destroy(engine->impl);
      break;
    default:
      break;
  }
  // A block whose unlock is refused is not freed.
  if (HtMemUnlock(engine->selfHandle) != 0) return status != HT_OK ? status : HT_ERR_UNLOCK;
  if (HtMemFree(engine->selfHandle) != 0) return status != HT_OK ? status : HT_ERR_FREE;
  return status;
}

}  // namespace dotgen
