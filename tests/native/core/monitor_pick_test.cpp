// The monitor a window is on, among several.
#include <gtest/gtest.h>

#include <vector>

#include "platform/monitor_pick.hpp"

namespace pebblo::testing {
namespace {

// A window of 180 by 220 is placed by its top left corner on two side by side monitors of unequal
// height, and the left edge of the answer, 0 or 1920, tells which one was picked.
const std::vector<Monitor> kTwo{{{0, 0}, {1920, 1080}, 1.0}, {{1920, 0}, {2560, 1440}, 1.0}};

TEST(MonitorOfRect, PicksTheMonitorWithMostOfTheWindowElseTheNearest) {
  struct Case {
    const char* what;
    PixelPoint at;
    std::optional<std::int32_t> origin_x;  // of the monitor expected, none for no monitor
  };
  // At x 1850 the window has 70 px left of the seam and 110 right of it; at 1790 it has 130 and
  // 50.
  const Case cases[] = {
      {"inside the left one", {100, 100}, 0},
      {"inside the right one", {3000, 200}, 1920},
      {"straddling, mostly right", {1850, 100}, 1920},
      {"straddling, mostly left", {1790, 100}, 0},
      {"below the shorter left one, beside the right", {1000, 1200}, 0},
      {"far off to the right", {9000, 100}, 1920},
      {"far above the left", {10, -5000}, 0},
  };
  for (const auto& c : cases) {
    auto m = monitor_of_rect(c.at, {180, 220}, kTwo);
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(m->origin.x, *c.origin_x) << c.what;
  }
  EXPECT_FALSE(monitor_of_rect({0, 0}, {180, 220}, {}));
}

}  // namespace
}  // namespace pebblo::testing
