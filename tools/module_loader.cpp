// Data module loading. A mapped file or a loaded library's image is checked whole,
// against its real length and the checksums beside it, before the library sees it; the
// library itself trusts the extent the image declares.
#include "module_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "datamodule/module_checksums.h"
#include "platform/resources.h"

namespace dotgen::host {
namespace {

#ifndef DOTGEN_INSTALL_PREFIX
// One test covers all three names: a build that sets DOTGEN_INSTALL_PREFIX must set the library
// and data folders too, or the constants below do not compile.
#define DOTGEN_INSTALL_PREFIX "/usr/local"
#define DOTGEN_INSTALL_LIBDIR "lib"
#define DOTGEN_INSTALL_DATADIR "share"
#endif
constexpr const char* kInstallPrefix = DOTGEN_INSTALL_PREFIX;
constexpr const char* kInstallLibDir = DOTGEN_INSTALL_LIBDIR;  // relative to the prefix
constexpr const char* kInstallDataDir = DOTGEN_INSTALL_DATADIR;

// Asks the kernel for the running binary through /proc, so the result depends neither on the
// working folder nor on how the program was called. /opt/x/bin/tool gives /opt/x/bin; on failure
// it is ".".
std::string ExecutableDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  // For a binary directly in / this is an empty string, which still works because callers append
  // "/name" to it.
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  // The length test comes first: with a shorter s, the subtraction would wrap around.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The whole of a small file (the checksums); false with the system's reason.
bool ReadSmallFile(const std::string& path, std::vector<uint8_t>* out, std::string* why) {
  constexpr size_t kMaxBytes = 1 << 20;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  uint8_t chunk[4096];
  size_t n;
  // The limit is tested before each chunk is added, so a longer file ends up just past kMaxBytes
  // and is told apart from one of exactly that size. Bytes are appended, so the caller passes an
  // empty vector.
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && out->size() <= kMaxBytes) {
    out->insert(out->end(), chunk, chunk + n);
  }
  // The error flag has to be read before fclose, which ends the stream's life.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || out->empty() || out->size() > kMaxBytes) {
    *why = failed ? "cannot be read" : out->empty() ? "the file is empty" : "too large";
    return false;
  }
  return true;
}

// "resource 2000/798 (table 698)": type and name, and the table index of a table.
std::string ResourceText(const ImageCheck& c) {
  std::string text = "resource " + std::to_string(c.type) + "/" + std::to_string(c.name);
  if (c.type == kTableResourceType) {
    // Adding 65536 before taking off 100 keeps the sum from going below zero, and the remainder
    // wraps it to 16 bits: 798 gives 698, and 99 gives 65535.
    text += " (table " + std::to_string((c.name + 65536 - 100) % 65536) + ")";
  }
  return text;
}

// Each text is the second half of a sentence that CheckModuleImage begins with "data module PATH
// ", hence the leading verbs.
std::string FaultText(const ImageCheck& c) {
  switch (c.fault) {
    case ImageFault::kNone:
      return "";
    case ImageFault::kHeader:
      return "is not a data module image";
    case ImageFault::kEntry:
      return "is damaged: the directory entry of " + ResourceText(c) +
             " is out of order or reaches past the end";
    case ImageFault::kNoChecksums:
      return "has no checksums";
    case ImageFault::kChecksumList:
      // Without a resource the list as a whole does not fit the image; CheckModuleImage tests the
      // same condition to add the checksum file's name.
      if (!c.hasResource) return "is not the image its checksums describe";
      return "is damaged: " + ResourceText(c) + " differs from its checksum record";
    case ImageFault::kLayout:
      if (!c.hasResource) {
        return "is damaged: a stray byte at offset " + std::to_string(c.offset) +
               " after the last resource";
      }
      return "is damaged: " + ResourceText(c) + " or the padding before it (offset " +
             std::to_string(c.offset) + ") is out of place";
    case ImageFault::kChecksum:
      return "is damaged: " + ResourceText(c) + " does not match its checksum";
  }
  return "is damaged";
}

// On success the library stays open, because out->image points into its data; each failure after
// dlopen closes it again. `out` is written only once the image has passed its check.
bool LoadShared(const std::string& path, LoadedModule* out, std::string* error) {
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later use, and RTLD_LOCAL keeps
  // the module's symbols out of the lookups of libraries loaded afterwards.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    *error = "cannot load data module " + path + ": " + dlerror();
    return false;
  }
  void* image = dlsym(lib, "dottab_module");
  if (image == nullptr) {
    *error = path + " does not export dottab_module";
    dlclose(lib);
    return false;
  }
  // The symbol's size is the image's real length.
  Dl_info info{};
  void* entry = nullptr;
  // dlsym gives only an address. dladdr1 with RTLD_DL_SYMENT also yields the ELF symbol entry,
  // whose st_size bounds the check below; a size of zero would leave nothing to check against, so
  // it is refused.
  if (dladdr1(image, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr ||
      static_cast<const ElfW(Sym)*>(entry)->st_size == 0) {
    *error = path + ": the size of dottab_module is not known";
    dlclose(lib);
    return false;
  }
  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(image),
                                       static_cast<const ElfW(Sym)*>(entry)->st_size);
  if (!CheckModuleImage(bytes, path, error)) {
    dlclose(lib);
    return false;
  }
  out->image = image;
  out->path = path;
  return true;
}

