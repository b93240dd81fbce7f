// Plane files, dot counts and preview from packed dot rows, one table look-up per byte.
#include "plane_sink.h"

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cmath>

namespace dotgen::host {
namespace {

constexpr uint32_t kPreviewMax = 1200;  // longest preview side in pixels
// Three fields take 63 of the 64 bits; each counts up to 2097151 before it would carry into the
// next.
constexpr uint32_t kFieldBits = 21;     // one dot size's count in sizes_
constexpr uint64_t kFieldMask = (uint64_t{1} << kFieldBits) - 1;

}  // namespace

PlaneSink::PlaneSink(uint32_t width, uint32_t height, int32_t bits, const uint8_t* inkCodes,
                     int32_t planeCount, size_t planeStride, const ProofSettings& proof)
    : width_(width),
      height_(height),
      bits_(bits),
      planeCount_(planeCount),
      planeStride_(planeStride),
      proof_(std::make_unique<SoftProof>(inkCodes, planeCount, proof)),
      fractions_(3 * static_cast<size_t>(planeCount)),
      dots_(planeCount, 0) {
  const uint32_t perByte = 8 / bits;
  const uint32_t fieldMask = (1u << bits) - 1;
  // With two bits, byte 0xB1 holds codes 2, 3, 0, 1: a medium, a large, no dot and a small one.
  // Its sizes are (1 << 21) + (1 << 42) + 1 and its count is 3.
  for (uint32_t b = 0; b < 256; ++b) {
    uint8_t codes[4] = {};
    uint64_t sizes = 0;
    uint8_t count = 0;
    for (uint32_t p = 0; p < perByte; ++p) {
      const uint32_t code = (b >> (8 - bits * (p + 1))) & fieldMask;
      // A one-bit byte has eight pixels but only four slots here; unpack_ is used for two-bit
      // planes only.
      if (p < 4) codes[p] = static_cast<uint8_t>(code);
      if (code == 0) continue;
      ++count;
      const uint32_t size = bits == 2 ? code - 1 : 2;  // one-bit dots are large
      sizes += uint64_t{1} << (kFieldBits * size);
    }
    std::memcpy(&unpack_[b], codes, 4);
    sizes_[b] = sizes;
    count_[b] = count;
  }
  // Ten pixels of two bits leave 4 bits in the last byte, and 0xFF00 >> 4 cut to a byte is 0xF0. A
  // full last byte keeps the mask 0xFF.
  const uint32_t tail = (width * static_cast<uint32_t>(bits)) % 8;
  if (tail != 0) lastMask_ = static_cast<uint8_t>(0xFF00u >> tail);

  // The page on paper, in inches, at the largest scale within the limits.
  const double hRes = proof.hRes > 0 ? proof.hRes : 720, vRes = proof.vRes > 0 ? proof.vRes : 720;
  const double across = width / hRes, down = height / vRes;
  // An 8 by 10 inch page gets min(720, 1200 / 10) = 120 pixels an inch, so 960 by 1200, whatever
  // its two resolutions are, as long as the horizontal one is at least 120.
  const double perInch = std::min(hRes, kPreviewMax / std::max(across, down));
  // No wider than the page, so that every preview column has at least one page pixel and WriteRow
  // never divides by zero. The height needs no such limit, because RowEnd gives every row a line.
  previewWidth_ = static_cast<uint32_t>(
      std::clamp<double>(std::lround(across * perInch), 1, std::min(width, kPreviewMax)));
  previewHeight_ =
      static_cast<uint32_t>(std::clamp<double>(std::lround(down * perInch), 1, kPreviewMax));
  previewRow_.assign(size_t{previewWidth_} * 3, 255);
  rowColours_.resize(previewWidth_);
  lineCells_.assign(size_t{previewWidth_} * planeCount, 0);
  cells_.assign(size_t{previewWidth_} * planeCount * 3, 0);

  // Split every byte column at the cell borders that pass through it.
  columnPixels_.assign(previewWidth_, 0);
  // At 3600 pixels wide and 1200 columns a cell is three pixels: two-bit byte 0 splits into mask
  // 0xFC for cell 0 and 0x03 for cell 1. Padding bits get no segment. Byte and cell never decrease
  // with x, so comparing with the last segment is enough.
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t byte = x / perByte;
    const uint16_t cell = static_cast<uint16_t>(uint64_t{x} * previewWidth_ / width);
    const uint8_t mask = static_cast<uint8_t>(fieldMask << (8 - bits * (x % perByte + 1)));
    ++columnPixels_[cell];
    if (!segments_.empty() && segments_.back().byte == byte && segments_.back().cell == cell) {
      segments_.back().mask |= mask;
    } else {
      segments_.push_back(Segment{byte, cell, mask});
    }
  }
  // A line adds at most a column's pixels to a field; libpng reads at most 1000000
  // pixels a side, so a line never fills one.
  const uint32_t widest = *std::max_element(columnPixels_.begin(), columnPixels_.end());
  // With 12 pixels in the widest column this is 2097151 / 12, so a flush every 174762 lines.
  flushEvery_ = std::max<uint32_t>(1, static_cast<uint32_t>(kFieldMask / widest));
}

