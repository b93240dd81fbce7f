// The dot stream (dot_stream.h) as a line sink: each page is held until it is whole and
// only then written, so a stream cut short by a failure holds whole pages only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dot_stream.h"
#include "line_sink.h"

namespace dotgen::host {

class PageSpool;

class DotStreamSink : public LineSink {
 public:
  explicit DotStreamSink(int fd);
  ~DotStreamSink() override;
  DotStreamSink(const DotStreamSink&) = delete;
  DotStreamSink& operator=(const DotStreamSink&) = delete;

  // Starts a page with its header; its lines follow through AddLines.
  bool BeginPage(const PageHeader& header, std::string* error);
  bool AddLines(uint8_t* packed, size_t lineBytes, uint32_t rows, std::string* error) override;
  // Writes the file header before the first page, then the page.
  bool EndPage(std::string* error) override;
  // Writes the end record after the last page.
  bool Finish(std::string* error);

  uint32_t pages() const { return pages_; }

 private:
  int fd_;
  std::unique_ptr<PageSpool> spool_;
  uint32_t pages_ = 0;  // pages written
};

}  // namespace dotgen::host
