// Checks a resource-only Windows library against the resource image it was made from:
// the library's resource directory holds exactly the image's resources, each by its
// numeric type and name, in one language, with the same bytes. Reads the PE file on
// Linux, so no Windows is needed.
//
//   pe_resource_check LIBRARY.dll IMAGE.res
//
// Prints what differs and exits 1; 0 when they agree.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/resources.h"

namespace {

using dotgen::ByteReader;
using Bytes = std::vector<uint8_t>;
using Key = std::pair<uint32_t, uint32_t>;  // type, name

Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Pe {
  ByteReader file;
  struct Section {
    uint32_t rva, size, fileOffset, fileSize;
  };
  std::vector<Section> sections;
  uint32_t resourceRva = 0;

  // The file offset of `rva`, inside the raw data of its section.
  bool Offset(uint32_t rva, uint32_t bytes, size_t* out) const {
    for (const Section& s : sections) {
      if (rva >= s.rva && rva - s.rva < s.fileSize && bytes <= s.fileSize - (rva - s.rva)) {
        *out = size_t{s.fileOffset} + (rva - s.rva);
        return true;
      }
    }
    return false;
  }
};

bool ReadHeaders(Pe* pe) {
  uint32_t ntAt = 0, signature = 0;
  uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
  if (!pe->file.U32At(0x3C, &ntAt) || !pe->file.U32At(ntAt, &signature) || signature != 0x4550 ||
      !pe->file.U16At(ntAt + 6, &sectionCount) || !pe->file.U16At(ntAt + 20, &optionalSize) ||
      !pe->file.U16At(ntAt + 24, &magic) || magic != 0x10B) {
    return false;  // not a 32-bit PE image
  }
  const size_t optional = size_t{ntAt} + 24;
  // Data directory 2 (resources) of PE32: {rva, size} at byte 96 + 2 * 8.
  if (!pe->file.U32At(optional + 96 + 16, &pe->resourceRva)) return false;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const size_t at = optional + optionalSize + size_t{i} * 40;
    Pe::Section s{};
    if (!pe->file.U32At(at + 8, &s.size) || !pe->file.U32At(at + 12, &s.rva) ||
        !pe->file.U32At(at + 16, &s.fileSize) || !pe->file.U32At(at + 20, &s.fileOffset)) {
      return false;
    }
    pe->sections.push_back(s);
  }
  return pe->resourceRva != 0;
}

// The entries {id, offset} of the resource directory at `at` (offsets count from the
// resource directory's start); false on a named entry or a bad table.
bool DirectoryEntries(const Pe& pe, size_t root, uint32_t at,
                      std::vector<std::pair<uint32_t, uint32_t>>* out) {
  uint16_t named = 0, ids = 0;
  if (!pe.file.U16At(root + at + 12, &named) || !pe.file.U16At(root + at + 14, &ids)) return false;
  if (named != 0) return false;  // every resource here has a numeric type and name
  out->clear();
  for (uint32_t i = 0; i < ids; ++i) {
    uint32_t id = 0, offset = 0;
    if (!pe.file.U32At(root + at + 16 + i * 8, &id) ||
        !pe.file.U32At(root + at + 20 + i * 8, &offset)) {
      return false;
    }
    out->push_back({id, offset});
  }
  return true;
}

bool LibraryResources(const Pe& pe, std::map<Key, std::span<const uint8_t>>* out,
                      std::vector<std::string>* problems) {
  size_t root = 0;
  if (!pe.Offset(pe.resourceRva, 16, &root)) return false;
  std::vector<std::pair<uint32_t, uint32_t>> types, names, languages;
  if (!DirectoryEntries(pe, root, 0, &types)) return false;
  for (const auto& [type, typeAt] : types) {
    if ((typeAt & 0x80000000u) == 0 || !DirectoryEntries(pe, root, typeAt & 0x7FFFFFFFu, &names)) {
      return false;
    }
    for (const auto& [name, nameAt] : names) {
      if ((nameAt & 0x80000000u) == 0 ||
          !DirectoryEntries(pe, root, nameAt & 0x7FFFFFFFu, &languages)) {
        return false;
      }
      if (languages.size() != 1 || (languages[0].second & 0x80000000u) != 0) {
        problems->push_back("resource " + std::to_string(type) + "/" + std::to_string(name) +
                            " is not in exactly one language");
        continue;
      }
      uint32_t dataRva = 0, size = 0;
      size_t dataAt = 0;
      std::span<const uint8_t> bytes;
      if (!pe.file.U32At(root + languages[0].second, &dataRva) ||
          !pe.file.U32At(root + languages[0].second + 4, &size) ||
          !pe.Offset(dataRva, size, &dataAt) || !pe.file.BytesAt(dataAt, size, &bytes)) {
        return false;
      }
      (*out)[{type, name}] = bytes;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pe_resource_check LIBRARY.dll IMAGE.res\n");
    return 2;
  }
  const Bytes library = ReadFile(argv[1]), image = ReadFile(argv[2]);
  if (!dotgen::ResourceImageValid(image)) {
    std::printf("FAIL: %s is not a resource image\n", argv[2]);
    return 1;
  }
  Pe pe{ByteReader(library), {}, 0};
  std::map<Key, std::span<const uint8_t>> found;
  std::vector<std::string> problems;
  if (!ReadHeaders(&pe) || !LibraryResources(pe, &found, &problems)) {
    std::printf("FAIL: %s has no readable resource directory\n", argv[1]);
    return 1;
  }
  const ByteReader directory(image);
  uint32_t count = 0;
  (void)directory.U32At(8, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = dotgen::kImageHeaderBytes + size_t{i} * dotgen::kImageEntryBytes;
    uint32_t type = 0, name = 0;
    (void)directory.U32At(at, &type);
    (void)directory.U32At(at + 4, &name);
    const std::span<const uint8_t> want = dotgen::ResourceImageFind(image, type, name);
    const auto it = found.find({type, name});
    const std::string what = "resource " + std::to_string(type) + "/" + std::to_string(name);
    if (it == found.end()) {
      problems.push_back(what + " is missing");
    } else if (!std::equal(want.begin(), want.end(), it->second.begin(), it->second.end())) {
      problems.push_back(what + " differs (" + std::to_string(it->second.size()) + " bytes, " +
                         std::to_string(want.size()) + " in the image)");
    }
    if (it != found.end()) found.erase(it);
  }
  for (const auto& [key, bytes] : found) {
    problems.push_back("resource " + std::to_string(key.first) + "/" + std::to_string(key.second) +
                       " is not in the image");
  }
  for (const std::string& p : problems) std::printf("FAIL: %s: %s\n", argv[1], p.c_str());
  std::printf("%s: %u resources checked, %zu problems\n", argv[1], count, problems.size());
  return problems.empty() ? 0 : 1;
}
