// Encoding and checked reading of the dot stream.
#include "dot_stream.h"

#include <cstring>

namespace dotgen::host {
namespace {

// Writing byte by byte fixes the little-endian order on every host and needs no alignment of at:
// 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t Get32(const uint8_t* at) {
  // Each byte is widened before its shift; a plain uint8_t would promote to signed int, and a top
  // byte of 0x80 or more would be shifted into the sign bit.
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// Reads exactly n bytes; false at the end of the file or on an error.
bool ReadExactly(FILE* in, uint8_t* out, size_t n) { return std::fread(out, 1, n, in) == n; }

}  // namespace

std::string CheckPageHeader(const PageHeader& h) {
  if (h.width == 0 || h.height == 0) return "a page has no pixels";
  // Both sides can be within their limits and the page still be too large: 131072x16384 is exactly
  // 2^31 pixels and passes, one more line fails. The product is 64-bit because 2^17 * 2^20 would
  // wrap to 0 in 32 bits.
  if (h.width > kMaxPageWidth || h.height > kMaxPageHeight ||
      uint64_t{h.width} * h.height > kMaxPagePixels) {
    return "a page of " + std::to_string(h.width) + "x" + std::to_string(h.height) +
           " pixels is larger than the stream allows";
  }
  if (h.hRes == 0 || h.vRes == 0) {
    return "a resolution of " + std::to_string(h.hRes) + "x" + std::to_string(h.vRes) + " dpi";
  }
  if (h.bits != 1 && h.bits != 2) return "dots of " + std::to_string(h.bits) + " bits";
  // This bound must come before the loops below, which use planeCount to index the 32 entries of
  // inkCodes.
  if (h.planeCount == 0 || h.planeCount > kMaxPlanes) {
    return std::to_string(h.planeCount) + " planes";
  }
  // For 1001 pixels of 2 bits the stride must be (2002 + 7) / 8 = 251 bytes, so LineBytes can be
  // relied on for the size of the rows.
  if (h.planeStride != PlaneStride(h.width, h.bits)) return "a plane stride that does not fit";
  for (uint32_t k = h.planeCount; k < kMaxPlanes; ++k) {
    if (h.inkCodes[k] != 0) return "ink codes past the plane count";
  }
  // Each plane is one ink: a code named twice would give two planes one file.
  for (uint32_t k = 1; k < h.planeCount; ++k) {
    for (uint32_t j = 0; j < k; ++j) {
      if (h.inkCodes[j] == h.inkCodes[k]) {
        return "planes " + std::to_string(j + 1) + " and " + std::to_string(k + 1) +
               " both carry ink " + std::to_string(h.inkCodes[k]);
      }
    }
  }
  return {};
}

void EncodeFileHeader(uint8_t out[kFileHeaderBytes]) {
  std::memcpy(out, kStreamMagic, 8);
  Put32(out + 8, kStreamVersion);
  Put32(out + 12, kFileHeaderBytes);
}

void EncodePageHeader(const PageHeader& h, uint8_t out[kPageHeaderBytes]) {
  std::memcpy(out, "PAGE", 4);
  // The order here must match the fields table in NextPage. Eleven words from offset 4 end at 48,
  // where the 32 ink codes start and fill the header to 80 bytes.
  const uint32_t words[] = {kPageHeaderBytes, h.page,       h.width,       h.height,
                            h.hRes,           h.vRes,       h.bits,        h.planeCount,
                            h.planeStride,    h.mediaNumber, h.inkSetRow};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) Put32(out + 4 + 4 * i, words[i]);
  std::memcpy(out + 48, h.inkCodes, kMaxPlanes);
}

void EncodeEndRecord(uint32_t pages, uint8_t out[kEndRecordBytes]) {
  std::memcpy(out, "DEND", 4);
  Put32(out + 4, pages);
}

