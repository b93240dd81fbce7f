// The ID table text of the data module (table 0).
#pragma once

#include <cstdint>
#include <string>

namespace dotgen::datamodule {

inline constexpr size_t kIdTableBytes = 4686;

// The table text, CR LF line ends, exactly kIdTableBytes long.
std::string IdTableText();

// The extended module's table text: the same head, header, name lists, default
// and area line, the rows of ExtendedModes() (document type EXTEND), then the
// classic rows of ClassicExtRows() (document type BASE), no ICC section.
std::string ExtendedIdTableText();

// Media number of a media name (100 + its position in the media list).
int32_t MediaNumberOf(const char* mediaName);

}  // namespace dotgen::datamodule
