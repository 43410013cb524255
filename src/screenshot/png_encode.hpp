#pragma once
// PNG files from RGBA pixels through libpng: colour type 6, depth 8, no interlace, and no
// chunk besides IHDR, IDAT and IEND.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/result.hpp"

namespace pebblo {

struct RgbaImage {
  const std::uint8_t* data = nullptr;  // rows top first, 4 bytes per pixel
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;  // bytes from one row to the next
};

enum class PngPreset {
  // What screenshots use: the fastest deflate level with adaptive per-row filters.
  // Deflate itself stores a block uncompressed when compressing would not make it smaller.
  fast,
  // libpng's own defaults, only to compare against.
  library_default,
};

// An error carries libpng's description of what went wrong.
result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, PngPreset preset = PngPreset::fast);

}  // namespace pebblo
