// The checksum resource of a data module: the CRC-32 of every other resource, by which
// a host checks a module it maps before handing it to the library.
#pragma once

#include "byte_writer.h"
#include "platform/resource_image_writer.h"

namespace dotgen::datamodule {

// The image of `writer` with its checksum resource added (type kChecksumResourceType,
// name kChecksumResourceName; the layout is in platform/resources.h): one record per
// other resource in directory order, each with zlib's CRC-32 of the resource's bytes.
// Every other resource keeps its bytes.
Bytes FinishWithChecksums(ResourceImageWriter writer);

}  // namespace dotgen::datamodule
