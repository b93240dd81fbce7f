// The dot stream's writer: a spool that holds one page, in memory up to a limit and in
// a temporary file beyond it, and the records around the pages.
#include "dot_stream_sink.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace dotgen::host {
namespace {

constexpr size_t kSpoolMemory = 256u << 20;  // a page beyond this goes to a temporary file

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

// An unlinked file under $TMPDIR (CUPS points it at its own spool folder), or -1 with
// a reason.
int TemporaryFile(std::string* error) {
  const char* dir = std::getenv("TMPDIR");
  std::string path =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/rastertodotgen-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    *error = "cannot create a spool file in " + path.substr(0, path.rfind('/')) + ": " +
             std::strerror(errno);
    return -1;
  }
  unlink(path.c_str());
  return fd;
}

// Copies n bytes from the current place of `from` to `to`.
bool CopyBytes(int from, int to, uint64_t n, std::string* error) {
  std::vector<uint8_t> chunk(4u << 20);
  while (n > 0) {
    const ssize_t r = read(from, chunk.data(), std::min<uint64_t>(n, chunk.size()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      *error = "cannot read the spooled pages back";
      return false;
    }
    if (!WriteAll(to, chunk.data(), static_cast<size_t>(r), error)) return false;
    n -= static_cast<uint64_t>(r);
  }
  return true;
}

}  // namespace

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

  // Writes everything held to fd; the spool keeps it until Clear.
  bool CopyTo(int fd, std::string* error) {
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
    return true;
  }

  // Bytes held.
  uint64_t size() const {
    uint64_t n = fileBytes_;
    for (size_t i = 0; i <= current_ && i < blocks_.size(); ++i) n += blocks_[i].used;
    return n;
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
    file_ = TemporaryFile(error);
    return file_ >= 0;
  }

  std::vector<Block> blocks_;
  size_t current_ = 0;  // the block being filled
  size_t held_ = 0;     // bytes of all blocks
  int file_ = -1;
  uint64_t fileBytes_ = 0;
};

DotStreamSink::DotStreamSink(int fd, uint32_t copies, bool collate)
    : fd_(fd), copies_(copies == 0 ? 1 : copies), collate_(collate),
      spool_(std::make_unique<PageSpool>()) {}
DotStreamSink::~DotStreamSink() {
  if (jobFile_ >= 0) close(jobFile_);
}

bool DotStreamSink::BeginPage(const PageHeader& header, std::string* error) {
  (void)error;
  header_ = header;
  return true;
}

bool DotStreamSink::AddLines(uint8_t* packed, size_t lineBytes, uint32_t rows, std::string* error) {
  uint8_t* at = spool_->Reserve(rows * lineBytes, error);
  if (at == nullptr) return false;
  std::memcpy(at, packed, rows * lineBytes);
  return true;
}

// The page held in the spool as the stream's next page.
bool DotStreamSink::WritePage(std::string* error) {
  if (pages_ == 0) {
    uint8_t fileHeader[kFileHeaderBytes];
    EncodeFileHeader(fileHeader);
    if (!WriteAll(fd_, fileHeader, sizeof fileHeader, error)) return false;
  }
  PageHeader h = header_;
  h.page = pages_ + 1;
  uint8_t bytes[kPageHeaderBytes];
  EncodePageHeader(h, bytes);
  if (!WriteAll(fd_, bytes, sizeof bytes, error) || !spool_->CopyTo(fd_, error)) return false;
  ++pages_;
  return true;
}

bool DotStreamSink::EndPage(std::string* error) {
  const bool keep = copies_ > 1 && collate_;
  if (keep) {
    // The page header goes first, so that the copies need nothing but this file.
    if (jobFile_ < 0 && (jobFile_ = TemporaryFile(error)) < 0) return false;
    uint8_t bytes[kPageHeaderBytes];
    EncodePageHeader(header_, bytes);
    if (!WriteAll(jobFile_, bytes, sizeof bytes, error) || !spool_->CopyTo(jobFile_, error)) {
      *error = "cannot keep the page for its copies: " + *error;
      return false;
    }
    pageBytes_.push_back(spool_->size());
  }
  const uint32_t times = keep ? 1 : copies_;
  for (uint32_t i = 0; i < times; ++i) {
    if (!WritePage(error)) return false;
  }
  spool_->Clear();
  ++jobPages_;
  return true;
}

bool DotStreamSink::WriteCollatedCopies(std::string* error) {
  for (uint32_t copy = 1; copy < copies_; ++copy) {
    if (lseek(jobFile_, 0, SEEK_SET) != 0) {
      *error = "cannot read the spooled pages back";
      return false;
    }
    for (uint64_t lines : pageBytes_) {
      uint8_t bytes[kPageHeaderBytes];
      ssize_t got = 0;
      do {
        got = read(jobFile_, bytes, sizeof bytes);
      } while (got < 0 && errno == EINTR);
      if (got != static_cast<ssize_t>(sizeof bytes)) {
        *error = "cannot read the spooled pages back";
        return false;
      }
      // The page number is the second word after the "PAGE" tag.
      const uint32_t page = pages_ + 1;
      for (int b = 0; b < 4; ++b) bytes[8 + b] = static_cast<uint8_t>(page >> (8 * b));
      if (!WriteAll(fd_, bytes, sizeof bytes, error) || !CopyBytes(jobFile_, fd_, lines, error)) {
        return false;
      }
      ++pages_;
    }
  }
  return true;
}

bool DotStreamSink::Finish(std::string* error) {
  if (jobFile_ >= 0 && !WriteCollatedCopies(error)) return false;
  uint8_t end[kEndRecordBytes];
  EncodeEndRecord(pages_, end);
  return WriteAll(fd_, end, sizeof end, error);
}

}  // namespace dotgen::host
