// Test helper: host parameter blocks and small in-memory data modules.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "dotgen/dotgen.h"
#include "platform/resource_image_writer.h"

namespace dotgen::testing {

// A data module holding the given tables (index, bytes).
inline std::vector<uint8_t> MakeModule(
    std::initializer_list<std::pair<int32_t, std::vector<uint8_t>>> tables) {
  ResourceImageWriter writer;
  for (const auto& [index, bytes] : tables) writer.AddTable(index, bytes);
  return writer.Finish();
}

// Parameter blocks for one context; pointers refer into this object.
struct HostParams {
  TableSetParams tableSetA{};
  TableSetParams tableSetB{};
  EngineParams engine{};
  HtInitParams init{};

  explicit HostParams(const std::vector<uint8_t>& module) {
    init.tableSetA = &tableSetA;
    init.tableSetB = &tableSetB;
    init.engineParams = &engine;
    init.dataModule = module.data();
  }
  HostParams(const HostParams&) = delete;
  HostParams& operator=(const HostParams&) = delete;
};

}  // namespace dotgen::testing
