// Sizes and places of the pet and its bubble, in physical pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "main/pet_geometry.hpp"

namespace pebblo::testing {
namespace {

// Checks the pure arithmetic behind the windows' sizes and places, with no platform involved:
// sizes come from a text length or a request, and places from the pet, the bubble and an optional
// monitor. The three monitors share one desktop coordinate space, so one starts at x = 1920 and
// another at a negative x, which catches code that takes a monitor to begin at 0.
const Monitor kFullHd{{0, 0}, {1920, 1080}, 1.0};
const Monitor kRightQhd{{1920, 0}, {2560, 1440}, 1.0};
const Monitor kLeftOfPrimary{{-1920, 0}, {1920, 1080}, 1.0};

TEST(SpeechSize, FollowsTheLengthInCharacters) {
  const std::pair<std::size_t, PixelSize> cases[] = {
      {0, {260, 150}}, {44, {260, 150}}, {45, {300, 180}}, {90, {300, 180}}, {91, {340, 210}}, {5000, {340, 210}}};
  for (auto [n, size] : cases) EXPECT_EQ(speech_size_for(n), size) << n;
}

// At scale 1 the width stays within 220 to 360 and the height within 120 to 280, and both ranges
// are multiplied by the scale. So 250x124 at scale 2 grows to 440x240. Scale 0 counts as 1, and a
// huge scale is cut to 16, giving 360 * 16 = 5760, where the plain product would overflow 32 bits.
TEST(SpeechSize, TheBubblePageIsKeptWithinItsLimitsPerUnitOfScale) {
  struct Case {
    std::uint32_t width, height, scale;
    PixelSize size;
  };
  const Case cases[] = {{1000, 10, 1, {360, 120}},
                        {0, 0, 1, {220, 120}},
                        {250, 124, 1, {250, 124}},
                        {4294967295u, 4294967295u, 1, {360, 280}},
                        {500, 248, 2, {500, 248}},
                        {1000, 10, 2, {720, 240}},
                        {250, 124, 2, {440, 240}},
                        {250, 124, 0, {250, 124}},
                        {4294967295u, 4294967295u, 4294967295u, {5760, 4480}}};
  for (const auto& c : cases)
    EXPECT_EQ(clamp_speech_size(c.width, c.height, c.scale), c.size) << c.width << "x" << c.height << " at " << c.scale;
}

// Negative, huge and NaN factors need bounding before the conversion, since turning a double
// outside the target's range into an integer is undefined in C++.
TEST(SpeechSize, TheScaleIsAWholeNumberOfAtLeastOne) {
  const std::pair<double, std::uint32_t> cases[] = {{1.0, 1}, {2.0, 2}, {1.5, 2}, {0.0, 1}, {-3.0, 1}, {1e300, 16}};
  for (auto [factor, scale] : cases) EXPECT_EQ(integer_scale(factor), scale) << factor;
  EXPECT_EQ(integer_scale(std::nan("")), 1u);
}

// The width is held within 160 to 220 before 40 is added for the height. Adding first would wrap
// 4294967295 round to 39.
TEST(PetSize, IsTheSizeWithinLimitsAndFortyHigher) {
  const std::pair<std::uint32_t, PixelSize> cases[] = {
      {0, {160, 200}}, {100, {160, 200}}, {200, {200, 240}}, {500, {220, 260}}, {4294967295u, {220, 260}}};
  for (auto [size, expected] : cases) EXPECT_EQ(pet_size_for(size), expected) << size;
}

// The monitor's origin is added to half the free space: 1920 + (2560 - 180) / 2 = 3110. An odd
// remainder is dropped, so (767 - 220) / 2 gives 273, and negative free space counts as 0.
TEST(PetReset, CentresOnTheWholeMonitor) {
  EXPECT_EQ(centred_pet_position(kFullHd), (PixelPoint{870, 430}));
  EXPECT_EQ(centred_pet_position(kRightQhd), (PixelPoint{3110, 610}));
  EXPECT_EQ(centred_pet_position(Monitor{{0, 0}, {1366, 767}, 1.0}), (PixelPoint{593, 273})) << "halves round down";
  EXPECT_EQ(centred_pet_position(Monitor{{10, 20}, {100, 100}, 1.0}), (PixelPoint{10, 20}))
      << "a monitor smaller than the pet puts it at the monitor's corner";
  EXPECT_EQ(centred_pet_position(std::nullopt), (PixelPoint{80, 120}));
}

struct PlaceCase {
  const char* what;
  PixelPoint pet;
  PixelSize bubble;
  std::optional<Monitor> monitor;
  PixelPoint expected;
};

// GoogleTest finds this by argument lookup and names a failing case by its description instead of
// dumping its bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class BubblePlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(BubblePlacement, SitsBesideThePet) {
  const PlaceCase& c = GetParam();
  // The pet's width is fixed at 180, so the right side starts at pet x + 172 and the left one at
  // pet x - bubble width + 8.
  EXPECT_EQ(speech_bubble_position(c.pet, 180, c.bubble, c.monitor), c.expected);
}

// The right side is tried first, then the left, and only then is the right side clamped: a 1900
// wide bubble beside a pet at 0 would end at 2072 or start at -1892, so it moves to 1920 - 1900 =
// 20. If the monitor is narrower than the bubble, its left edge wins over its right. Negative
// places stand when a monitor contains them, as -828 does, and become 0 only without one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BubblePlacement,
    ::testing::Values(
        PlaceCase{"right of the pet when it fits", {1000, 300}, {250, 124}, kFullHd, {1172, 320}},
        PlaceCase{"left when the right side overflows", {1700, 300}, {300, 180}, kFullHd, {1408, 320}},
        PlaceCase{"kept above the monitor's bottom", {1700, 1000}, {250, 124}, kFullHd, {1458, 956}},
        PlaceCase{"neither side fits: right side, clamped", {0, 300}, {1900, 124}, kFullHd, {20, 320}},
        PlaceCase{"a monitor narrower than the bubble: its left edge", {100, 0}, {360, 120},
                  Monitor{{50, 0}, {300, 600}, 1.0}, {50, 20}},
        PlaceCase{"negative within a monitor left of the primary", {-1000, 300}, {250, 124}, kLeftOfPrimary,
                  {-828, 320}},
        PlaceCase{"on the right monitor of two", {4200, 1300}, {300, 180}, kRightQhd, {3908, 1260}},
        PlaceCase{"no monitor: unclamped", {1700, 1000}, {250, 124}, std::nullopt, {1872, 1020}},
        PlaceCase{"no monitor: negatives become 0", {-1000, -300}, {250, 124}, std::nullopt, {0, 0}}));

}  // namespace
}  // namespace pebblo::testing
