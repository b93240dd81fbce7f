// Colour-conversion blocks for tests: the "RK" header, the chunk directory and the
// chunks the classic reader takes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dotgen::testing {

struct CmmBlockBuilder {
  std::string marks = "355100";
  // Tag and the chunk's bytes after its tag.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;

  CmmBlockBuilder& Add(const std::string& tag, std::vector<uint8_t> body) {
    chunks.emplace_back(tag, std::move(body));
    return *this;
  }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> b(24 + 8 * chunks.size(), 0);
    b[0] = 'R';
    b[1] = 'K';
    for (size_t i = 0; i < marks.size() && i < 6; ++i) b[14 + i] = static_cast<uint8_t>(marks[i]);
    Put32(&b, 20, static_cast<uint32_t>(chunks.size()));
    for (size_t i = 0; i < chunks.size(); ++i) {
      const uint32_t offset = static_cast<uint32_t>(b.size());
      for (int k = 0; k < 4; ++k) b[24 + 8 * i + k] = static_cast<uint8_t>(chunks[i].first[k]);
      Put32(&b, 24 + 8 * i + 4, offset);
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(chunks[i].first[k]));
      b.insert(b.end(), chunks[i].second.begin(), chunks[i].second.end());
    }
    return b;
  }

  static void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Body of a "clut" chunk (after its tag): input count, plane count, form, grid sizes,
// plane codes, grid positions per input, then the table, planes bytes per node.
inline std::vector<uint8_t> ClutBody(uint8_t inputs, const std::vector<uint8_t>& codes,
                                     uint8_t form,
                                     const std::vector<std::vector<uint8_t>>& grids,
                                     const std::vector<uint8_t>& table) {
  std::vector<uint8_t> body = {inputs, static_cast<uint8_t>(codes.size()), form};
  for (const auto& g : grids) body.push_back(static_cast<uint8_t>(g.size()));
  body.insert(body.end(), codes.begin(), codes.end());
  for (const auto& g : grids) body.insert(body.end(), g.begin(), g.end());
  body.insert(body.end(), table.begin(), table.end());
  return body;
}

// "encd" with its four bytes; "cdbg"/"mdbg" with a signed pair.
inline std::vector<uint8_t> EncdBody(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return {b0, b1, b2, b3};
}
inline std::vector<uint8_t> BalanceBody(int16_t zero, int16_t full) {
  return {static_cast<uint8_t>(zero), static_cast<uint8_t>(zero >> 8),
          static_cast<uint8_t>(full), static_cast<uint8_t>(full >> 8)};
}

}  // namespace dotgen::testing
