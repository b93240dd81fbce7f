// The built data module (dottab.res) for benchmarks, read once; the run stops when
// the file cannot be read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

}  // namespace dotgen::bench
