// Writes a data module's resource script from its resource image.
#include "resource_script.h"

#include <cstdio>
#include <filesystem>
#include <span>

#include "platform/byte_reader.h"
#include "platform/resources.h"

namespace dotgen::datamodule {
namespace {

// Empty input skips fwrite and leaves a zero-length file. The result of fclose counts too, since
// buffered bytes may reach the disk only then.
bool WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) return false;
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

}  // namespace

std::string ResourceScriptPath(const std::string& imagePath) {
  // Only the last extension is replaced: "out/a.bin" gives "out/a.rc".
  return std::filesystem::path(imagePath).replace_extension(".rc").string();
}

bool WriteResourceScript(const std::string& imagePath, const Bytes& image) {
  namespace fs = std::filesystem;
  const fs::path script = ResourceScriptPath(imagePath);
  // For "out/a.rc" the resources go to "out/a.rc.d". The script lines use the bare folder name, so
  // their paths are relative to the script's own folder.
  const std::string folderName = script.filename().string() + ".d";
  const fs::path folder = script.parent_path() / folderName;
  // Checked before the folder is made, so a rejected image leaves nothing on disk.
  if (!ResourceImageValid(image)) {
    std::fprintf(stderr, "%s: not a resource image\n", imagePath.c_str());
    return false;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot make %s\n", folder.string().c_str());
    return false;
  }
  ByteReader reader(image);
  uint32_t count = 0;
  if (!reader.U32At(8, &count)) return false;
  std::string text = "// Generated with the resource image " +
                     fs::path(imagePath).filename().string() +
                     ": the same resources, by numeric type and name.\n";
  for (uint32_t i = 0; i < count; ++i) {
    // Entries follow the header back to back, each starting with four 32-bit fields: type, name,
    // offset and size. The offset counts from the start of the image.
    const size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
    uint32_t type = 0, name = 0, offset = 0, size = 0;
    std::span<const uint8_t> bytes;
    if (!reader.U32At(at, &type) || !reader.U32At(at + 4, &name) ||
        !reader.U32At(at + 8, &offset) || !reader.U32At(at + 12, &size) ||
        !reader.BytesAt(offset, size, &bytes)) {
      return false;
    }
    // Type 10, name 200 is stored as "10_200.bin", but its script line puts the name first: 200 10
    // "a.rc.d/10_200.bin".
    const std::string file = std::to_string(type) + "_" + std::to_string(name) + ".bin";
    if (!WriteBytes(folder / file, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", (folder / file).string().c_str());
      return false;
    }
    text += std::to_string(name) + " " + std::to_string(type) + " \"" + folderName + "/" + file +
            "\"\n";
  }
  // The text goes to a temporary file and is renamed once complete, so a failure up to here leaves
  // an earlier script as it was, although its .bin files may already be overwritten.
  const fs::path temp = script.string() + ".tmp";
  if (!WriteBytes(temp, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
    std::fprintf(stderr, "cannot write %s\n", script.string().c_str());
    return false;
  }
  fs::rename(temp, script, error);
  return !error;
}

}  // namespace dotgen::datamodule
