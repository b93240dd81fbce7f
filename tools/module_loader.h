// Finding and loading the data module: libdottab.so (dlopen) or dottab.res (mapped),
// next to the binary, in the build tree or in the installed tree.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dotgen::host {

struct LoadedModule {
  const void* image = nullptr;  // the resource image handed to the library
  std::string path;
};

// Loads PATH, or the default module next to the binary when PATH is empty. A bare
// file name (dottab_ext.res, libdottab_ext.so) not found in the working folder is
// taken from next to the binary, where the build puts both modules. The image is
// checked whole (CheckModuleImage) once, before anything reads it.
// On failure returns false with a one-line reason.
bool LoadModule(const std::string& path, LoadedModule* out, std::string* error);

// Checks the image of the module at `path` against its real length and the checksums
// beside it (dottab.sums for dottab.res and libdottab.so; see ResourceImageCheck). A
// module without its checksums is refused too. False with a one-line reason that names
// the module and the damaged resource.
bool CheckModuleImage(std::span<const uint8_t> image, const std::string& path,
                      std::string* error);

}  // namespace dotgen::host
