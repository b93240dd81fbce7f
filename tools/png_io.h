// PNG input (8 or 16 bit, grey, RGB, RGBA; read as 8-bit RGB) and RGB output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dotgen::host {

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // 3 bytes per pixel, row by row
};

bool ReadPng(const std::string& path, RgbImage* image, std::string* error);
bool WritePng(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace dotgen::host
