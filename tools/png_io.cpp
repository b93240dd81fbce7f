// PNG row reader and row writer over libpng's row interface, and the whole-image writer.
//
// Every image comes out as RGB:
// - palette images are expanded to RGB, grey of 1, 2 or 4 bits is scaled to 8 bits
//   (a 1-bit 1 becomes 255), grey is copied into R, G and B;
// - in the file's own encoding (kStored, for a colour-managed reader that converts
//   from the colour space the file declares): samples are not converted, 16-bit
//   samples stay 16 bits in host byte order, and alpha is composited onto white in
//   the linear light of the file's gAMA (sRGB's when it has none); kStoredOpaque is
//   the same with alpha dropped (separated ink amounts are not composited);
// - otherwise (kSrgb8) as follows:
// - 16-bit samples are scaled to 8 bits with rounding (v * 255 / 65535), so a 16-bit
//   image whose samples are 257 times those of an 8-bit image reads as that image;
// - samples are taken as sRGB-encoded unless the file has a gAMA chunk that says
//   otherwise, in which case they are converted to sRGB-encoded values;
// - alpha (an alpha channel or a tRNS chunk) is composited onto white in linear
//   light: each colour sample is decoded to linear, mixed as
//   a * colour + (1 - a) * white, and encoded again; a = 1 leaves the colour as it
//   is, a = 0 gives white.
// libpng reports errors through a callback that longjmps back to the one setjmp in
// each of the small functions below; they hold only plain locals, and every C++
// object lives in the reader's state, which the jump does not skip over.
#include "png_io.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace dotgen::host {

struct PngRowReader::State {
  std::string path;
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t next = 0;  // the row ReadRow serves next
  int32_t depth = 8;  // of the rows handed out
  int32_t fileDepth = 8;
  PngSamples samples = PngSamples::kSrgb8;
  PngColourSpace space;
  bool interlaced = false;
  bool failed = false;
  std::vector<uint8_t> whole;  // an interlaced image, decoded at its first row
  char message[256] = {};

