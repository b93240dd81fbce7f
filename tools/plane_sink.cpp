// Plane files, dot counts and preview from packed dot rows, one table look-up per byte.
#include "plane_sink.h"

#include <cerrno>
#include <cstring>

namespace dotgen::host {
namespace {

constexpr uint32_t kPreviewMax = 1200;  // longest preview side in pixels
// Coverage of a dot in hundredths: none, small, medium, large (one-bit dots are large).
constexpr uint32_t kSizeCoverage[4] = {0, 35, 65, 100};

// Colour of an ink on white paper (RGB it leaves at full coverage).
void InkColour(int32_t code, double rgb[3]) {
  struct Entry {
    int32_t code;
    double r, g, b;
  } static const kColours[] = {
      {0, 0.10, 0.10, 0.12},  {1, 0.00, 0.62, 0.88}, {2, 0.90, 0.05, 0.55},  {3, 1.00, 0.92, 0.00},
      {4, 0.55, 0.85, 0.96},  {5, 0.96, 0.62, 0.82}, {14, 0.45, 0.45, 0.47}, {15, 0.72, 0.72, 0.73},
      {16, 0.30, 0.30, 0.32}, {7, 0.90, 0.20, 0.10}, {11, 0.20, 0.40, 0.90}};
  for (const Entry& e : kColours) {
    if (e.code == (code & 0x7F)) {
      rgb[0] = e.r, rgb[1] = e.g, rgb[2] = e.b;
      return;
    }
  }
  rgb[0] = rgb[1] = rgb[2] = 0.5;
}

}  // namespace

PlaneSink::PlaneSink(uint32_t width, uint32_t height, int32_t bits, const uint8_t* inkCodes,
                     int32_t planeCount, size_t planeStride)
    : width_(width),
      height_(height),
      bits_(bits),
      planeCount_(planeCount),
      planeStride_(planeStride),
      inkColours_(3 * planeCount),
      dots_(planeCount, 0) {
  for (int32_t k = 0; k < planeCount; ++k) InkColour(inkCodes[k], &inkColours_[3 * k]);
  const uint32_t perByte = 8 / bits;
  const uint32_t fieldMask = (1u << bits) - 1;
  for (uint32_t b = 0; b < 256; ++b) {
    uint8_t codes[4] = {};
    uint32_t count = 0, coverage = 0;
    for (uint32_t p = 0; p < perByte; ++p) {
      const uint32_t code = (b >> (8 - bits * (p + 1))) & fieldMask;
      if (p < 4) codes[p] = static_cast<uint8_t>(code);
      count += code != 0;
      coverage += bits == 2 ? kSizeCoverage[code] : kSizeCoverage[3] * code;
    }
    std::memcpy(&unpack_[b], codes, 4);
    score_[b] = count << 16 | coverage;  // count <= 8, coverage <= 800
  }
  const uint32_t tail = (width * static_cast<uint32_t>(bits)) % 8;
  if (tail != 0) lastMask_ = static_cast<uint8_t>(0xFF00u >> tail);

  // The box filter: the smallest factor that brings both sides within the limit.
  while ((width + factor_ - 1) / factor_ > kPreviewMax ||
         (height + factor_ - 1) / factor_ > kPreviewMax) {
    ++factor_;
  }
  previewWidth_ = (width + factor_ - 1) / factor_;
  previewHeight_ = (height + factor_ - 1) / factor_;
  previewRow_.assign(size_t{previewWidth_} * 3, 255);
  // A cell sums at most factor^2 large dots of 100; libpng reads at most 1000000
  // pixels a side, so factor <= 834 and a cell stays below 7e7.
  coverage_.assign(size_t{previewWidth_} * planeCount, 0);

  // Split every byte column at the cell borders that pass through it.
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t byte = x / perByte;
    const uint16_t cell = static_cast<uint16_t>(x / factor_);
    const uint8_t mask = static_cast<uint8_t>(fieldMask << (8 - bits * (x % perByte + 1)));
    if (!segments_.empty() && segments_.back().byte == byte && segments_.back().cell == cell) {
      segments_.back().mask |= mask;
    } else {
      segments_.push_back(Segment{byte, cell, mask});
    }
  }
}

