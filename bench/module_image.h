// The built data module (dottab.res) for benchmarks and its ID-table rows, read once;
// the run stops when the file cannot be read or its ID table does not unpack.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "idtable/id_table.h"
#include "platform/resources.h"
#include "store/container_decoder.h"

namespace dotgen::bench {

inline const std::vector<uint8_t>& ModuleImage() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(DOTGEN_DATAMODULE_RES, "rb");
    if (f == nullptr) {
      std::fprintf(stderr, "cannot read %s\n", DOTGEN_DATAMODULE_RES);
      std::abort();
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
  }();
  return image;
}

// The module's ID-table rows; `count` gets how many there are.
inline const IdRowStore& ModuleRows(int32_t* count) {
  static int32_t rows = 0;
  static const std::unique_ptr<IdRowStore> store = [] {
    auto parsed = std::make_unique<IdRowStore>();
    const std::span<const uint8_t> r = HtResLoad(ModuleImage().data(), 0);
    ContainerDecoder* decoder = nullptr;
    std::span<const uint8_t> text;
    int32_t status = 0;
    if (r.data() == nullptr || DecoderCreate(&decoder) != 0 || UnpackBlob(decoder, r, &text) != 0) {
      std::fprintf(stderr, "the module's ID table does not unpack\n");
      std::abort();
    }
    rows = IdTableParse(text, parsed.get(), &status);
    DecoderDestroy(decoder);
    return parsed;
  }();
  *count = rows;
  return *store;
}

}  // namespace dotgen::bench
