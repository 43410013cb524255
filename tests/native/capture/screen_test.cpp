// Desktop coordinates (the primary monitor's top-left is (0, 0)) against the backend's, as
// the platform's pointer methods translate them.
#include <gtest/gtest.h>

#include <limits>

#include "screen_fake.hpp"

namespace pebblo::testing {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(DesktopCoordinates, TranslateBothWaysAndStopAtTheEndsOfTheRange) {
  struct Case {
    std::int32_t desktop, origin, backend;
  };
  for (const Case& c : {Case{100, 600, 700}, Case{-200, 600, 400}, Case{-600, 600, 0}, Case{0, 0, 0},
                        Case{kMax, 600, kMax}, Case{kMin, -5, kMin}}) {
    EXPECT_EQ(to_backend(c.desktop, c.origin), c.backend) << c.desktop << " from " << c.origin;
  }
  EXPECT_EQ(to_desktop(700, 600), 100);
  EXPECT_EQ(to_desktop(0, 600), -600);
  EXPECT_EQ(to_desktop(kMin, 600), kMin);
  EXPECT_EQ(to_desktop(kMax, -600), kMax);
}

TEST(DesktopCoordinates, PointerMethodsWorkInDesktopCoordinates) {
  ScreenFake platform;
  ASSERT_TRUE(platform.move_mouse(100, 200));
  ASSERT_TRUE(platform.move_mouse(-200, 5));
  EXPECT_EQ(platform.log(), (std::vector<std::string>{"move_pointer 700,200", "move_pointer 400,5"}));
  auto at = platform.cursor_position();
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (PixelPoint{-200, 5}));
}

TEST(DesktopCoordinates, NoScreenMeansNoPointerCall) {
  ScreenFake platform;
  platform.primary = error{0, "没有可用的 X 显示连接"};
  EXPECT_FALSE(platform.move_mouse(1, 2));
  EXPECT_FALSE(platform.cursor_position());
  EXPECT_TRUE(platform.log().empty());
}

}  // namespace
}  // namespace pebblo::testing
