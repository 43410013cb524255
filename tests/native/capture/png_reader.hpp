/*
 * Turns the capture's output back into values a test can compare. Text goes through base64_decode
 * to PNG bytes, and those bytes go two separate ways: read_png_structure walks the chunks by hand
 * without decompressing, while decode_png lets libpng produce the pixels. Neither way needs the
 * other, and nothing is shared between calls.
 */
#pragma once
// Reading back what the capture wrote: Base64 text to bytes, a PNG's chunk list and its
// header, and its pixels as RGBA through libpng's reader.
#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pebblo::testing {

// Strict: only the standard alphabet, padding only at the end, length a multiple of four.
inline std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Returns the six-bit value of a character, or -1 outside the alphabet, which includes '='.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Empty text passes this check, skips the loop and gives an empty vector, not nullopt.
  if (text.size() % 4) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      // Padding counts only as the third or fourth character of the last group; elsewhere '='
      // falls through to value() and is refused.
      if (text[i + k] == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      // A character after padding is refused too, so "TQ=A" gives nullopt.
      if (pad || (v[k] = value(text[i + k])) < 0) return std::nullopt;
    }
    // Four six-bit values make 24 bits: "TQ==" is 19, 16, 0, 0, so n is 0x4D0000, and two pads
    // leave the single byte 0x4D.
    const std::uint32_t n = std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 | std::uint32_t(v[2]) << 6 | v[3];
    out.push_back(std::uint8_t(n >> 16));
    if (pad < 2) out.push_back(std::uint8_t(n >> 8));
    if (pad < 1) out.push_back(std::uint8_t(n));
  }
  return out;
}

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, compression = 0, filter = 0, interlace = 0;
};

struct PngFile {
  bool has_signature = false;
  std::vector<std::string> chunks;  // "IHDR", "IDAT", …, in file order
  PngHeader header;
};

inline std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline PngFile read_png_structure(const std::vector<std::uint8_t>& bytes) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  PngFile file;
  if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) return file;
  file.has_signature = true;
  // A chunk takes 12 bytes besides its data: length, type and CRC, four each. The CRC is skipped,
  // not checked.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = be32(&bytes[at]);
    std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
    if (type == "IHDR" && length == 13) {
      const std::uint8_t* d = &bytes[at + 8];
      file.header = {be32(d), be32(d + 4), d[8], d[9], d[10], d[11], d[12]};
    }
    file.chunks.push_back(std::move(type));
    at += 12 + std::size_t(length);
  }
  return file;
}

struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  // Unchecked: x and y must lie inside the picture. With width 3, (1, 1) is pixel 4, byte 16.
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

inline std::optional<Rgba> decode_png(const std::vector<std::uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
  image.format = PNG_FORMAT_RGBA;
  Rgba out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows without padding, which at() relies on.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

}  // namespace pebblo::testing
