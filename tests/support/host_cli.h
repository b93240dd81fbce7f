// The dotgen host as the tests run it: the built binary through a pipe, PNGs written
// with libpng exactly as described, and the plane files read back.
#pragma once

#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dotgen::test_host {

struct CliRun {
  int exitCode;
  std::string out;  // stdout and stderr together
};

// Runs `program ARGS` through the shell, stdout and stderr together.
inline CliRun RunDotgenAt(const std::string& program, const std::string& args) {
  const std::string command = program + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  CliRun run{-1, ""};
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline CliRun RunDotgen(const std::string& args) { return RunDotgenAt(DOTGEN_CLI, args); }

inline int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Dot codes of a plane file: one byte per pixel (PGM) or one bit (PBM).
inline std::vector<uint8_t> PlaneCodes(const std::string& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 1;
  in >> magic >> *width >> *height;
  if (magic == "P5") in >> maxval;
  in.get();
  std::vector<uint8_t> codes(static_cast<size_t>(*width) * *height);
  if (magic == "P5") {
    in.read(reinterpret_cast<char*>(codes.data()), static_cast<std::streamsize>(codes.size()));
  } else {
    const int rowBytes = (*width + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < *height; ++y) {
      in.read(reinterpret_cast<char*>(row.data()), rowBytes);
      for (int x = 0; x < *width; ++x)
        codes[size_t(y) * *width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return codes;
}

// A PNG written with libpng exactly as described: `samples` holds every channel of
// every pixel, row by row, at the file's bit depth.
struct TestPng {
  int width = 0, height = 0;
  int depth = 8;
  int colourType = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;  // tRNS entries of a palette image
  std::vector<uint16_t> samples;
  // Colour-space chunks: an iCCP profile, an sRGB chunk, a gAMA file gamma (0: none).
  std::vector<uint8_t> iccProfile;
  bool srgb = false;
  double gamma = 0;
};

inline TestPng Layout(int width, int height, int depth = 8, int colourType = PNG_COLOR_TYPE_RGB) {
  TestPng image;
  image.width = width;
  image.height = height;
  image.depth = depth;
  image.colourType = colourType;
  return image;
}

inline int Channels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    default:
      return 1;  // grey, palette
  }
}

// The libpng part, apart from C++ objects so that its error jump skips no destructor.
inline bool WritePngRows(FILE* file, const TestPng& image, png_bytepp rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, image.depth, image.colourType,
               image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.palette.empty()) {
    png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
  }
  if (!image.paletteAlpha.empty()) {
    png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()),
                 nullptr);
  }
  if (!image.iccProfile.empty()) {
    png_set_iCCP(png, info, "test profile", PNG_COMPRESSION_TYPE_BASE, image.iccProfile.data(),
                 static_cast<png_uint_32>(image.iccProfile.size()));
  }
  if (image.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (image.gamma > 0) png_set_gAMA(png, info, image.gamma);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

inline bool WriteTestPng(const std::string& path, const TestPng& image) {
  const int perRow = image.width * Channels(image.colourType);
  std::vector<std::vector<png_byte>> rows(image.height,
                                          std::vector<png_byte>((perRow * image.depth + 7) / 8));
  for (int y = 0; y < image.height; ++y) {
    for (int i = 0; i < perRow; ++i) {
      const uint16_t v = image.samples[size_t(y) * perRow + i];
      if (image.depth == 16) {
        rows[y][2 * i] = static_cast<png_byte>(v >> 8);
        rows[y][2 * i + 1] = static_cast<png_byte>(v);
      } else {
        const int bit = i * image.depth;  // samples below 8 bits fill a byte from the top
        rows[y][bit / 8] |= static_cast<png_byte>(v << (8 - image.depth - bit % 8));
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = WritePngRows(file, image, pointers.data());
  return std::fclose(file) == 0 && ok;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string Plane(const std::string& dir, int ink, int bits) {
  return dir + "/ink" + std::to_string(ink) + (bits == 2 ? ".pgm" : ".pbm");
}

// An 8-bit RGB picture of one colour.
inline TestPng FlatPng(int width, int height, uint16_t r, uint16_t g, uint16_t b) {
  TestPng image = Layout(width, height);
  for (int i = 0; i < width * height; ++i) image.samples.insert(image.samples.end(), {r, g, b});
  return image;
}

// An 8-bit RGB PNG read whole through libpng's simplified interface; empty on failure.
struct RgbPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

inline RgbPicture ReadRgbPng(const std::string& path) {
  RgbPicture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels = std::move(pixels);
  return picture;
}

// Whether a PNG carries an sRGB chunk.
inline bool HasSrgbChunk(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool found = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    found = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return found;
}

}  // namespace dotgen::test_host
