// The raster filter. Per page: the header is checked and mapped to a print setting,
// a reader thread decodes and converts raster lines into bands while this thread
// halftones them on the job's one context and spools the packed lines; the page goes
// to the output only once it is whole.
#include "raster_filter.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "dot_stream.h"
#include "dotgen/dotgen.h"
#include "module_loader.h"
#include "raster_convert.h"
#include "settings.h"
#include "slot_queue.h"
#include "status_names.h"

namespace dotgen::host {
namespace {

constexpr int32_t kDefaultDocType = 4;  // "BASE"
constexpr int32_t kScreenMethod = 3;
constexpr int32_t kInputColorants = 4;
constexpr int kBandSlots = 4;
constexpr size_t kBandBytes = 512 << 10;     // aim for an input band of this size
constexpr size_t kSpoolMemory = 256u << 20;  // a page beyond this goes to a temporary file

int Error(const std::string& message) {
  std::fprintf(stderr, "ERROR: %s\n", message.c_str());
  return 1;
}

std::string StatusText(const char* call, int32_t status) {
  return std::string(call) + " failed with " + StatusName(status) + " (" + std::to_string(status) +
         ")";
}

bool WriteAll(int fd, const uint8_t* data, size_t n, std::string* error) {
  while (n > 0) {
    const ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      *error = std::string("cannot write the dot stream: ") + std::strerror(errno);
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Holds one page until it is whole. The halftone calls write straight into the spool's
// memory: blocks of at least 16 MiB, kept from page to page and backed by huge pages
// where the kernel offers them. Past kSpoolMemory the blocks go to an unlinked
// temporary file under $TMPDIR (which CUPS points at its own spool folder) and are
// filled again.
class PageSpool {
 public:
  PageSpool() = default;
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;
  ~PageSpool() {
    for (Block& block : blocks_) std::free(block.bytes);
    if (file_ >= 0) close(file_);
  }

  // Space for the next n bytes of the page, or null with a reason.
  uint8_t* Reserve(size_t n, std::string* error) {
    if (current_ < blocks_.size() && blocks_[current_].size - blocks_[current_].used >= n) {
      return Take(n);
    }
    if (current_ < blocks_.size() && blocks_[current_].used > 0) ++current_;
    if (current_ == blocks_.size()) {
      if (held_ + std::max(kBlockBytes, n) > kSpoolMemory && held_ > 0) {
        if (!Spill(error)) return nullptr;
        return Reserve(n, error);
      }
      Block block;
      block.size = std::max(kBlockBytes, n);
      block.bytes = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, RoundUp(block.size)));
      if (block.bytes == nullptr) {
        *error = "cannot hold the page in memory";
        return nullptr;
      }
      madvise(block.bytes, RoundUp(block.size), MADV_HUGEPAGE);
      held_ += block.size;
      blocks_.push_back(block);
    } else if (blocks_[current_].size < n) {
      if (!Spill(error)) return nullptr;
      Block& block = blocks_[0];
      std::free(block.bytes);
      held_ -= block.size;
      block.size = n;
      block.bytes = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, RoundUp(n)));
      if (block.bytes == nullptr) {
        *error = "cannot hold the page in memory";
        return nullptr;
      }
      held_ += n;
    }
    return Take(n);
  }

