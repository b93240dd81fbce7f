// Design checks of the data-module generator: a broken table stops the build.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace dotgen::datamodule {

// The generator never writes a module that breaks its own design rules; a failed
// check names the rule and ends the program with status 2.
[[noreturn]] inline void DesignFailure(const char* what) {
  std::fprintf(stderr, "dottab generator: design check failed: %s\n", what);
  std::exit(2);
}

inline void Require(bool ok, const char* what) {
  if (!ok) DesignFailure(what);
}

}  // namespace dotgen::datamodule