  ~State() {
    if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

namespace {

using State = PngRowReader::State;

[[noreturn]] void OnError(png_structp png, png_const_charp text) {
  State* s = static_cast<State*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", text);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}  // benign; the image still reads

// The colour-space chunks as libpng reports them. An sRGB chunk also sets the gAMA
// and cHRM values libpng reports; whoever reads this takes iCCP, then sRGB, then the
// others.
void ReadColourSpace(State* s) {
  PngColourSpace& c = s->space;
  c.grey = (png_get_color_type(s->png, s->info) & PNG_COLOR_MASK_COLOR) == 0;
  png_charp name = nullptr;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  int compression = 0;
  if (png_get_valid(s->png, s->info, PNG_INFO_iCCP) &&
      png_get_iCCP(s->png, s->info, &name, &compression, &profile, &length) && length > 0) {
    c.iccProfile.assign(profile, profile + length);
  }
  c.srgb = png_get_valid(s->png, s->info, PNG_INFO_sRGB) != 0;
  double gamma = 0;
  if (png_get_valid(s->png, s->info, PNG_INFO_gAMA) && png_get_gAMA(s->png, s->info, &gamma) &&
      gamma > 0) {
    c.gamma = gamma;
  }
  c.chromaticities =
      png_get_valid(s->png, s->info, PNG_INFO_cHRM) &&
      png_get_cHRM(s->png, s->info, &c.white[0], &c.white[1], &c.red[0], &c.red[1], &c.green[0],
                   &c.green[1], &c.blue[0], &c.blue[1]);
}

constexpr int kSignatureBytes = 8;

// Why the file cannot be a PNG, from its first bytes, before libpng sees it: a
// directory, no bytes at all, or bytes that do not begin with the PNG signature.
// Empty when the signature is there (and has been read).
std::string NotAPng(FILE* file) {
  struct stat st {};
  if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) return "a directory, not a PNG file";
  png_byte head[kSignatureBytes];
  const size_t n = std::fread(head, 1, sizeof head, file);
  if (n == 0) return std::ferror(file) ? std::strerror(errno) : "the file is empty";
  if (n < sizeof head || png_sig_cmp(head, 0, sizeof head) != 0) return "not a PNG file";
  return "";
}

// libpng's reader says "Read Error" when the file gives fewer bytes than asked for.
std::string ReadFault(const State* s) {
  if (std::strcmp(s->message, "Read Error") != 0) return s->message;
  return std::ferror(s->file) ? std::string("a read failed") : "the file ends before the image";
}

// Reads the header and sets up the conversion to RGB.
bool ReadHeader(State* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_init_io(s->png, s->file);
  png_set_sig_bytes(s->png, kSignatureBytes);  // read and checked by NotAPng
  png_read_info(s->png, s->info);
  ReadColourSpace(s);
  const int depth = png_get_bit_depth(s->png, s->info);
  const int type = png_get_color_type(s->png, s->info);
  const bool alpha =
      (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(s->png, s->info, PNG_INFO_tRNS);
  const bool opaque = s->samples == PngSamples::kStoredOpaque;
  const bool stored = s->samples == PngSamples::kStored || opaque;
  s->fileDepth = depth;
  s->depth = stored && depth == 16 ? 16 : 8;
  png_set_expand(s->png);
  if (depth == 16 && s->depth == 8) png_set_scale_16(s->png);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (s->depth == 16) png_set_swap(s->png);  // PNG samples are big-endian
#endif
  if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(s->png);
  if (opaque) {
    png_set_strip_alpha(s->png);
  } else if (!stored || alpha) {
    // kSrgb8: sRGB output, also the input gamma of files without a gAMA chunk.
    // kStored: output in the file's own gamma, so only the compositing is linear.
    png_set_alpha_mode(s->png, PNG_ALPHA_PNG,
                       stored && s->space.gamma > 0 ? 1.0 / s->space.gamma : PNG_DEFAULT_sRGB);
    png_color_16 white{};
    white.red = white.green = white.blue = white.gray = s->depth == 16 ? 65535 : 255;
    png_set_background(s->png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  s->interlaced = png_set_interlace_handling(s->png) > 1;
  png_read_update_info(s->png, s->info);
  if (png_get_channels(s->png, s->info) != 3 || png_get_bit_depth(s->png, s->info) != s->depth) {
    png_error(s->png, "unsupported pixel format");
  }
  s->width = png_get_image_width(s->png, s->info);
  s->height = png_get_image_height(s->png, s->info);
  return true;
}

bool ReadOneRow(State* s, png_bytep row) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_read_row(s->png, row, nullptr);
  return true;
}

bool ReadWholeImage(State* s, png_bytepp rows) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_read_image(s->png, rows);
  return true;
}

}  // namespace

PngRowReader::PngRowReader() : state_(std::make_unique<State>()) {}
PngRowReader::~PngRowReader() = default;

uint32_t PngRowReader::width() const { return state_->width; }
uint32_t PngRowReader::height() const { return state_->height; }
int32_t PngRowReader::depth() const { return state_->depth; }
int32_t PngRowReader::fileDepth() const { return state_->fileDepth; }
const PngColourSpace& PngRowReader::colourSpace() const { return state_->space; }

bool PngRowReader::Open(const std::string& path, std::string* error, PngSamples samples) {
  state_ = std::make_unique<State>();
  State* s = state_.get();
  s->path = path;
  s->samples = samples;
  s->failed = true;
  s->file = std::fopen(path.c_str(), "rb");
  if (s->file == nullptr) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string notPng = NotAPng(s->file);
  if (!notPng.empty()) {
    *error = "cannot read " + path + ": " + notPng;
    return false;
  }
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, OnError, OnWarning);
  if (s->png != nullptr) s->info = png_create_info_struct(s->png);
  if (s->info == nullptr) {
    *error = "cannot read " + path + ": out of memory";
    return false;
  }
  if (!ReadHeader(s)) {
    *error = "cannot read " + path + ": " + ReadFault(s);
    return false;
  }
  s->failed = false;
  return true;
}

bool PngRowReader::ReadRow(uint8_t* rgb, std::string* error) {
  State* s = state_.get();
  if (s->failed || s->next >= s->height) {
    *error = "cannot decode " + s->path + ": no more rows";
    return false;
  }
  const size_t rowBytes = size_t{s->width} * 3 * static_cast<size_t>(s->depth / 8);
  bool ok = true;
  if (!s->interlaced) {
    ok = ReadOneRow(s, rgb);
  } else {
    if (s->next == 0) {
      s->whole.assign(rowBytes * s->height, 0);
      std::vector<png_bytep> rows(s->height);
      for (uint32_t y = 0; y < s->height; ++y) rows[y] = &s->whole[y * rowBytes];
      ok = ReadWholeImage(s, rows.data());
    }
    if (ok) std::memcpy(rgb, &s->whole[s->next * rowBytes], rowBytes);
  }
  if (!ok) {
    s->failed = true;
    *error = "cannot decode " + s->path + ": " + ReadFault(s);
    return false;
  }
  ++s->next;
  return true;
}

struct PngRowWriter::State {
  std::string path;
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint32_t height = 0;
  uint32_t next = 0;  // the row WriteRow takes next
  bool failed = false;
  int writeErrno = 0;  // of the write or close that failed
  char message[256] = {};

  ~State() {
    if (png != nullptr) png_destroy_write_struct(&png, &info);
    if (file != nullptr) std::fclose(file);
  }
};

namespace {

using WriterState = PngRowWriter::State;

[[noreturn]] void OnWriteError(png_structp png, png_const_charp text) {
  WriterState* s = static_cast<WriterState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", text);
  png_longjmp(png, 1);
}

// libpng's own writer reports a short write without its reason; this one keeps errno.
void WriteData(png_structp png, png_bytep data, size_t length) {
  WriterState* s = static_cast<WriterState*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, s->file) != length) {
    s->writeErrno = errno;
    png_error(png, "Write Error");
  }
}

void FlushData(png_structp png) {
  WriterState* s = static_cast<WriterState*>(png_get_io_ptr(png));
  if (std::fflush(s->file) != 0) {
    s->writeErrno = errno;
    png_error(png, "Write Error");
  }
}

// The reason of a failed write: the system's for a failed write or close, else libpng's.
std::string WriteFault(const WriterState* s) {
  if (s->writeErrno != 0) return std::string(": ") + std::strerror(s->writeErrno);
  return s->message[0] ? std::string(": ") + s->message : std::string();
}

bool WriteHeader(WriterState* s, uint32_t width, uint32_t height, PngColour colour, bool grey) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_write_fn(s->png, s, WriteData, FlushData);
  png_set_IHDR(s->png, s->info, width, height, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colour == PngColour::kSrgb) {
    png_set_sRGB_gAMA_and_cHRM(s->png, s->info, PNG_sRGB_INTENT_RELATIVE);
  }
  png_write_info(s->png, s->info);
  return true;
}

