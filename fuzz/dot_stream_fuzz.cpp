// Fuzzes the dot stream reader of `dotgen show`: any bytes, read page by page and line
// by line as the show command reads them, with every byte of every line touched.
// Input: the stream itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/dot_stream.h"

namespace {

volatile uint32_t gSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  FILE* in = fmemopen(const_cast<uint8_t*>(input), size, "rb");
  if (in == nullptr) return 0;
  dotgen::host::DotStreamReader reader(in);
  std::string error;
  bool ok = reader.Begin(&error);
  bool end = false;
  while (ok && !end) {
    dotgen::host::PageHeader page;
    ok = reader.NextPage(&page, &end, &error);
    if (!ok || end) break;
    // A checked header keeps a line within 32 planes of 2^15 bytes.
    std::vector<uint8_t> line(static_cast<size_t>(page.LineBytes()));
    for (uint32_t y = 0; ok && y < page.height; ++y) {
      ok = reader.ReadLines(line.data(), 1, &error);
      uint32_t sum = 0;
      for (uint8_t b : line) sum += b;
      gSink = sum;
    }
  }
  std::fclose(in);
  return 0;
}
