// The ID table text of the data module (table 0).
#pragma once

#include <cstdint>
#include <string>

namespace dotgen::datamodule {

inline constexpr size_t kIdTableBytes = 4686;

// The table text, CR LF line ends, exactly kIdTableBytes long.
std::string IdTableText();

// Media number of a media name (100 + its position in the media list).
int32_t MediaNumberOf(const char* mediaName);

}  // namespace dotgen::datamodule
