// The resource script of a data module: the same resources as its resource image,
// for a resource compiler (windres) that builds the module as a resource-only
// Windows library.
#pragma once

#include <string>

#include "byte_writer.h"

namespace dotgen::datamodule {

// For the image written to IMAGE_PATH (e.g. out/dottab.res) writes the script
// out/dottab.rc and, in the folder out/dottab.rc.d, one file of bytes per resource.
// Each resource keeps its numeric type and name; the script names its files relative
// to its own folder. False with a message on stderr when the image is not a valid
// resource image or a file cannot be written.
bool WriteResourceScript(const std::string& imagePath, const Bytes& image);

// The script's path for an image path: the extension (if any) replaced by ".rc".
std::string ResourceScriptPath(const std::string& imagePath);

}  // namespace dotgen::datamodule
