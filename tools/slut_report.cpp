// Listing of an E3 S-LUT block.
#include "slut_report.h"

#include "platform/byte_reader.h"

namespace dotgen::host {
namespace {

// Ink code of each position of the block.
constexpr int32_t kCodeOfPosition[10] = {1, 2, 3, 0, 4, 5, 7, 11, 14, 15};

// Describes one ink chunk from fields at fixed offsets. Offsets, including those of the sections,
// count from the chunk's data, after its 8 bytes of tag and length.
std::string InkLine(const ByteReader& d, uint32_t position) {
  uint32_t head = 0, values = 0, a = 0, b = 0, curve = 0;
  uint8_t sizes = 0;
  // The last of these fields ends at byte 28, so a shorter chunk is refused even when its head is
  // 0 and it would have no data to show.
  if (!d.U32At(0, &head) || !d.U8At(4, &sizes) || !d.U32At(12, &values) || !d.U32At(16, &a) ||
      !d.U32At(20, &b) || !d.U32At(24, &curve)) {
    return "ink chunk too short";
  }
  std::string line = "ink " + std::to_string(position < 10 ? kCodeOfPosition[position] : -1);
  if (head == 0) return line + ", no data";
  uint8_t edge = 0;
  uint16_t entries = 0;
  if (!d.U8At(6, &edge) || !d.U16At(10, &entries)) return "ink chunk too short";
  line += ", " + std::to_string(sizes) + (sizes == 1 ? " size" : " sizes") + " x " +
          std::to_string(entries) + " (values";
  // The 16-bit values start at byte 28, so three sizes are read at 28, 30 and 32. A value outside
  // the chunk prints "?" and the line goes on.
  for (uint32_t k = 0; k < sizes; ++k) {
    uint16_t v = 0;
    line += d.U16At(28 + 2 * k, &v) ? " " + std::to_string(v) : " ?";
  }
  line += ")";
  if (edge == 2) line += ", size pairs";
  // Offset 0 means the section is absent. An offset beyond the chunk is still listed, only without
  // the number read from its start.
  if (a != 0) {
    uint16_t group = 0;
    line += ", section A at " + std::to_string(a);
    if (d.U16At(a, &group)) line += " (" + std::to_string(group) + " per size)";
  }
  if (b != 0) {
    uint16_t form = 0;
    line += ", section B at " + std::to_string(b);
    if (d.U16At(b, &form)) line += " (form " + std::to_string(form) + ")";
  }
  if (curve != 0) line += ", curve at " + std::to_string(curve);
  if (a == 0 && b == 0 && curve == 0) line += ", no sections";
  return line;
}

// Engine V2's ink amount table: K channels of 256 rows.
std::string InkTableLine(const ByteReader& d) {
  uint8_t inks = 0, layout = 0;
  uint16_t rows = 0, largest = 0;
  if (!d.U8At(4, &inks) || !d.U8At(5, &layout) || !d.U16At(6, &rows)) {
    return "ink table chunk too short";
  }
  const size_t values = size_t{inks} * rows;
  // Visiting every value finds the largest and also proves the chunk holds the full table: 8 inks
  // of 256 rows need 16 + 2 * 2048 = 4112 bytes.
  for (size_t k = 0; k < values; ++k) {
    uint16_t v = 0;
    if (!d.U16At(16 + 2 * k, &v)) return "ink table chunk too short";
    if (v > largest) largest = v;
  }
  return "ink table, " + std::to_string(inks) + " inks x " + std::to_string(rows) +
         " rows, layout " + std::to_string(layout) + ", amounts up to " + std::to_string(largest);
}

// `levelMap`: the block is Engine V2's, whose chunk 0x20001 maps levels instead of
// listing grid points.
std::string ContentOf(uint32_t tag, const ByteReader& d, bool levelMap) {
  // The ten tags 0x10001 to 0x1000A become positions 0 to 9, the range of kCodeOfPosition; tag
  // 0x10004 is position 3, ink code 0.
  if (tag >= 0x10001 && tag <= 0x1000A) return InkLine(d, tag - 0x10001);
  if (tag == 2) return InkTableLine(d);
  // Has to stand before the plain 0x20001 test below, which would otherwise take the level map as
  // a grid.
  if (tag == 0x20001 && levelMap) {
    uint16_t n = 0;
    uint8_t first = 0, last = 0;
    // Entries are bytes from offset 6, so the last of n is at 5 + n: with 17 levels, byte 22. An n
    // of 0 has no first or last entry and is refused.
    if (!d.U16At(4, &n) || n == 0 || !d.U8At(6, &first) || !d.U8At(5 + size_t{n}, &last)) {
      return "level map chunk too short";
    }
    return "level map, " + std::to_string(n) + " levels " + std::to_string(first) + " .. " +
           std::to_string(last);
  }
  if (tag == 0x20001) {
    uint16_t n = 0;
    uint8_t first = 0, last = 0;
    if (!d.U16At(4, &n) || n == 0 || !d.U8At(6, &first) || !d.U8At(5 + size_t{n}, &last)) {
      return "grid chunk too short";
    }
    return "grid, " + std::to_string(n) + " points " + std::to_string(first) + " .. " +
           std::to_string(last);
  }
  if (tag == 0x30001) {
    uint16_t mw = 0, mh = 0, value = 0;
    uint8_t flag = 0;
    if (!d.U16At(4, &mw) || !d.U16At(6, &mh) || !d.U8At(9, &flag) || !d.U16At(10, &value)) {
      return "matrix chunk too short";
    }
    return "matrix " + std::to_string(mw) + " x " + std::to_string(mh) + ", attribute " +
           std::to_string(flag) + " (" + std::to_string(value) + ")";
  }
  // Tags 0x30003 to 0x3000C are slots 0 to 9; the two offsets are signed and may print as
  // negative.
  if (tag >= 0x30003 && tag <= 0x3000C) {
    int16_t x = 0, y = 0;
    if (!d.I16At(4, &x) || !d.I16At(6, &y)) return "offset chunk too short";
    return "offsets of slot " + std::to_string(tag - 0x30003) + ": (" + std::to_string(x) +
           ", " + std::to_string(y) + ")";
  }
  if (tag == 1 || tag == 3) {
    uint8_t inks = 0, row = 0;
    uint16_t n = 0;
    if (!d.U8At(4, &inks) || !d.U8At(5, &row) || !d.U16At(6, &n)) return "table chunk too short";
    return std::string(tag == 3 ? "four" : "three") + "-input colour table, I = " +
           std::to_string(inks) + ", n = " + std::to_string(n) + ", row " + std::to_string(row);
  }
  if (tag == 0) return "end";
  return "unknown chunk";
}

}  // namespace

// Walks the chunks from offset 0, each starting where the one before ends. Lines already printed
// stay in the output when a later chunk fails.
bool PrintSlut(std::span<const uint8_t> bytes, std::FILE* out, std::string* error) {
  const ByteReader block(bytes);
  std::fprintf(out, "E3 S-LUT: %zu bytes\n", bytes.size());
  std::fprintf(out, "%5s %10s %10s %10s  %s\n", "chunk", "offset", "tag", "length", "content");
  size_t at = 0;
  bool levelMap = false;
  for (int32_t index = 0;; ++index) {
    uint32_t tag = 0, length = 0;
    ByteReader data;
    // Also catches a missing end chunk: every pass moves on by at least 8 bytes, so the walk
    // finally reaches a header that does not fit.
    if (!block.U32At(at, &tag) || !block.U32At(at + 4, &length) ||
        !block.Sub(at + 8, length, &data)) {
      *error = "chunk " + std::to_string(index) + " at " + std::to_string(at) +
               " runs past the block";
      return false;
    }
    // The first chunk alone settles how a later 0x20001 chunk is read, so the flag is set before
    // ContentOf runs and then kept.
    if (index == 0) levelMap = tag == 2;
    std::fprintf(out, "%5d %10zu %#10x %10u  %s\n", index, at, tag, length,
                 ContentOf(tag, data, levelMap).c_str());
    // Both words must be 0 to stop. A chunk with tag 0 and a length is listed as "end" but stepped
    // over, and bytes after the real end chunk are not read.
    if (tag == 0 && length == 0) break;
    // A chunk at 0 with length 20 puts the next one at 28.
    at += 8 + size_t{length};
  }
  return true;
}

}  // namespace dotgen::host
