// The dot stream: what rastertodotgen writes and `dotgen show` reads back.
//
// All numbers are little-endian uint32. The stream is a file header, then per page a
// page header and the page's packed rows, then an end record:
//
//   file header, 16 bytes:  "DOTGENDS", version (1), file header size (16)
//   page header, 80 bytes:  "PAGE", header size (80), page number (from 1), width,
//                           height, horizontal and vertical resolution, bits per dot
//                           (1 or 2), plane count (1..32), plane stride (bytes of one
//                           plane row: (width * bits + 7) / 8), media number, ink-set
//                           row, then 32 bytes of ink codes (the first plane-count
//                           bytes are used and differ from each other, the rest are
//                           0); neither resolution is 0
//   page rows:              height lines; a line is plane-count plane rows of
//                           plane-stride bytes each, in ink-code order, exactly as
//                           Halftone writes them (dot codes from the most significant
//                           bits, first pixel first)
//   end record, 8 bytes:    "DEND", page count
//
// The filter writes a page only once all of it is made, and the end record only when
// the whole job succeeded, so a stream cut short by an error holds whole pages only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace dotgen::host {

constexpr char kStreamMagic[8] = {'D', 'O', 'T', 'G', 'E', 'N', 'D', 'S'};
constexpr uint32_t kStreamVersion = 1;
constexpr uint32_t kFileHeaderBytes = 16;
constexpr uint32_t kPageHeaderBytes = 80;
constexpr uint32_t kEndRecordBytes = 8;
constexpr uint32_t kMaxPlanes = 32;

// Limits every reader and writer of the stream holds to: a line of at most 2^17
// pixels, a page of at most 2^20 lines and 2^31 pixels.
constexpr uint32_t kMaxPageWidth = 1u << 17;
constexpr uint32_t kMaxPageHeight = 1u << 20;
constexpr uint64_t kMaxPagePixels = uint64_t{1} << 31;

struct PageHeader {
  uint32_t page = 0;
  uint32_t width = 0, height = 0;
  uint32_t hRes = 0, vRes = 0;
  uint32_t bits = 0;
  uint32_t planeCount = 0;
  uint32_t planeStride = 0;
  uint32_t mediaNumber = 0;
  uint32_t inkSetRow = 0;
  uint8_t inkCodes[kMaxPlanes] = {};

  // Bytes of one line, all planes.
  uint64_t LineBytes() const { return uint64_t{planeStride} * planeCount; }
};

// Bytes of one plane row for `width` dots of `bits` bits.
inline uint32_t PlaneStride(uint32_t width, uint32_t bits) {
  return static_cast<uint32_t>((uint64_t{width} * bits + 7) / 8);
}

// Empty when the header is consistent and within the limits, else why not.
std::string CheckPageHeader(const PageHeader& h);

void EncodeFileHeader(uint8_t out[kFileHeaderBytes]);
void EncodePageHeader(const PageHeader& h, uint8_t out[kPageHeaderBytes]);
void EncodeEndRecord(uint32_t pages, uint8_t out[kEndRecordBytes]);

// Reads a stream from a file, page by page, checking every header and size.
class DotStreamReader {
 public:
  explicit DotStreamReader(FILE* in) : in_(in) {}

  // Reads and checks the file header.
  bool Begin(std::string* error);
  // Reads the next page header into *h, or finds the end record (*end = true, and
  // the record's page count must equal the pages read).
  bool NextPage(PageHeader* h, bool* end, std::string* error);
  // Reads `rows` lines of the current page into out (rows * LineBytes() bytes).
  bool ReadLines(uint8_t* out, uint32_t rows, std::string* error);

 private:
  FILE* in_;
  PageHeader page_;
  uint32_t pagesRead_ = 0;
  uint32_t linesLeft_ = 0;
};

}  // namespace dotgen::host