// Maps the file read-only and leaves the mapping in place on success, since out->image points at
// it. A failed check unmaps it and leaves `out` untouched.
bool LoadFile(const std::string& path, LoadedModule* out, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    *error = "cannot open data module " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::string why;
  // These cases are sorted out before mmap, which would answer an empty file or a directory with a
  // less telling system error. A directory gets this far because it can be opened for reading.
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "a directory";
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (st.st_size == 0) {
    why = "the file is empty";
  }
  if (!why.empty()) {
    *error = "cannot map data module " + path + ": " + why;
    close(fd);
    return false;
  }
  void* image = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // close may overwrite errno, so mmap's value is kept first. The mapping itself does not need the
  // descriptor any longer.
  const int fault = errno;
  close(fd);
  if (image == MAP_FAILED) {
    *error = "cannot map data module " + path + ": " + std::strerror(fault);
    return false;
  }
  std::span<const uint8_t> bytes(static_cast<const uint8_t*>(image),
                                 static_cast<size_t>(st.st_size));
  if (!CheckModuleImage(bytes, path, error)) {
    munmap(image, static_cast<size_t>(st.st_size));
    return false;
  }
  out->image = image;
  out->path = path;
  return true;
}

}  // namespace

bool CheckModuleImage(std::span<const uint8_t> image, const std::string& path,
                      std::string* error) {
  // The checksum file's name is derived from the path the module was really loaded from, so a
  // module found by the search is checked against the file beside it.
  const std::string sumsPath = datamodule::ChecksumPathOf(path);
  std::vector<uint8_t> sums;
  std::string unread;
  if (!ReadSmallFile(sumsPath, &sums, &unread)) {
    // The image's own faults first; then the checksums that are missing.
    const ImageCheck check = ResourceImageCheck(image, {});
    *error = "data module " + path + " " +
             (check.fault == ImageFault::kNoChecksums
                  ? "cannot be checked: " + sumsPath + ": " + unread
                  : FaultText(check));
    // Without readable checksums the answer is false whatever the image check found; that check
    // only chooses the message.
    return false;
  }
  const ImageCheck check = ResourceImageCheck(image, sums);
  if (check.fault == ImageFault::kNone) return true;
  *error = "data module " + path + " " + FaultText(check);
  if (check.fault == ImageFault::kChecksumList && !check.hasResource) {
    *error += " (" + sumsPath + ")";
  }
  return false;
}

bool LoadModule(const std::string& path, LoadedModule* out, std::string* error) {
  const std::string dir = ExecutableDir();
  if (!path.empty()) {
    std::string found = path;
    // A bare file name that is not in the working folder is looked for where the
    // default modules are: next to the binary, then in the build's datamodule folder.
    if (path.find('/') == std::string::npos && access(path.c_str(), R_OK) != 0) {
      // The first readable candidate wins. If there is none, `found` is still the given name, and
      // the loader's error reports that.
      for (const std::string& candidate : {dir + "/" + path, dir + "/../datamodule/" + path}) {
        if (access(candidate.c_str(), R_OK) == 0) {
          found = candidate;
          break;
        }
      }
    }
    // The suffix alone decides: ".so" goes to dlopen, any other name is mapped as a plain image.
    return EndsWith(found, ".so") ? LoadShared(found, out, error) : LoadFile(found, out, error);
  }
  // Next to the binary and in the build tree; then in the installed tree, whose
  // prefix lies above bin/ (the host) or lib/cups/filter/ (the filter), or is the one
  // the build was configured for.
  std::vector<std::string> shared = {dir + "/libdottab.so", dir + "/../datamodule/libdottab.so"};
  std::vector<std::string> files = {dir + "/dottab.res", dir + "/../datamodule/dottab.res"};
  // From /usr/local/bin, "/.." leads to /usr/local; from /usr/lib/cups/filter, "/../../.." leads
  // to /usr. The order here is the order of the search.
  for (const std::string& prefix : {dir + "/..", dir + "/../../..", std::string(kInstallPrefix)}) {
    shared.push_back(prefix + "/" + kInstallLibDir + "/dotgen/libdottab.so");
    files.push_back(prefix + "/" + kInstallDataDir + "/dotgen/dottab.res");
  }
  for (const std::string& candidate : shared) {
    // The first readable candidate settles the result: if it fails to load, its error is returned
    // and no later one is tried, so a damaged module is not hidden by another copy. Every library
    // place is tried before any .res file.
    if (access(candidate.c_str(), R_OK) == 0) return LoadShared(candidate, out, error);
  }
  for (const std::string& candidate : files) {
    if (access(candidate.c_str(), R_OK) == 0) return LoadFile(candidate, out, error);
  }
  *error = "no data module found next to the binary or in " + std::string(kInstallPrefix) +
           "; pass --module PATH";
  return false;
}

}  // namespace dotgen::host