bool WriteOneRow(WriterState* s, png_const_bytep row) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_row(s->png, row);
  return true;
}

bool WriteEnd(WriterState* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_end(s->png, nullptr);
  return true;
}

}  // namespace

PngRowWriter::PngRowWriter() : state_(std::make_unique<State>()) {}
PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::Open(const std::string& path, uint32_t width, uint32_t height,
                        std::string* error, PngColour colour, bool grey) {
  state_ = std::make_unique<State>();
  State* s = state_.get();
  s->path = path;
  s->height = height;
  s->failed = true;
  s->file = std::fopen(path.c_str(), "wb");
  if (s->file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, OnWriteError, OnWarning);
  if (s->png != nullptr) s->info = png_create_info_struct(s->png);
  if (s->info == nullptr) {
    *error = "cannot write " + path + ": out of memory";
    return false;
  }
  if (!WriteHeader(s, width, height, colour, grey)) {
    *error = "cannot write " + path + WriteFault(s);
    return false;
  }
  s->failed = false;
  return true;
}

bool PngRowWriter::WriteRow(const uint8_t* rgb, std::string* error) {
  State* s = state_.get();
  if (s->failed || s->next >= s->height || !WriteOneRow(s, rgb)) {
    s->failed = true;
    *error = "cannot write " + s->path + WriteFault(s);
    return false;
  }
  ++s->next;
  return true;
}

bool PngRowWriter::Finish(std::string* error) {
  State* s = state_.get();
  bool ok = !s->failed && s->next == s->height && WriteEnd(s);
  if (s->file != nullptr && std::fclose(s->file) != 0) {
    if (ok) s->writeErrno = errno;
    ok = false;
  }
  s->file = nullptr;
  if (!ok) {
    s->failed = true;
    *error = "cannot write " + s->path + WriteFault(s);
  }
  return ok;
}

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  PngRowWriter writer;
  if (!writer.Open(path, image.width, image.height, error)) return false;
  for (uint32_t y = 0; y < image.height; ++y) {
    if (!writer.WriteRow(&image.pixels[size_t{y} * image.width * 3], error)) return false;
  }
  return writer.Finish(error);
}

}  // namespace dotgen::host
