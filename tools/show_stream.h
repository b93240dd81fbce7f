// `dotgen show`: a dot stream back into plane files and previews, one folder a page.
#pragma once

#include <string>

namespace dotgen::host {

struct ShowOptions {
  std::string path;    // the stream; "-" is standard input
  std::string outDir;  // OUTDIR
  bool previewOnly = false;  // preview.png only, no plane files
};

// Writes OUTDIR/pageN/inkCODE.pgm (or .pbm) and OUTDIR/pageN/preview.png for every
// page of the stream. A page is written into OUTDIR/pageN.part and gets its name only
// once it is whole (a folder pageN from before is replaced); a page the stream cuts
// short leaves nothing. The preview is a soft proof on the paper the page's media
// number names in the default data module (the ink model's reference paper when the
// module does not name it). Returns the process exit code after one line per page on
// stdout, or one error line on stderr.
int RunShow(const ShowOptions& options);

}  // namespace dotgen::host
