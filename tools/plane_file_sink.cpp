// Plane files under ".part" names, renamed at the end or removed.
#include "plane_file_sink.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dotgen::host {

// Tries every prefix that ends before a slash, then the whole path: "a/b/c" makes a, a/b and
// a/b/c. Starting at 1 skips a leading slash, and an empty path succeeds without doing anything.
bool MakeDirectories(const std::string& path, std::string* why) {
  struct stat st {};
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string prefix = path.substr(0, at);
    // Creating first and looking at EEXIST afterwards also copes with a folder that another
    // process makes meanwhile.
    if (mkdir(prefix.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) {
      *why = std::strerror(errno);
      return false;
    }
    // Something of that name is there already: it must be a folder to go on.
    if (stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *why = prefix == path ? "a file of that name is there, not a folder"
                            : prefix + " is a file, not a folder";
      return false;
    }
  }
  return true;
}

PlaneFileSink::~PlaneFileSink() {
  if (!committed_) Discard();
}

bool PlaneFileSink::Open(const std::string& outDir, uint32_t width, uint32_t height, int32_t bits,
                         const uint8_t* inkCodes, int32_t planeCount, size_t planeStride,
                         const ProofSettings& proof, std::string* error) {
  std::string why;
  if (!MakeDirectories(outDir, &why)) {
    *error = "cannot create the folder " + outDir + ": " + why;
    return false;
  }
  std::vector<std::string> planeParts;
  // With plane files switched off the list stays empty, which PlaneSink takes as "preview only".
  for (int32_t k = 0; planeFiles_ && k < planeCount; ++k) {
    const std::string name =
        outDir + "/ink" + std::to_string(inkCodes[k]) + (bits == 2 ? ".pgm" : ".pbm");
    // Recorded before the sink creates the file, so Discard also cleans up after an Open that
    // fails halfway.
    files_.emplace_back(name + ".part", name);
    planeParts.push_back(name + ".part");
  }
  preview_ = outDir + "/preview.png";
  files_.emplace_back(preview_ + ".part", preview_);
  sink_ =
      std::make_unique<PlaneSink>(width, height, bits, inkCodes, planeCount, planeStride, proof);
  return sink_->Open(planeParts, preview_ + ".part", error);
}

bool PlaneFileSink::AddLines(uint8_t* packed, size_t lineBytes, uint32_t rows, std::string* error) {
  return sink_->AddLines(packed, lineBytes, rows, error);
}

bool PlaneFileSink::EndPage(std::string* error) { return sink_->Finish(error); }

// Call after EndPage, which closes the files. A failed rename leaves committed_ false, so the
// destructor removes the remaining parts; files already renamed keep their names.
bool PlaneFileSink::Commit(std::string* error) {
  for (const auto& [from, to] : files_) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      *error = "cannot rename " + from;
      return false;
    }
  }
  committed_ = true;
  return true;
}

void PlaneFileSink::Discard() {
  // The files are closed before they are removed. Clearing the list afterwards makes a second call
  // harmless.
  if (sink_ != nullptr) sink_->Abandon();
  for (const auto& part : files_) std::remove(part.first.c_str());
  files_.clear();
}

}  // namespace dotgen::host
