// Desktop coordinates (the primary monitor's top-left is (0, 0)) against the backend's, as
// the platform's pointer methods translate them.
#include <gtest/gtest.h>

#include <limits>

#include "screen_fake.hpp"

namespace pebblo::testing {
namespace {

// The ends of the 32-bit range, where a translation has to stop instead of wrapping round.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// to_backend adds the primary monitor's origin and to_desktop subtracts it. Both work on one axis
// at a time.
TEST(DesktopCoordinates, TranslateBothWaysAndStopAtTheEndsOfTheRange) {
  struct Case {
    std::int32_t desktop, origin, backend;
  };
  // -200 with origin 600 gives 400, left of the primary monitor but still on the backend's screen.
  // kMax + 600 and kMin - 5 do not fit in 32 bits, so they stay at kMax and kMin.
  for (const Case& c : {Case{100, 600, 700}, Case{-200, 600, 400}, Case{-600, 600, 0}, Case{0, 0, 0},
                        Case{kMax, 600, kMax}, Case{kMin, -5, kMin}}) {
    EXPECT_EQ(to_backend(c.desktop, c.origin), c.backend) << c.desktop << " from " << c.origin;
  }
  EXPECT_EQ(to_desktop(700, 600), 100);
  EXPECT_EQ(to_desktop(0, 600), -600);
  // Subtracting can leave the range as well: kMin - 600 stays kMin, and kMax - (-600) stays kMax.
  EXPECT_EQ(to_desktop(kMin, 600), kMin);
  EXPECT_EQ(to_desktop(kMax, -600), kMax);
}

TEST(DesktopCoordinates, PointerMethodsWorkInDesktopCoordinates) {
  ScreenFake platform;
  // The fake's primary monitor starts at x 600, y 0, so x 100 reaches the backend as 700 and y is
  // unchanged.
  ASSERT_TRUE(platform.move_mouse(100, 200));
  ASSERT_TRUE(platform.move_mouse(-200, 5));
  EXPECT_EQ(platform.log(), (std::vector<std::string>{"move_pointer 700,200", "move_pointer 400,5"}));
  // Reads back the last move: backend 400 less 600 is -200 again.
  auto at = platform.cursor_position();
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (PixelPoint{-200, 5}));
}

TEST(DesktopCoordinates, WindowsMonitorsAndTheCaptureCountFromThePrimaryMonitor) {
  ScreenFake platform;
  platform.primary = ScreenRect{1920, 0, 1920, 1080};  // monitor L at the backend's 0, primary R beside it
  // The fake stores window positions in backend coordinates, so 2020 - 1920 reads as 100.
  platform.windows["pet"].position = {2020, 300};
  EXPECT_EQ(*platform.outer_position("pet"), (PixelPoint{100, 300}));
  EXPECT_EQ(*platform.inner_position("pet"), (PixelPoint{100, 300}));

  // Each move is checked both ways: the position stored in the backend, then the one read back.
  // Negative values are valid on either axis.
  const struct {
    PixelPoint desktop, backend;
  } moves[] = {{{100, 300}, {2020, 300}}, {{-200, 10}, {1720, 10}}, {{0, -50}, {1920, -50}}};
  for (const auto& m : moves) {
    ASSERT_TRUE(platform.set_position("dialog", m.desktop));
    EXPECT_EQ(platform.windows["dialog"].position, m.backend) << m.desktop.x << "," << m.desktop.y;
    EXPECT_EQ(*platform.outer_position("dialog"), m.desktop);
  }

  // The fake puts every window on a monitor at the backend's origin: monitor L.
  EXPECT_EQ(platform.current_monitor("pet")->origin, (PixelPoint{-1920, 0}));

  // The primary monitor is reported at (0, 0) wherever the backend has it; only its size comes
  // through unchanged.
  auto rect = platform.primary_screen_rect();
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, (ScreenRect{0, 0, 1920, 1080}));
  // Leaves the capture as the only logged call.
  platform.clear_log();
  ASSERT_TRUE(platform.capture_screen(ScreenRect{0, 0, 3, 2}));
  EXPECT_EQ(platform.log(), (std::vector<std::string>{"capture 1920,0 3x2"}));
}

// Without a primary monitor the origin counts as (0, 0), so window positions pass through
// untranslated in both directions.
TEST(DesktopCoordinates, WithoutAScreenWindowsKeepTheBackendsOrigin) {
  ScreenFake platform;
  platform.primary = error{0, "没有可用的 X 显示连接"};
  platform.windows["pet"].position = {2020, 300};
  EXPECT_EQ(*platform.outer_position("pet"), (PixelPoint{2020, 300}));
  ASSERT_TRUE(platform.set_position("pet", PixelPoint{-5, 7}));
  EXPECT_EQ(platform.windows["pet"].position, (PixelPoint{-5, 7}));
}

// Pointer methods have no such fallback: they fail before reaching the backend, which the empty
// log shows.
TEST(DesktopCoordinates, NoScreenMeansNoPointerCall) {
  ScreenFake platform;
  platform.primary = error{0, "没有可用的 X 显示连接"};
  EXPECT_FALSE(platform.move_mouse(1, 2));
  EXPECT_FALSE(platform.cursor_position());
  EXPECT_TRUE(platform.log().empty());
}

}  // namespace
}  // namespace pebblo::testing
