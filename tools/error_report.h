// How the programs report a failure: the dotgen commands as one "dotgen: " line, the
// CUPS filter as one "ERROR: " line, which CUPS shows the user.
#pragma once

#include <string>

namespace dotgen::host {

// Exit codes of the dotgen commands.
constexpr int kJobFailed = 1;
constexpr int kUsageError = 2;

// Prints "dotgen: MESSAGE" on stderr and returns exitCode.
int CommandFailure(const std::string& message, int exitCode = kJobFailed);

// Prints "ERROR: MESSAGE" on stderr and returns 1, the filter's exit code for a failed
// job.
int FilterFailure(const std::string& message);

}  // namespace dotgen::host
