// Little-endian byte building for the data-module generator.
#include "byte_writer.h"

#include <cstring>

#include "require.h"

namespace dotgen::datamodule {

// Kept out of line: inlined into long writer sequences, vector growth trips GCC 12's
// -Wstringop-overflow at -O3 with false reports.
void ByteWriter::Raw(const uint8_t* data, size_t n) {
  const size_t at = bytes_.size();
  bytes_.resize(at + n);
  if (n > 0) std::memcpy(bytes_.data() + at, data, n);
}

void ByteWriter::Zeros(size_t n) { bytes_.resize(bytes_.size() + n, 0); }

void ByteWriter::PadTo(size_t offset) {
  Require(bytes_.size() <= offset, "a block's content runs past its fixed layout");
  bytes_.resize(offset, 0);
}

}  // namespace dotgen::datamodule
