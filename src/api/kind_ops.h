// The operations of each table-set kind and each engine kind, one table per kind.
//
// A context's objects carry their kind word; the table for that word is the one
// place where the kind picks the code. A kind without a table is not served: its
// operations give HT_ERR_RESOURCE or a neutral query result.
#pragma once

#include <cstdint>
#include <span>

#include "dotgen/dotgen.h"

namespace dotgen {

struct TableSetOps {
  int32_t kind;
  // Creates the kind's object and writes the first table index it wants.
  int32_t (*create)(const TableSetParams& params, const EngineParams& engine, int32_t* next,
                    void** impl, int32_t modeFlag);
  // Consumes one unpacked table and writes the next index (-1 ends the chain).
  int32_t (*load)(void* impl, std::span<const uint8_t> data, int32_t* next);
  const void* (*handOver)(void* impl);
  uint32_t (*workSize)(void* impl);
  int32_t (*destroy)(void* impl);
};

struct EngineOps {
  int32_t kind;
  int32_t (*create)(const void* engineParams, const void* const handOver[2], int32_t* next,
                    void** impl);
  int32_t (*load)(void* impl, std::span<const uint8_t> data, int32_t* next);
  int32_t (*halftone)(void* impl, const uint8_t* const* inputRows, uint8_t* const* outputRows,
                      int32_t planeStride, int32_t startPhase, int32_t count, int32_t startX,
                      int32_t rows, int32_t line, intptr_t reserved9, intptr_t reserved10);
  int32_t (*pageEnd)(void* impl);
  int32_t (*postInit)(void* impl, int32_t postValue1, int32_t postValue2);
  const void* (*getE3Slut)(void* impl, uint32_t* size);
  uint32_t (*workSize)(void* impl);
  int32_t (*destroy)(void* impl);
};

// The table of a kind word; null for a kind that is not served.
const TableSetOps* TableSetOpsOf(int32_t kind);
const EngineOps* EngineOpsOf(int32_t kind);

// The kind that serves the parameters: extended for document type 7, else classic.
const TableSetOps& TableSetOpsFor(const TableSetParams& params);
// The engine for table set A's kind: Engine V2 on an extended set, else Engine V1.
const EngineOps& EngineOpsFor(int32_t tableSetKind);

}  // namespace dotgen