uint32_t PlaneSink::RowStart(uint32_t row) const {
  return static_cast<uint32_t>(uint64_t{row} * height_ / previewHeight_);
}

uint32_t PlaneSink::RowEnd(uint32_t row) const {
  return std::max(RowStart(row) + 1, RowStart(row + 1));
}

PlaneSink::~PlaneSink() { Abandon(); }

bool PlaneSink::Open(const std::vector<std::string>& planePaths, const std::string& previewPath,
                     std::string* error) {
  paths_ = planePaths;
  // Filled with nulls before the first fopen, so Abandon can tell opened files from the rest if
  // one fails.
  files_.assign(paths_.size(), nullptr);
  for (size_t k = 0; k < paths_.size(); ++k) {
    files_[k] = std::fopen(paths_[k].c_str(), "wb");
    if (files_[k] == nullptr) {
      *error = "cannot write " + paths_[k] + ": " + std::strerror(errno);
      return false;
    }
    if (bits_ == 2) {
      std::fprintf(files_[k], "P5\n%u %u\n3\n", width_, height_);
    } else {
      std::fprintf(files_[k], "P4\n%u %u\n", width_, height_);
    }
  }
  // The constructor cannot report a failure, so the proof's state is asked for here.
  if (!proof_->valid()) {
    *error = "cannot set up the soft proof: out of memory";
    return false;
  }
  preview_ = std::make_unique<PngRowWriter>();
  return preview_->Open(previewPath, previewWidth_, previewHeight_, error, PngColour::kSrgb);
}

