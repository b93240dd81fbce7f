// Colour-conversion blocks of the data module: C, M, Y, K amounts to eight inks.
#pragma once

#include <cstdint>
#include <memory>

#include "byte_writer.h"
#include "print_modes.h"

namespace dotgen::datamodule {

inline constexpr int32_t kClutInputs = 4;
inline constexpr int32_t kClutPlanes = 8;
inline constexpr int32_t kClutGrid = 17;
inline constexpr uint8_t kClutPositions[kClutGrid] = {0,   20,  38,  57,  75,  93,  111, 128, 145,
                                                      162, 178, 193, 208, 222, 235, 247, 255};
// Ink code of each plane: cyan, light cyan, magenta, light magenta, yellow, black,
// grey, light grey.
inline constexpr uint8_t kClutPlaneCodes[kClutPlanes] = {1, 4, 2, 5, 3, 0, 14, 15};
inline constexpr uint32_t kCmmBlockBytes = 668428;

// The separation of a medium: C, M, Y, K amounts (0..1, 0 = no colorant) to the
// eight inks of the look-up table's planes (0..1 of a full dot). How it is made is
// told in colour_tables.cpp.
class Separation {
 public:
  explicit Separation(const Media& media);
  ~Separation();
  Separation(const Separation&) = delete;
  Separation& operator=(const Separation&) = delete;

  void Inks(double c, double m, double y, double k, double out[kClutPlanes]) const;

  struct Model;

 private:
  std::unique_ptr<Model> model_;
};

// The "RK" block of a medium with its look-up table in pixel-major order (the order
// the readers use; the packed form is stored plane by plane).
Bytes CmmBlock(const Media& media);

}  // namespace dotgen::datamodule