  // Writes everything held to fd and empties the spool.
  bool CommitTo(int fd, std::string* error) {
    if (fileBytes_ > 0) {
      if (lseek(file_, 0, SEEK_SET) != 0) {
        *error = "cannot read the spooled page back";
        return false;
      }
      std::vector<uint8_t> chunk(4u << 20);
      for (uint64_t left = fileBytes_; left > 0;) {
        const ssize_t r = read(file_, chunk.data(), std::min<uint64_t>(left, chunk.size()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          *error = "cannot read the spooled page back";
          return false;
        }
        if (!WriteAll(fd, chunk.data(), static_cast<size_t>(r), error)) return false;
        left -= static_cast<uint64_t>(r);
      }
    }
    for (size_t i = 0; i <= current_ && i < blocks_.size(); ++i) {
      if (!WriteAll(fd, blocks_[i].bytes, blocks_[i].used, error)) return false;
    }
    Clear();
    return true;
  }

  void Clear() {
    for (Block& block : blocks_) block.used = 0;
    current_ = 0;
    if (file_ >= 0 && fileBytes_ > 0 && ftruncate(file_, 0) == 0) lseek(file_, 0, SEEK_SET);
    fileBytes_ = 0;
  }

 private:
  static constexpr size_t kBlockBytes = 16u << 20;
  static constexpr size_t kHugePage = 2u << 20;

  struct Block {
    uint8_t* bytes = nullptr;
    size_t size = 0, used = 0;
  };

  static size_t RoundUp(size_t n) { return (n + kHugePage - 1) / kHugePage * kHugePage; }

  uint8_t* Take(size_t n) {
    Block& block = blocks_[current_];
    uint8_t* at = block.bytes + block.used;
    block.used += n;
    return at;
  }

  // Moves what the blocks hold to the file and starts filling them again.
  bool Spill(std::string* error) {
    if (file_ < 0 && !OpenFile(error)) return false;
    for (size_t i = 0; i <= current_ && i < blocks_.size(); ++i) {
      if (!WriteAll(file_, blocks_[i].bytes, blocks_[i].used, error)) {
        *error = "cannot spool the page: " + *error;
        return false;
      }
      fileBytes_ += blocks_[i].used;
      blocks_[i].used = 0;
    }
    current_ = 0;
    return true;
  }

  bool OpenFile(std::string* error) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                       "/rastertodotgen-XXXXXX";
    file_ = mkstemp(path.data());
    if (file_ < 0) {
      *error = "cannot create a spool file in " + path.substr(0, path.rfind('/')) + ": " +
               std::strerror(errno);
      return false;
    }
    unlink(path.c_str());
    return true;
  }

  std::vector<Block> blocks_;
  size_t current_ = 0;  // the block being filled
  size_t held_ = 0;     // bytes of all blocks
  int file_ = -1;
  uint64_t fileBytes_ = 0;
};

// The raster input. Besides reading, it notes how the input ended, so that the end of
// the job can be told from a page header that is cut short: libcups asks for a whole
// header when it holds no bytes of the next one, and for less when it holds some.
struct Input {
  int fd = -1;
  uint64_t delivered = 0;  // bytes handed to libcups
  size_t endRequest = 0;   // bytes libcups asked for when the input ended, 0 before that
  int readError = 0;
};

ssize_t ReadInput(void* context, unsigned char* buffer, size_t length) {
  Input* in = static_cast<Input*>(context);
  for (;;) {
    const ssize_t n = read(in->fd, buffer, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      in->readError = errno;
      return -1;
    }
    if (n == 0 && in->endRequest == 0) in->endRequest = length;
    in->delivered += static_cast<uint64_t>(n);
    return n;
  }
}

// What a page header asks for, once checked.
struct RasterPage {
  uint32_t width = 0, height = 0;
  uint32_t hRes = 0, vRes = 0;
  RasterColours colours = RasterColours::kCmyk;
  uint32_t bytesPerLine = 0;
  std::string media;  // MediaType, may be empty
};

