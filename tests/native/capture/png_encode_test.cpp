// The PNG the screenshots are sent as: the header fields, the chunk list, the pixels, and
// libpng's own words when it refuses.
#include <gtest/gtest.h>

#include <random>

#include "capture/png_reader.hpp"
#include "screenshot/png_encode.hpp"

namespace pebblo::testing {
namespace {

// 5 x 3 pixels of distinct colours in rows 24 bytes apart, so 4 bytes of padding per row
// that must not reach the file.
struct Fixture {
  static constexpr std::uint32_t width = 5, height = 3;
  static constexpr std::size_t stride = 24;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(stride * height, 0xee);
  Fixture() {
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = &bytes[y * stride + x * 4];
        p[0] = std::uint8_t(40 * x);
        p[1] = std::uint8_t(80 * y);
        p[2] = std::uint8_t(x * 7 + y * 3);
        p[3] = 255;
      }
  }
  RgbaImage image() const { return {bytes.data(), width, height, stride}; }
};

class PngPresets : public ::testing::TestWithParam<PngPreset> {};

TEST_P(PngPresets, WritesRgbaDepth8WithOnlyTheCriticalChunks) {
  Fixture f;
  auto png = encode_png(f.image(), GetParam());
  ASSERT_TRUE(png) << png.error().message;

  PngFile file = read_png_structure(*png);
  ASSERT_TRUE(file.has_signature);
  ASSERT_GE(file.chunks.size(), 3u);
  EXPECT_EQ(file.chunks.front(), "IHDR");
  EXPECT_EQ(file.chunks.back(), "IEND");
  for (std::size_t i = 1; i + 1 < file.chunks.size(); ++i) EXPECT_EQ(file.chunks[i], "IDAT") << "chunk " << i;
  EXPECT_EQ(file.header.width, 5u);
  EXPECT_EQ(file.header.height, 3u);
  EXPECT_EQ(file.header.bit_depth, 8);
  EXPECT_EQ(file.header.colour_type, 6);
  EXPECT_EQ(file.header.compression, 0);
  EXPECT_EQ(file.header.filter, 0);
  EXPECT_EQ(file.header.interlace, 0);

  auto decoded = decode_png(*png);
  ASSERT_TRUE(decoded);
  for (std::uint32_t y = 0; y < f.height; ++y)
    for (std::uint32_t x = 0; x < f.width; ++x)
      EXPECT_EQ(std::vector<std::uint8_t>(decoded->at(x, y), decoded->at(x, y) + 4),
                std::vector<std::uint8_t>(&f.bytes[y * f.stride + x * 4], &f.bytes[y * f.stride + x * 4] + 4))
          << "pixel " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Encoder, PngPresets, ::testing::Values(PngPreset::fast, PngPreset::library_default));

TEST(PngEncode, NoiseStaysAboutItsRawSize) {
  // Pixels that do not compress: deflate must store them rather than let them grow.
  const std::uint32_t side = 256;
  std::vector<std::uint8_t> noise(side * side * 4);
  std::mt19937 rng(7);
  for (auto& b : noise) b = std::uint8_t(rng());
  auto png = encode_png({noise.data(), side, side, side * 4});
  ASSERT_TRUE(png);
  EXPECT_LT(png->size(), noise.size() + noise.size() / 100);
  auto decoded = decode_png(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels, noise);
}

TEST(PngEncode, RefusalsCarryTheReason) {
  std::vector<std::uint8_t> row(16);
  struct Case {
    const char* what;
    RgbaImage image;
  };
  for (const Case& c : {Case{"zero width", {row.data(), 0, 1, 16}}, Case{"zero height", {row.data(), 4, 0, 16}},
                        Case{"no pixels", {nullptr, 4, 1, 16}}, Case{"short rows", {row.data(), 4, 1, 15}}}) {
    auto png = encode_png(c.image);
    ASSERT_FALSE(png) << c.what;
    EXPECT_FALSE(png.error().message.empty()) << c.what;
  }
}

}  // namespace
}  // namespace pebblo::testing
