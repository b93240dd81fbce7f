// The halftone context and the objects behind it: table sets and the engine.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"
#include "platform/memory.h"

namespace dotgen {

// Table-set kinds and engine kinds, as stored in the objects' kind words.
inline constexpr int32_t kTableSetClassic = 0;
inline constexpr int32_t kTableSetExtended = 1;
inline constexpr int32_t kEngineV1 = 1;
inline constexpr int32_t kEngineV2 = 2;
// TableSetParams docType value that selects the extended table set.
inline constexpr int32_t kExtendedDocType = 7;

// Fixed memory charges that VuveWorkSize adds for every engine and table set.
inline constexpr uint32_t kEngineWorkCharge = 728532;
inline constexpr uint32_t kTableSetWorkCharge = 1512;
inline constexpr uint32_t kContextBlockBytes = 20;
inline constexpr uint32_t kTableSetBlockBytes = 16;

// What an engine sees of a table set: its kind and its hand-over block.
struct TableSetView {
  int32_t kind;
  const void* handOver;
};

struct TableSet {
  void* impl;  // the kind-specific object
  HtHandle selfHandle;
  TableSetView view;
};

struct Engine {
  int32_t kind;
  void* impl;
  HtHandle selfHandle;
};

}  // namespace dotgen

struct HtContext {
  dotgen::HtHandle selfHandle;
  dotgen::TableSet* tableSetA;
  dotgen::TableSet* tableSetB;
  dotgen::Engine* engine;
  int32_t reserved;
};

namespace dotgen {

// Body of VuveInit (modeFlag 0) and VuveGetE3Slut (modeFlag 1).
int32_t HtInitCommon(HtContext** handle, int32_t version, const HtInitParams* params,
                     int32_t modeFlag);
// Releases everything a context holds, ignoring failures.
void ContextDestroy(HtContext* context);
// Destroys a context, returning the first failure or the result of freeing its block.
int32_t ContextEnd(HtContext* context);
uint32_t ContextWorkSize(const HtContext* context);

// Copies the host's directory (null: none) with key 0x400 pointing at *option: an existing 0x400
// entry is redirected, otherwise one entry is appended. The copy is one locked block; null with
// HT_ERR_ALLOC/HT_ERR_LOCK (HT_ERR_PARAM for a negative count) on failure.
KeyedDirectory* OptionDirectoryCreate(const KeyedDirectory* host, const uint8_t* option,
                                      HtHandle* handle, int32_t* status);

// Table sets, through the operation table of their kind.
int32_t TableSetBuild(TableSet** slot, const TableSetView** viewOut, const void* dataModule,
                      const TableSetParams* params, const EngineParams* engine,
                      uint8_t optionByte, int32_t modeFlag);
int32_t TableSetCreate(const TableSetParams* params, const EngineParams* engine, int32_t* next,
                       TableSet** slot, int32_t modeFlag);
int32_t TableSetLoad(TableSet* tableSet, std::span<const uint8_t> data, int32_t* next);
int32_t TableSetFeed(TableSet* tableSet, std::span<const uint8_t> resource, int32_t* next);
const TableSetView* TableSetHandOver(TableSet* tableSet);
uint32_t TableSetWorkSize(const TableSet* tableSet);
int32_t TableSetDestroy(TableSet* tableSet);

// The engine, through the operation table of its kind.
int32_t EngineCreate(const EngineParams* engine, const TableSetView* viewA,
                     const TableSetView* viewB, int32_t* next, Engine** slot);
int32_t EngineLoad(Engine* engine, std::span<const uint8_t> data, int32_t* next);
int32_t EngineFeed(Engine* engine, std::span<const uint8_t> resource, int32_t* next);
int32_t EngineHalftone(Engine* engine, const uint8_t* const* inputRows,
                       uint8_t* const* outputRows, int32_t planeStride, int32_t startPhase,
                       int32_t count, int32_t startX, int32_t rows, int32_t line,
                       intptr_t reserved9, intptr_t reserved10);
int32_t EnginePageEnd(Engine* engine);
int32_t EnginePostInit(Engine* engine, int32_t postValue1, int32_t postValue2);
const void* EngineGetE3Slut(Engine* engine, uint32_t* size);
uint32_t EngineWorkSize(const Engine* engine);
int32_t EngineDestroy(Engine* engine);

}  // namespace dotgen