std::string CheckRasterHeader(const cups_page_header2_t& h, RasterPage* page) {
  if (h.cupsWidth == 0 || h.cupsHeight == 0) {
    return "the page has a width of " + std::to_string(h.cupsWidth) + " and a height of " +
           std::to_string(h.cupsHeight) + " pixels";
  }
  unsigned bytesPerPixel = 0;
  if (!RasterColoursOf(h.cupsColorSpace, &page->colours, &bytesPerPixel)) {
    return "colour space " + std::to_string(h.cupsColorSpace) +
           " is not taken (CMYK, KCMY, RGB, sRGB, W and K are)";
  }
  if (h.cupsColorOrder != CUPS_ORDER_CHUNKED) {
    return "colour order " + std::to_string(h.cupsColorOrder) + " is not taken (chunked is)";
  }
  if (h.cupsBitsPerColor != 8 || h.cupsBitsPerPixel != 8 * bytesPerPixel) {
    return std::to_string(h.cupsBitsPerColor) + " bits per colour and " +
           std::to_string(h.cupsBitsPerPixel) + " per pixel are not taken (8 per colour are)";
  }
  if (h.cupsWidth > kMaxPageWidth || h.cupsHeight > kMaxPageHeight ||
      uint64_t{h.cupsWidth} * h.cupsHeight > kMaxPagePixels) {
    return "a page of " + std::to_string(h.cupsWidth) + "x" + std::to_string(h.cupsHeight) +
           " pixels is larger than the filter takes (at most " + std::to_string(kMaxPageWidth) +
           " wide, " + std::to_string(kMaxPageHeight) + " high, 2^31 pixels)";
  }
  if (uint64_t{h.cupsBytesPerLine} != uint64_t{h.cupsWidth} * bytesPerPixel) {
    return "the header gives " + std::to_string(h.cupsBytesPerLine) + " bytes per line for " +
           std::to_string(h.cupsWidth) + " pixels";
  }
  if (h.HWResolution[0] == 0 || h.HWResolution[1] == 0 || h.HWResolution[0] > 100000 ||
      h.HWResolution[1] > 100000) {
    return "a resolution of " + std::to_string(h.HWResolution[0]) + "x" +
           std::to_string(h.HWResolution[1]);
  }
  page->width = h.cupsWidth;
  page->height = h.cupsHeight;
  page->hRes = h.HWResolution[0];
  page->vRes = h.HWResolution[1];
  page->bytesPerLine = h.cupsBytesPerLine;
  page->media.assign(h.MediaType, strnlen(h.MediaType, sizeof h.MediaType));
  return {};
}

// The media number a MediaType names (matched to the ID table's media names without
// regard to case), 0 for none.
bool MediaNumberOf(const ModuleSettings& settings, const std::string& name, int32_t* number) {
  *number = 0;
  if (name.empty()) return true;
  for (int32_t r = 0; r < settings.rowCount; ++r) {
    const IdTableRow& row = settings.store->rows[r];
    if (strcasecmp(row.mediaName, name.c_str()) == 0) {
      *number = row.mediaNumber;
      return true;
    }
  }
  return false;
}

// Lines per band: even, so that two-line calls never straddle bands; 2 to 64.
uint32_t BandLines(uint32_t width) {
  const size_t lines = kBandBytes / (size_t{width} * 4);
  return static_cast<uint32_t>(std::clamp<size_t>(lines & ~size_t{1}, 2, 64));
}

struct Band {
  std::vector<uint8_t> input;  // 4 bytes per pixel
  uint32_t first = 0, rows = 0;
};

// One page's hand-over between the reader thread and the halftone loop.
struct PagePipeline {
  std::vector<Band> bands;
  SlotQueue free, full;
  std::mutex mutex;
  std::string error;

  void Fail(const std::string& message) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (error.empty()) error = message;
    }
    free.Abort();
    full.Abort();
  }
};

void ReadPage(PagePipeline* p, cups_raster_t* raster, const Input* input, const RasterPage& page,
              uint32_t bandLines, uint32_t pageNumber) {
  std::vector<uint8_t> line(page.bytesPerLine);
  for (uint32_t first = 0; first < page.height; first += bandLines) {
    int slot = 0;
    if (!p->free.Take(&slot)) return;
    Band& band = p->bands[slot];
    band.first = first;
    band.rows = std::min(bandLines, page.height - first);
    for (uint32_t r = 0; r < band.rows; ++r) {
      uint8_t* dst = &band.input[size_t{r} * page.width * 4];
      const bool direct = page.colours == RasterColours::kCmyk;
      if (cupsRasterReadPixels(raster, direct ? dst : line.data(), page.bytesPerLine) !=
          page.bytesPerLine) {
        return p->Fail("the raster ends in line " + std::to_string(first + r + 1) + " of " +
                       std::to_string(page.height) + " of page " + std::to_string(pageNumber) +
                       (input->readError ? std::string(": ") + std::strerror(input->readError)
                                         : std::string()));
      }
      if (!direct) ConvertRasterRow(page.colours, line.data(), page.width, dst);
    }
    p->full.Put(slot);
  }
  p->full.Close();
}

// The job's context, made again only when a page needs another setting or is wider.
struct JobContext {
  HtContext* context = nullptr;
  int32_t row = -1;
  uint32_t maxWidth = 0;
  ~JobContext() {
    if (context != nullptr) VuveEnd(context);
  }
};

}  // namespace

