// The checksums of a data module, kept beside it (dottab.sums next to dottab.res and
// libdottab.so), by which a host checks a module before handing it to the library.
#pragma once

#include <string>

#include "byte_writer.h"

namespace dotgen::datamodule {

// The checksums of `image` (the layout is in platform/resources.h): the image's length
// and entry count, then one record per resource in directory order with zlib's CRC-32
// of the resource's bytes.
Bytes ImageChecksums(const Bytes& image);

// Where the checksums of the module at `path` lie: beside it, named after the module
// without "lib" and the extension (dottab.res and libdottab.so: dottab.sums). The
// generator writes them there and the host's module loader reads them from there.
inline std::string ChecksumPathOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const bool library = name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (library && name.rfind("lib", 0) == 0 && name.size() > 3) name.erase(0, 3);
  return dir + name + ".sums";
}

}  // namespace dotgen::datamodule
