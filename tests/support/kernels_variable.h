// Test helper: DOTGEN_KERNELS set for one scope, so that the engines created in it take
// the kernel forms of that level.
#pragma once

#include <cstdlib>
#include <string>

namespace dotgen::testing {

// Sets DOTGEN_KERNELS for one scope and puts back what it was.
class KernelsVariable {
 public:
  explicit KernelsVariable(const char* value) {
    const char* old = std::getenv("DOTGEN_KERNELS");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv("DOTGEN_KERNELS", value, 1);
    } else {
      unsetenv("DOTGEN_KERNELS");
    }
  }
  ~KernelsVariable() {
    if (had_) {
      setenv("DOTGEN_KERNELS", old_.c_str(), 1);
    } else {
      unsetenv("DOTGEN_KERNELS");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace dotgen::testing
