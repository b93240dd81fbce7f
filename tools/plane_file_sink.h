// A job's plane files and soft proof under its output folder, as a line sink. Every
// file is written under a ".part" name first and gets its name only once everything
// is written; after a failure the parts are removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "line_sink.h"
#include "plane_sink.h"

namespace dotgen::host {

// Creates a folder and any missing parents, as mkdir -p does; false with the reason
// (the system's, or a file where a folder is wanted).
bool MakeDirectories(const std::string& path, std::string* why);

class PlaneFileSink : public LineSink {
 public:
  PlaneFileSink() = default;
  ~PlaneFileSink() override;  // discards the parts unless committed
  PlaneFileSink(const PlaneFileSink&) = delete;
  PlaneFileSink& operator=(const PlaneFileSink&) = delete;

  // Creates outDir with its parents, and in it ink<CODE>.pgm (two-bit dots) or .pbm
  // (one-bit) for every plane (unless SkipPlaneFiles came first), and preview.png.
  // False with a one-line reason.
  bool Open(const std::string& outDir, uint32_t width, uint32_t height, int32_t bits,
            const uint8_t* inkCodes, int32_t planeCount, size_t planeStride,
            const ProofSettings& proof, std::string* error);

  // The preview alone, of every plane: no plane files.
  void SkipPlaneFiles() { planeFiles_ = false; }

  bool AddLines(uint8_t* packed, size_t lineBytes, uint32_t rows, std::string* error) override;
  // Closes the files after the page's last line.
  bool EndPage(std::string* error) override;
  // Gives every file its name; false with a one-line reason.
  bool Commit(std::string* error);
  // Closes and removes every part.
  void Discard();

  // Valid after EndPage.
  uint64_t Dots(int32_t plane) const { return sink_->Dots(plane); }
  uint32_t previewWidth() const { return sink_->previewWidth(); }
  uint32_t previewHeight() const { return sink_->previewHeight(); }
  const std::string& previewPath() const { return preview_; }

 private:
  std::unique_ptr<PlaneSink> sink_;
  std::vector<std::pair<std::string, std::string>> files_;  // {part, final name}
  std::string preview_;
  bool committed_ = false;
  bool planeFiles_ = true;
};

}  // namespace dotgen::host