int RunRasterFilter(const FilterOptions& o, int inFd, int outFd) {
  std::string error;
  LoadedModule module;
  if (!LoadModule(o.module, &module, &error)) return Error(error);
  ModuleSettings settings;
  if (!ReadSettings(module.image, &settings, &error)) return Error(error);
  if (o.bits != 1 && o.bits != 2) return Error("DotgenBits takes 1 or 2");
  const int32_t planeCount = HalftoneOutColorNum(o.inkSetRow);
  if (planeCount <= 0 || planeCount > static_cast<int32_t>(kMaxPlanes)) {
    return Error("DotgenInkSet " + std::to_string(o.inkSetRow) + " has no output planes");
  }

  Input input;
  input.fd = inFd;
  cups_raster_t* raster = cupsRasterOpenIO(ReadInput, &input, CUPS_RASTER_READ);
  if (raster == nullptr) return Error("the input is not a CUPS raster");
  struct CloseRaster {
    cups_raster_t* r;
    ~CloseRaster() { cupsRasterClose(r); }
  } closeRaster{raster};

  JobContext job;
  PageSpool spool;
  uint32_t pages = 0;
  for (;;) {
    const uint32_t pageNumber = pages + 1;
    cups_page_header2_t header;
    const uint64_t deliveredBefore = input.delivered;
    if (!cupsRasterReadHeader2(raster, &header)) {
      const bool clean = input.endRequest != 0 && input.delivered == deliveredBefore &&
                         (input.endRequest == sizeof(cups_page_header2_t) ||
                          input.endRequest == sizeof(cups_page_header_t));
      if (!clean || input.readError != 0) {
        return Error("the header of page " + std::to_string(pageNumber) +
                     (input.readError != 0 ? std::string(" cannot be read: ") +
                                                 std::strerror(input.readError)
                                           : std::string(" is cut short or not valid")));
      }
      break;
    }
    RasterPage page;
    const std::string problem = CheckRasterHeader(header, &page);
    if (!problem.empty()) return Error("page " + std::to_string(pageNumber) + ": " + problem);
    int32_t media = 0;
    if (!MediaNumberOf(settings, page.media, &media)) {
      return Error("page " + std::to_string(pageNumber) + ": media type \"" + page.media +
                   "\" is not served by the data module");
    }
    const int32_t row =
        FindRow(settings, SettingsRequest{static_cast<int32_t>(page.hRes),
                                          static_cast<int32_t>(page.vRes), o.bits, media});
    if (row < 0) {
      return Error("page " + std::to_string(pageNumber) + ": no print setting serves " +
                   std::to_string(page.hRes) + "x" + std::to_string(page.vRes) + " dpi, " +
                   std::to_string(o.bits) + "-bit dots" +
                   (page.media.empty() ? std::string() : ", media " + page.media));
    }
    const IdTableRow& setting = settings.store->rows[row];

    TableSetParams tableSet{};
    tableSet.mediaNumber = setting.mediaNumber;
    tableSet.subType = setting.subType;
    tableSet.docType = kDefaultDocType;
    EngineParams engine{};
    engine.halftoneKind = kScreenMethod;
    engine.inputKind = kInputColorants;
    engine.inkSetRow = o.inkSetRow;
    engine.hRes = setting.hRes;
    engine.vRes = setting.vRes;
    engine.outBits = setting.outBit;
    engine.maxWidth = static_cast<int32_t>(page.width);
    HtInitParams init{};
    init.tableSetA = &tableSet;
    init.engineParams = &engine;
    init.dataModule = module.image;

    PageHeader out;
    out.page = pageNumber;
    out.width = page.width;
    out.height = page.height;
    out.hRes = static_cast<uint32_t>(setting.hRes);
    out.vRes = static_cast<uint32_t>(setting.vRes);
    out.bits = static_cast<uint32_t>(setting.outBit);
    out.planeCount = static_cast<uint32_t>(planeCount);
    out.planeStride = PlaneStride(page.width, out.bits);
    out.mediaNumber = static_cast<uint32_t>(setting.mediaNumber);
    out.inkSetRow = static_cast<uint32_t>(o.inkSetRow);
    if (HalftoneOutColorOrder(out.inkCodes, planeCount, 1, &init) != planeCount) {
      return Error("the ink order of ink-set row " + std::to_string(o.inkSetRow) +
                   " cannot be read");
    }

    if (job.context == nullptr || job.row != row || job.maxWidth < page.width) {
      if (job.context != nullptr) {
        const int32_t status = VuveEnd(job.context);
        job.context = nullptr;
        if (status != HT_OK) return Error(StatusText("VuveEnd", status));
      }
      const int32_t status = VuveInit(&job.context, 1, &init);
      if (status != HT_OK) {
        return Error("page " + std::to_string(pageNumber) + ": the setting of row " +
                     std::to_string(row) + " with ink-set row " + std::to_string(o.inkSetRow) +
                     " is not served: " + StatusText("VuveInit", status));
      }
      job.row = row;
      job.maxWidth = page.width;
    }
    std::fprintf(stderr, "INFO: page %u: %ux%u pixels at %dx%d dpi, %d-bit dots, %d inks, %s\n",
                 pageNumber, page.width, page.height, setting.hRes, setting.vRes, setting.outBit,
                 planeCount, setting.mediaName);

    uint8_t* headerBytes = spool.Reserve(kPageHeaderBytes, &error);
    if (headerBytes == nullptr) return Error(error);
    EncodePageHeader(out, headerBytes);

    const uint32_t bandLines = BandLines(page.width);
    const size_t lineBytes = static_cast<size_t>(out.LineBytes());
    PagePipeline p;
    p.bands.resize(kBandSlots);
    for (int i = 0; i < kBandSlots; ++i) {
      p.bands[i].input.resize(size_t{bandLines} * page.width * 4);
      p.free.Put(i);
    }
    std::vector<uint8_t> spare(lineBytes);  // row 1 of a one-line call
    std::thread reader(ReadPage, &p, raster, &input, std::cref(page), bandLines, pageNumber);
    uint32_t next = 0;
    int32_t status = HT_OK;
    int slot = 0;
    while (next < page.height && p.full.Take(&slot)) {
      const Band& band = p.bands[slot];
      uint8_t* packed = spool.Reserve(band.rows * lineBytes, &error);
      if (packed == nullptr) {
        p.Fail(error);
        break;
      }
      std::memset(packed, 0, band.rows * lineBytes);
      for (uint32_t y = band.first; y < band.first + band.rows && status == HT_OK; y += 2) {
        const int32_t rows = y + 1 < page.height ? 2 : 1;
        const size_t at = y - band.first;
        const uint8_t* inRows[2] = {&band.input[at * page.width * 4],
                                    &band.input[(at + rows - 1) * page.width * 4]};
        uint8_t* outRows[2] = {packed + at * lineBytes,
                               rows == 2 ? packed + (at + 1) * lineBytes : spare.data()};
        status = Halftone(job.context, inRows, outRows, static_cast<int32_t>(out.planeStride), 0,
                          static_cast<int32_t>(page.width), 0, rows, static_cast<int32_t>(y), 0,
                          0);
      }
      next = band.first + band.rows;
      p.free.Put(slot);
      if (status != HT_OK) {
        p.Fail(StatusText("Halftone", status));
        break;
      }
    }
    reader.join();
    if (!p.error.empty()) return Error(p.error);
    if (next != page.height) return Error("page " + std::to_string(pageNumber) + " ended early");
    status = HalftonePageEnd(job.context);
    if (status != HT_OK) return Error(StatusText("HalftonePageEnd", status));

    if (pages == 0) {
      uint8_t fileHeader[kFileHeaderBytes];
      EncodeFileHeader(fileHeader);
      if (!WriteAll(outFd, fileHeader, sizeof fileHeader, &error)) return Error(error);
    }
    if (!spool.CommitTo(outFd, &error)) return Error(error);
    pages = pageNumber;
    std::fprintf(stderr, "PAGE: %u 1\n", pageNumber);
  }
  if (pages == 0) return Error("the raster holds no page");
  uint8_t end[kEndRecordBytes];
  EncodeEndRecord(pages, end);
  if (!WriteAll(outFd, end, sizeof end, &error)) return Error(error);
  std::fprintf(stderr, "INFO: %u page(s) halftoned\n", pages);
  return 0;
}

}  // namespace dotgen::host