// Must run once before the first NextPage, which expects the file to stand at a record tag.
bool DotStreamReader::Begin(std::string* error) {
  uint8_t bytes[kFileHeaderBytes];
  if (!ReadExactly(in_, bytes, sizeof bytes) || std::memcmp(bytes, kStreamMagic, 8) != 0) {
    *error = "not a dot stream";
    return false;
  }
  if (Get32(bytes + 8) != kStreamVersion) {
    *error = "dot stream version " + std::to_string(Get32(bytes + 8)) + " is not read here";
    return false;
  }
  if (Get32(bytes + 12) != kFileHeaderBytes) {
    *error = "the dot stream's header gives its size as " + std::to_string(Get32(bytes + 12)) +
             " bytes, not " + std::to_string(kFileHeaderBytes);
    return false;
  }
  return true;
}

bool DotStreamReader::NextPage(PageHeader* h, bool* end, std::string* error) {
  *end = false;
  // Unread rows would be taken for the next tag. The count starts at 0, so the first page passes.
  if (linesLeft_ != 0) {
    *error = "page " + std::to_string(page_.page) + " was not read to its end";
    return false;
  }
  uint8_t bytes[kPageHeaderBytes];
  // The tag is read alone because the two records differ in length: after it an end record has 4
  // more bytes, a page header 76.
  if (!ReadExactly(in_, bytes, 4)) {
    *error = "the stream ends after page " + std::to_string(pagesRead_) + " without its end record";
    return false;
  }
  if (std::memcmp(bytes, "DEND", 4) == 0) {
    if (!ReadExactly(in_, bytes + 4, 4)) {
      *error = "the end record is cut short";
      return false;
    }
    if (Get32(bytes + 4) != pagesRead_) {
      *error = "the end record counts " + std::to_string(Get32(bytes + 4)) + " pages, the stream holds " +
               std::to_string(pagesRead_);
      return false;
    }
    if (std::fgetc(in_) != EOF) {
      *error = "bytes follow the end record";
      return false;
    }
    *end = true;
    return true;
  }
  if (std::memcmp(bytes, "PAGE", 4) != 0) {
    *error = "no page header after page " + std::to_string(pagesRead_);
    return false;
  }
  if (!ReadExactly(in_, bytes + 4, kPageHeaderBytes - 4)) {
    *error = "page header " + std::to_string(pagesRead_ + 1) + " is cut short";
    return false;
  }
  // Filled locally, so a header that fails a check leaves *h and page_ unchanged.
  PageHeader p;
  uint32_t* const fields[] = {&p.page, &p.width,      &p.height,      &p.hRes,     &p.vRes,
                              &p.bits, &p.planeCount, &p.planeStride, &p.mediaNumber,
                              &p.inkSetRow};
  if (Get32(bytes + 4) != kPageHeaderBytes) {
    *error = "page header " + std::to_string(pagesRead_ + 1) + " has a size other than 80";
    return false;
  }
  // The size word at offset 4 is checked separately, so the ten fields start at 8 and the last,
  // inkSetRow, is at 44.
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    *fields[i] = Get32(bytes + 8 + 4 * i);
  }
  std::memcpy(p.inkCodes, bytes + 48, kMaxPlanes);
  std::string problem = CheckPageHeader(p);
  if (problem.empty() && p.page != pagesRead_ + 1) problem = "pages out of order";
  if (!problem.empty()) {
    *error = "page " + std::to_string(pagesRead_ + 1) + ": " + problem;
    return false;
  }
  page_ = p;
  *h = p;
  ++pagesRead_;
  // The height is not 0 here, so NextPage refuses to go on until ReadLines has taken every line.
  linesLeft_ = p.height;
  return true;
}

bool DotStreamReader::ReadLines(uint8_t* out, uint32_t rows, std::string* error) {
  if (rows > linesLeft_) {
    *error = "more lines asked for than page " + std::to_string(page_.page) + " holds";
    return false;
  }
  if (!ReadExactly(in_, out, static_cast<size_t>(page_.LineBytes() * rows))) {
    *error = "page " + std::to_string(page_.page) + " is cut short";
    return false;
  }
  // Lowered only after a full read, so after a page is cut short NextPage still reports it as
  // unfinished.
  linesLeft_ -= rows;
  return true;
}

}  // namespace dotgen::host