PlaneSink::~PlaneSink() { Abandon(); }

bool PlaneSink::Open(const std::vector<std::string>& planePaths, const std::string& previewPath,
                     std::string* error) {
  paths_ = planePaths;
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
  preview_ = std::make_unique<PngRowWriter>();
  return preview_->Open(previewPath, previewWidth_, previewHeight_, error);
}

bool PlaneSink::AddLines(uint8_t* packed, size_t lineBytes, uint32_t rows, std::string* error) {
  const size_t fileRow = bits_ == 2 ? width_ : planeStride_;
  // Four bytes of slack: the last byte of a row unpacks whole into the next row's start.
  bandBytes_.resize(planeCount_);
  for (auto& bytes : bandBytes_) {
    if (bytes.size() < fileRow * rows + 4) bytes.resize(fileRow * rows + 4);
  }
  for (uint32_t r = 0; r < rows; ++r, ++line_) {
    if (line_ > 0 && line_ % factor_ == 0 && !FoldCellRow(error)) return false;
    for (int32_t k = 0; k < planeCount_; ++k) {
      uint8_t* in = packed + r * lineBytes + k * planeStride_;
      in[planeStride_ - 1] &= lastMask_;
      uint32_t* cells = &coverage_[size_t{previewWidth_} * k];
      uint64_t dots = 0;
      for (const Segment& s : segments_) {
        const uint32_t score = score_[in[s.byte] & s.mask];
        cells[s.cell] += score & 0xFFFF;
        dots += score >> 16;
      }
      dots_[k] += dots;
      uint8_t* out = &bandBytes_[k][r * fileRow];
      if (bits_ == 2) {
        for (size_t i = 0; i < planeStride_; ++i) std::memcpy(out + 4 * i, &unpack_[in[i]], 4);
      } else {
        std::memcpy(out, in, planeStride_);
      }
    }
  }
  for (int32_t k = 0; k < planeCount_; ++k) {
    if (std::fwrite(bandBytes_[k].data(), 1, fileRow * rows, files_[k]) != fileRow * rows) {
      *error = "cannot write " + paths_[k];
      return false;
    }
  }
  return true;
}

// Composites the current row of cells with ink colours and dot-size coverage (each
// ink passes 1 - coverage * (1 - colour) of the light that reaches it), writes it to
// the preview and clears the cells.
bool PlaneSink::FoldCellRow(std::string* error) {
  const double area = 100.0 * factor_ * factor_;
  uint8_t* out = previewRow_.data();
  for (uint32_t x = 0; x < previewWidth_; ++x) {
    double light[3] = {1.0, 1.0, 1.0};
    for (int32_t k = 0; k < planeCount_; ++k) {
      uint32_t& cell = coverage_[size_t{previewWidth_} * k + x];
      if (cell == 0) continue;
      const double* colour = &inkColours_[3 * k];
      const double c = cell / area;
      for (int ch = 0; ch < 3; ++ch) light[ch] *= 1.0 - c * (1.0 - colour[ch]);
      cell = 0;
    }
    for (int ch = 0; ch < 3; ++ch) out[x * 3 + ch] = static_cast<uint8_t>(light[ch] * 255.0 + 0.5);
  }
  return preview_->WriteRow(out, error);
}

bool PlaneSink::Finish(std::string* error) {
  if (line_ != height_) {
    *error = "the page ended after " + std::to_string(line_) + " of " + std::to_string(height_) +
             " lines";
    return false;
  }
  bool ok = FoldCellRow(error) && preview_->Finish(error);
  for (size_t k = 0; k < files_.size(); ++k) {
    if (files_[k] == nullptr) continue;
    if (std::fclose(files_[k]) != 0 && ok) {
      *error = "cannot write " + paths_[k];
      ok = false;
    }
    files_[k] = nullptr;
  }
  return ok;
}

void PlaneSink::Abandon() {
  for (FILE*& f : files_) {
    if (f != nullptr) std::fclose(f);
    f = nullptr;
  }
  preview_.reset();
}

}  // namespace dotgen::host
