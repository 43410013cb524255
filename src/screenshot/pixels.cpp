#include "screenshot/pixels.hpp"

#include <cstring>

namespace pebblo {
namespace {

// The usual X11 and Windows layout, blue-green-red-unused: a byte swap per pixel in 32-bit
// words, which the compiler vectorises. Nearly every capture takes this path.
void bgrx_to_rgba(std::uint8_t* row, std::uint32_t width) {
  for (std::uint32_t i = 0; i < width; ++i) {
    std::uint8_t* p = row + std::size_t{i} * 4;
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    const std::uint32_t b = v & 0xffu, g = (v >> 8) & 0xffu, r = (v >> 16) & 0xffu;
    const std::uint8_t out[4] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(b), 0xff};
    std::memcpy(p, out, 4);
  }
}

void any_to_rgba(std::uint8_t* row, std::uint32_t width, std::array<std::uint8_t, 3> at) {
  for (std::uint32_t i = 0; i < width; ++i) {
    std::uint8_t* p = row + std::size_t{i} * 4;
    const std::uint8_t r = p[at[0]], g = p[at[1]], b = p[at[2]];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 0xff;
  }
}

}  // namespace

void to_rgba_in_place(ScreenPixels& pixels) {
  const bool is_bgrx = pixels.rgb_offsets == std::array<std::uint8_t, 3>{2, 1, 0};
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    std::uint8_t* row = pixels.data + y * pixels.stride;
    if (is_bgrx)
      bgrx_to_rgba(row, pixels.width);
    else
      any_to_rgba(row, pixels.width, pixels.rgb_offsets);
  }
  pixels.rgb_offsets = {0, 1, 2};
}

}  // namespace pebblo
