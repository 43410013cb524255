#include "screenshot/png_encode.hpp"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace pebblo {
namespace {

struct Sink {
  std::vector<std::uint8_t>* out;
  char message[200];
};

// libpng reports errors by longjmp; the message is kept for the caller's error text.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::strncpy(sink->message, message ? message : "unknown error", sizeof sink->message - 1);
  sink->message[sizeof sink->message - 1] = '\0';
  png_longjmp(png, 1);
}

// Warnings (about settings, never about the pixels) are not worth a log line.
void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, std::size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  bool is_full = false;
  try {
    sink->out->insert(sink->out->end(), data, data + length);
  } catch (...) {
    is_full = true;
  }
  // Outside the catch block: the longjmp must not leave an exception half handled.
  if (is_full) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

// Kept free of C++ objects with destructors: a longjmp out of libpng skips this frame.
bool write_png(png_structp png, png_infop info, const RgbaImage& image, PngPreset preset) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (preset == PngPreset::fast) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, Z_BEST_SPEED);
  }
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.data + std::size_t{y} * image.stride));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, PngPreset preset) {
  if (!image.data || image.stride < std::size_t{image.width} * 4)
    return error{0, "invalid pixel buffer"};
  std::vector<std::uint8_t> out;
  Sink sink{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!png) return error{0, "out of memory"};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return error{0, "out of memory"};
  }
  try {
    // Screens compress to a quarter of their raw size or better; one guess saves most regrowth.
    out.reserve(std::size_t{image.width} * image.height);
  } catch (...) {
  }
  png_set_write_fn(png, &sink, on_write, on_flush);
  const bool ok = write_png(png, info, image, preset);
  png_destroy_write_struct(&png, &info);
  if (!ok) return error{0, sink.message};
  return out;
}

}  // namespace pebblo
