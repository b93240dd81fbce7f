// The dot stream (dot_stream.h) as a line sink: each page is held until it is whole and
// only then written, so a stream cut short by a failure holds whole pages only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dot_stream.h"
#include "line_sink.h"

namespace dotgen::host {

class PageSpool;

class DotStreamSink : public LineSink {
 public:
  // Writes every page `copies` times: a page's copies one after the other, or (collate)
  // the whole job again after its last page, from an unlinked file under $TMPDIR that
  // holds the pages until then. Pages are numbered in the order they are written.
  explicit DotStreamSink(int fd, uint32_t copies = 1, bool collate = true);
  ~DotStreamSink() override;
  DotStreamSink(const DotStreamSink&) = delete;
  DotStreamSink& operator=(const DotStreamSink&) = delete;

  // Starts a page with its header; its lines follow through AddLines.
  bool BeginPage(const PageHeader& header, std::string* error);
  bool AddLines(uint8_t* packed, size_t lineBytes, uint32_t rows, std::string* error) override;
  // Writes the file header before the first page, then the page (and its copies when
  // they are not collated).
  bool EndPage(std::string* error) override;
  // Writes the collated copies after the last page, then the end record.
  bool Finish(std::string* error);

  // Pages written so far, copies included.
  uint32_t pages() const { return pages_; }
  // Pages of the job, each counted once.
  uint32_t jobPages() const { return jobPages_; }

 private:
  bool WritePage(std::string* error);
  bool WriteCollatedCopies(std::string* error);

  int fd_;
  uint32_t copies_;
  bool collate_;
  std::unique_ptr<PageSpool> spool_;
  PageHeader header_;
  uint32_t pages_ = 0;     // pages written
  uint32_t jobPages_ = 0;  // pages made
  int jobFile_ = -1;       // the job's pages for the collated copies
  std::vector<uint64_t> pageBytes_;  // bytes of each page's lines in jobFile_
};

}  // namespace dotgen::host
