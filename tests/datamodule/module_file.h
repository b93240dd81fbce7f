// Test access to the built data modules (dottab.res and dottab_ext.res): load each
// once, fetch a table through HtResLoad and unpack it through the container decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "store/container_decoder.h"

namespace dotgen::test {

inline constexpr uint8_t kPlainPackMagic[8] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, 0xB9};
inline constexpr uint8_t kClutPackMagic[8] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, 0xBA};

enum class Stored { kAbsent, kPlain, kPacked, kPackedClut };

inline std::ostream& operator<<(std::ostream& out, Stored s) {
  const char* names[] = {"absent", "plain", "packed", "packed with the CLUT magic"};
  return out << names[static_cast<int>(s)];
}

inline std::vector<uint8_t> ReadWholeFile(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// The module image as the build wrote it.
inline const std::vector<uint8_t>& ModuleImage() {
  static const std::vector<uint8_t> image = ReadWholeFile(DOTGEN_DATAMODULE_RES);
  return image;
}

// The extended module's image as the build wrote it.
inline const std::vector<uint8_t>& ExtendedModuleImage() {
  static const std::vector<uint8_t> image = ReadWholeFile(DOTGEN_DATAMODULE_EXT_RES);
  return image;
}

inline Stored StoredFormOf(const std::vector<uint8_t>& image, int32_t index) {
  const std::span<const uint8_t> r = HtResLoad(image.data(), index);
  if (r.data() == nullptr) return Stored::kAbsent;
  if (r.size() >= 8 && std::memcmp(r.data(), kPlainPackMagic, 8) == 0) return Stored::kPacked;
  if (r.size() >= 8 && std::memcmp(r.data(), kClutPackMagic, 8) == 0) return Stored::kPackedClut;
  return Stored::kPlain;
}

inline Stored StoredFormOf(int32_t index) { return StoredFormOf(ModuleImage(), index); }

// Table `index` as its consumer sees it: fetched, unpacked (and reordered), copied
// out of the decoder. Empty when absent or when unpacking fails (which is reported).
inline std::vector<uint8_t> ModuleTable(const std::vector<uint8_t>& image, int32_t index) {
  const std::span<const uint8_t> r = HtResLoad(image.data(), index);
  if (r.data() == nullptr) return {};
  ContainerDecoder* decoder = nullptr;
  EXPECT_EQ(DecoderCreate(&decoder), 0);
  if (decoder == nullptr) return {};
  std::span<const uint8_t> data;
  const int32_t status = UnpackBlob(decoder, r, &data);
  EXPECT_EQ(status, 0) << "table " << index << " does not unpack";
  std::vector<uint8_t> table;
  if (status == 0) table.assign(data.begin(), data.end());
  EXPECT_EQ(DecoderDestroy(decoder), 0);
  return table;
}

inline std::vector<uint8_t> ModuleTable(int32_t index) { return ModuleTable(ModuleImage(), index); }

inline uint32_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8;
}
inline int32_t I16At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(U16At(b, at));
}
inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return U16At(b, at) | U16At(b, at + 2) << 16;
}
inline std::string TextAt(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, n);
}

}  // namespace dotgen::test
