// Screen layouts to RGBA in place.
#include <gtest/gtest.h>

#include "screenshot/pixels.hpp"

namespace pebblo::testing {
namespace {

struct LayoutCase {
  const char* name;
  std::array<std::uint8_t, 3> rgb_offsets;
};

class ToRgba : public ::testing::TestWithParam<LayoutCase> {};

// Two rows of two pixels, red 200, green 100, blue 50 in the layout under test, the unused
// byte 0 (as X servers leave it), and two padding bytes per row that must stay as they are.
TEST_P(ToRgba, PutsRedGreenBlueFirstAndAlphaFull) {
  const auto at = GetParam().rgb_offsets;
  const std::size_t stride = 10;
  std::vector<std::uint8_t> buffer(stride * 2, 0x77);
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t x = 0; x < 2; ++x) {
      std::uint8_t* p = &buffer[y * stride + x * 4];
      p[0] = p[1] = p[2] = p[3] = 0;
      p[at[0]] = std::uint8_t(200 + x);
      p[at[1]] = std::uint8_t(100 + y);
      p[at[2]] = 50;
    }
  ScreenPixels pixels{2, 2, stride, buffer.data(), at, nullptr};
  to_rgba_in_place(pixels);

  EXPECT_EQ(pixels.rgb_offsets, (std::array<std::uint8_t, 3>{0, 1, 2}));
  for (std::size_t y = 0; y < 2; ++y) {
    for (std::size_t x = 0; x < 2; ++x) {
      const std::uint8_t* p = &buffer[y * stride + x * 4];
      EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{int(200 + x), int(100 + y), 50, 255}))
          << "pixel " << x << "," << y;
    }
    EXPECT_EQ(buffer[y * stride + 8], 0x77);
    EXPECT_EQ(buffer[y * stride + 9], 0x77);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ToRgba,
                         ::testing::Values(LayoutCase{"bgrx", {2, 1, 0}}, LayoutCase{"rgbx", {0, 1, 2}},
                                           LayoutCase{"xrgb", {1, 2, 3}}, LayoutCase{"xbgr", {3, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pebblo::testing
