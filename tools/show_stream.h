// `dotgen show`: a dot stream back into plane files and previews, one folder a page.
#pragma once

#include <string>

namespace dotgen::host {

// Writes OUTDIR/pageN/inkCODE.pgm (or .pbm) and OUTDIR/pageN/preview.png for every
// page of the stream at `path`; returns the process exit code after one line per page
// on stdout, or one error line on stderr.
int RunShow(const std::string& path, const std::string& outDir);

}  // namespace dotgen::host
