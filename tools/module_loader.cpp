// Data module loading. A mapped file is checked against its real length before the
// library sees it; the library itself trusts the extent the image declares.
#include "module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "platform/resources.h"

namespace dotgen::host {
namespace {

#ifndef DOTGEN_INSTALL_PREFIX
#define DOTGEN_INSTALL_PREFIX "/usr/local"
#define DOTGEN_INSTALL_LIBDIR "lib"
#define DOTGEN_INSTALL_DATADIR "share"
#endif
constexpr const char* kInstallPrefix = DOTGEN_INSTALL_PREFIX;
constexpr const char* kInstallLibDir = DOTGEN_INSTALL_LIBDIR;  // relative to the prefix
constexpr const char* kInstallDataDir = DOTGEN_INSTALL_DATADIR;

std::string ExecutableDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool LoadShared(const std::string& path, LoadedModule* out, std::string* error) {
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    *error = "cannot load data module " + path + ": " + dlerror();
    return false;
  }
  void* image = dlsym(lib, "dottab_module");
  if (image == nullptr) {
    *error = path + " does not export dottab_module";
    return false;
  }
  out->image = image;
  out->path = path;
  return true;
}

bool LoadFile(const std::string& path, LoadedModule* out, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    *error = "cannot open data module " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  void* image = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    image = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (image == MAP_FAILED) {
    *error = "cannot map data module " + path;
    return false;
  }
  std::span<const uint8_t> bytes(static_cast<const uint8_t*>(image),
                                 static_cast<size_t>(st.st_size));
  if (!ResourceImageValid(bytes)) {
    *error = path + " is not a valid data module image";
    munmap(image, static_cast<size_t>(st.st_size));
    return false;
  }
  out->image = image;
  out->path = path;
  return true;
}

}  // namespace

bool LoadModule(const std::string& path, LoadedModule* out, std::string* error) {
  const std::string dir = ExecutableDir();
  if (!path.empty()) {
    std::string found = path;
    // A bare file name that is not in the working folder is looked for where the
    // default modules are: next to the binary, then in the build's datamodule folder.
    if (path.find('/') == std::string::npos && access(path.c_str(), R_OK) != 0) {
      for (const std::string& candidate : {dir + "/" + path, dir + "/../datamodule/" + path}) {
        if (access(candidate.c_str(), R_OK) == 0) {
          found = candidate;
          break;
        }
      }
    }
    return EndsWith(found, ".so") ? LoadShared(found, out, error) : LoadFile(found, out, error);
  }
  // Next to the binary and in the build tree; then in the installed tree, whose
  // prefix lies above bin/ (the host) or lib/cups/filter/ (the filter), or is the one
  // the build was configured for.
  std::vector<std::string> shared = {dir + "/libdottab.so", dir + "/../datamodule/libdottab.so"};
  std::vector<std::string> files = {dir + "/dottab.res", dir + "/../datamodule/dottab.res"};
  for (const std::string& prefix : {dir + "/..", dir + "/../../..", std::string(kInstallPrefix)}) {
    shared.push_back(prefix + "/" + kInstallLibDir + "/dotgen/libdottab.so");
    files.push_back(prefix + "/" + kInstallDataDir + "/dotgen/dottab.res");
  }
  for (const std::string& candidate : shared) {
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