bool PlaneSink::AddLines(uint8_t* packed, size_t lineBytes, uint32_t rows, std::string* error) {
  // These must be the row sizes of the formats: a PBM row is the width in bits rounded up to
  // bytes, so planeStride has to be exactly that. For two-bit planes a longer stride would also
  // outrun the slack below.
  const size_t fileRow = bits_ == 2 ? width_ : planeStride_;
  const bool planeFiles = !files_.empty();  // none: the preview alone
  // Four bytes of slack: the last byte of a row unpacks whole into the next row's start.
  bandBytes_.resize(planeCount_);
  for (auto& bytes : bandBytes_) {
    if (bytes.size() < fileRow * rows + 4) bytes.resize(fileRow * rows + 4);
  }
  for (uint32_t r = 0; r < rows; ++r, ++line_) {
    if (line_ >= height_) {
      *error = "the page has more than " + std::to_string(height_) + " lines";
      return false;
    }
    for (int32_t k = 0; k < planeCount_; ++k) {
      uint8_t* in = packed + r * lineBytes + k * planeStride_;
      // Clears the padding before the row is copied or unpacked, so stray bits do not reach the
      // files.
      in[planeStride_ - 1] &= lastMask_;
      uint64_t* cells = &lineCells_[size_t{previewWidth_} * k];
      uint64_t dots = 0;
      for (const Segment& s : segments_) {
        const uint8_t b = in[s.byte] & s.mask;
        // One addition counts all three dot sizes, as each has its own field.
        cells[s.cell] += sizes_[b];
        dots += count_[b];
      }
      dots_[k] += dots;
      if (!planeFiles) continue;
      uint8_t* out = &bandBytes_[k][r * fileRow];
      if (bits_ == 2) {
        // Unpacking may spill up to three bytes past the row; the next line overwrites them, which
        // relies on lines being handled in rising order.
        for (size_t i = 0; i < planeStride_; ++i) std::memcpy(out + 4 * i, &unpack_[in[i]], 4);
      } else {
        std::memcpy(out, in, planeStride_);
      }
    }
    if (++linesSinceFlush_ == flushEvery_) FlushLineCells();
    // The preview rows that end with this line.
    bool wrote = false;
    // A loop, because several preview rows can end on the same line when the preview has more rows
    // than the page has lines.
    while (nextRow_ < previewHeight_ && RowEnd(nextRow_) == line_ + 1) {
      if (!WriteRow(nextRow_, error)) return false;
      ++nextRow_;
      wrote = true;
    }
    // The counts are kept while the next preview row starts on or before this line, since it would
    // need them too.
    if (wrote && (nextRow_ == previewHeight_ || RowStart(nextRow_) > line_)) {
      std::fill(cells_.begin(), cells_.end(), 0);
    }
  }
  for (size_t k = 0; k < files_.size(); ++k) {
    if (std::fwrite(bandBytes_[k].data(), 1, fileRow * rows, files_[k]) != fileRow * rows) {
      *error = "cannot write " + paths_[k] + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Moves the packed counts into the separate 32-bit counters and empties them, so the fields can
// fill again.
void PlaneSink::FlushLineCells() {
  for (size_t i = 0; i < lineCells_.size(); ++i) {
    const uint64_t v = lineCells_[i];
    for (uint32_t size = 0; size < 3; ++size) {
      cells_[3 * i + size] += static_cast<uint32_t>((v >> (kFieldBits * size)) & kFieldMask);
    }
    lineCells_[i] = 0;
  }
  linesSinceFlush_ = 0;
}

// The colour of every cell of a preview row from its dot shares, written to the preview.
bool PlaneSink::WriteRow(uint32_t row, std::string* error) {
  // Lines still in the packed fields belong to this row and must be counted before the shares are
  // taken.
  if (linesSinceFlush_ > 0) FlushLineCells();
  const double lines = RowEnd(row) - RowStart(row);
  for (uint32_t x = 0; x < previewWidth_; ++x) {
    // The page pixels in the cell: 6 lines by 6 columns are 36, so 9 small dots give a share of
    // 0.25.
    const double area = lines * columnPixels_[x];
    for (int32_t k = 0; k < planeCount_; ++k) {
      const uint32_t* counts = &cells_[3 * (size_t{previewWidth_} * k + x)];
      for (int size = 0; size < 3; ++size) fractions_[3 * k + size] = counts[size] / area;
    }
    rowColours_[x] = proof_->Colour(fractions_.data());
  }
  proof_->ToSrgb(rowColours_.data(), previewRow_.data(), previewWidth_);
  return preview_->WriteRow(previewRow_.data(), error);
}

bool PlaneSink::Finish(std::string* error) {
  // A short page fails before anything is closed; Abandon, which the destructor also calls, then
  // closes the files.
  if (line_ != height_) {
    *error = "the page ended after " + std::to_string(line_) + " of " + std::to_string(height_) +
             " lines";
    return false;
  }
  bool ok = preview_->Finish(error);
  for (size_t k = 0; k < files_.size(); ++k) {
    if (files_[k] == nullptr) continue;
    // fclose writes out what is still buffered, so a full disk may show only here. Closing goes on
    // after a failure, and the first error is the one reported.
    if (std::fclose(files_[k]) != 0 && ok) {
      *error = "cannot write " + paths_[k] + ": " + std::strerror(errno);
      ok = false;
    }
    files_[k] = nullptr;
  }
  return ok;
}

void PlaneSink::Abandon() {
  for (FILE*& f : files_) {
    if (f != nullptr) std::fclose(f);
    // Nulling each pointer lets this run again after Finish or an earlier call without closing a
    // file twice.
    f = nullptr;
  }
  preview_.reset();
}

}  // namespace dotgen::host
