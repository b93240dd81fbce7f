// Writes the sample test chart: grey and colour ramps, skin-like and saturated
// patches, fine lines and text-like edges.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_io.h"

using dotgen::host::RgbImage;

namespace {

// The chart as an 8-bit grey PNG: each pixel's grey (30 R + 59 G + 11 B) / 100.
bool WriteGrey(const std::string& path, const RgbImage& image, std::string* error) {
  dotgen::host::PngRowWriter writer;
  if (!writer.Open(path, image.width, image.height, error, dotgen::host::PngColour::kUntagged,
                   /*grey=*/true)) {
    return false;
  }
  std::vector<uint8_t> row(image.width);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* rgb = &image.pixels[size_t{y} * image.width * 3];
    for (uint32_t x = 0; x < image.width; ++x, rgb += 3) {
      row[x] = static_cast<uint8_t>((30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100);
    }
    if (!writer.WriteRow(row.data(), error)) return false;
  }
  return writer.Finish(error);
}

void Put(RgbImage* img, uint32_t x, uint32_t y, int r, int g, int b) {
  uint8_t* p = &img->pixels[(size_t{y} * img->width + x) * 3];
  p[0] = static_cast<uint8_t>(r);
  p[1] = static_cast<uint8_t>(g);
  p[2] = static_cast<uint8_t>(b);
}

// Plain fills for tests: white, black, or a grey ramp from black (left) to white.
void PaintPlain(RgbImage* img, const std::string& pattern) {
  const uint32_t last = img->width > 1 ? img->width - 1 : 1;
  for (uint32_t y = 0; y < img->height; ++y) {
    for (uint32_t x = 0; x < img->width; ++x) {
      const int v = pattern == "white"   ? 255
                    : pattern == "black" ? 0
                                         : static_cast<int>(255 * x / last);
      Put(img, x, y, v, v, v);
    }
  }
}

// The chart: eight bands of ramps, a hue sweep, patches, fine lines and edges.
void PaintChart(RgbImage* img) {
  const uint32_t w = img->width, h = img->height;
  const uint32_t last = w > 1 ? w - 1 : 1;  // ramps run from column 0 to this one
  auto put = [img](uint32_t x, uint32_t y, int r, int g, int b) { Put(img, x, y, r, g, b); };
  const uint32_t band = h >= 8 ? h / 8 : 1;  // charts under 8 lines show the first bands
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const int v = static_cast<int>(255 * x / last);
      const uint32_t b = y / band;
      if (b == 0) put(x, y, v, v, v);                        // grey ramp
      if (b == 1) put(x, y, 255 - v, 255, 255);              // cyan ramp
      if (b == 2) put(x, y, 255, 255 - v, 255);              // magenta ramp
      if (b == 3) put(x, y, 255, 255, 255 - v);              // yellow ramp
      if (b == 4) {                                          // hue sweep
        const double hue = 6.0 * x / w;
        const int sector = static_cast<int>(hue);
        const int f = static_cast<int>(255 * (hue - sector));
        const int rgb[6][3] = {{255, f, 0}, {255 - f, 255, 0}, {0, 255, f},
                               {0, 255 - f, 255}, {f, 0, 255}, {255, 0, 255 - f}};
        put(x, y, rgb[sector % 6][0], rgb[sector % 6][1], rgb[sector % 6][2]);
      }
      if (b == 5) {                                          // patches
        static const int kPatches[8][3] = {{233, 190, 160}, {198, 134, 103}, {141, 85, 60},
                                           {255, 0, 0},     {0, 160, 0},     {0, 60, 200},
                                           {40, 40, 40},    {128, 128, 128}};
        const int* c = kPatches[(8 * x / w) % 8];
        put(x, y, c[0], c[1], c[2]);
      }
      if (b == 6) {                                          // fine lines
        const uint32_t period = 2 + 6 * x / w;
        const bool on = (x % period) == 0 || (y % period) == 0;
        put(x, y, on ? 0 : 255, on ? 0 : 255, on ? 0 : 255);
      }
      if (b >= 7) {                                          // text-like edges
        const uint32_t cx = x % 48, cy = (y - 7 * band) % 48;
        const bool stroke = (cx >= 8 && cx < 12) || (cy >= 8 && cy < 12 && cx < 36) ||
                            (cy >= 30 && cy < 34 && cx < 30);
        put(x, y, stroke ? 10 : 250, stroke ? 10 : 250, stroke ? 30 : 250);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: make_chart OUT.png [WIDTH HEIGHT [chart|grey-chart|white|black|ramp]]\n");
    return 2;
  }
  RgbImage img;
  img.width = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[2])) : 2400;
  img.height = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 1200;
  img.pixels.assign(size_t{img.width} * img.height * 3, 255);
  const std::string pattern = argc > 4 ? argv[4] : "chart";
  if (pattern == "chart" || pattern == "grey-chart") {
    PaintChart(&img);
  } else {
    PaintPlain(&img, pattern);
  }
  std::string error;
  const bool written = pattern == "grey-chart" ? WriteGrey(argv[1], img, &error)
                                               : dotgen::host::WritePng(argv[1], img, &error);
  if (!written) {
    std::fprintf(stderr, "make_chart: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
