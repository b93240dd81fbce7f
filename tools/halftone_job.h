// The halftone command: a PNG through the public API into dot planes and a soft proof,
// on the classic rows or the extended ones.
#pragma once

#include "job_options.h"

namespace dotgen::host {

// Runs the job; prints progress on a terminal and a summary. Returns the process exit
// code; a failure is reported as one line on stderr and leaves no output file behind.
int RunHalftone(const JobOptions& options);

}  // namespace dotgen::host
