// The pet and speech window commands against the recording fake: what each one does to the
// two windows, in which order, and that none of them takes the focus it should not.
#include <gtest/gtest.h>

#include "core/calls.hpp"
#include "fake_platform.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"
#include "main/pet_window.hpp"

namespace pebblo::testing {
namespace {

using Lines = std::vector<std::string>;

// Dispatches window commands by name against a fake desktop, then checks the geometry and flags
// left on its two windows and the log of what was asked of them. Each test starts with a 180x220
// pet at (1000, 300), and commands go through the same dispatcher with JSON arguments. The context
// is built from the platform and the app, so both are declared before it. A test that compares the
// log after several commands sees their entries joined, unless it clears the log between them.
class PetCommandsTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  AppContext app = build_app_context();
  Context ctx{platform, app};

  void SetUp() override {
    platform.windows["pet"].position = {1000, 300};
    platform.windows["pet"].size = {180, 220};
  }
  // Expects the answer to be resolved as soon as dispatch returns, without running a turn of the
  // loop, so a command that put its reply off to posted work would fail here. The reply is null
  // for the commands tested below.
  json call(const std::string& name, json args = json::object()) {
    auto answer = std::make_shared<Answer>();
    EXPECT_TRUE(dispatch_command(ctx, make_call(platform, name, std::move(args), answer)));
    EXPECT_TRUE(answer->resolved()) << name << ": " << answer->text();
    return answer->reply();
  }
  const FakeWindow& speech() { return platform.windows["speech"]; }
  const FakeWindow& pet() { return platform.windows["pet"]; }
};

// Counts units, not bytes: a unit may be one character of several UTF-8 bytes.
std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST_F(PetCommandsTest, ShowSpeechSizesByCharactersPlacesShowsAndTellsThePage) {
  struct Case {
    std::string text;
    PixelSize size;
  };
  // The steps lie at 45 and 91 characters. 44 Chinese characters are 132 bytes and still get the
  // smallest bubble, so bytes are not what counts. 50 emoji would be 100 UTF-16 units and get
  // 340x210, but they count as 50 and get 300x180.
  const Case cases[] = {
      {repeat("字", 44), {260, 150}}, {repeat("a", 45), {300, 180}}, {repeat("字", 90), {300, 180}},
      {repeat("a", 91), {340, 210}},  {repeat("😀", 50), {300, 180}}, {"", {260, 150}},
  };
  for (const auto& c : cases) {
    platform.clear_log();
    // Hidden again for each case, or the bubble shown by the previous one would satisfy the
    // visibility check.
    platform.windows["speech"].visible = false;
    EXPECT_EQ(call("show_speech_window", {{"text", c.text}}), nullptr);
    EXPECT_EQ(speech().size, c.size) << c.text;
    // The bubble overlaps the pet by 8 pixels and sits 20 below its top: 1000 + 180 - 8 = 1172 and
    // 300 + 20 = 320. Even the widest, 340, ends at 1512 on a 1920 pixel monitor, so the place is
    // the same for each size.
    EXPECT_EQ(speech().position, (PixelPoint{1172, 320}));
    EXPECT_TRUE(speech().visible);
    EXPECT_FALSE(speech().focused);
    // Size and place come before show, so the bubble does not appear at its old spot, and the text
    // is sent last. The exact list also rules out a focus request.
    EXPECT_EQ(platform.log(), (Lines{"shadow speech off", "set_size speech", "set_position speech", "show speech",
                                     "emit speech-message " + json{{"text", c.text}}.dump()}));
  }
}

TEST_F(PetCommandsTest, ShowSpeechWithoutItsWindowEmitsNothing) {
  platform.windows.erase("speech");
  EXPECT_EQ(call("show_speech_window", {{"text", "你好"}}), nullptr);
  EXPECT_TRUE(platform.log().empty());
}

TEST_F(PetCommandsTest, ResizeSpeechClampsAndPlacesAgain) {
  // Near the right and bottom edges the bubble flips to the left: 1700 - 360 + 8 = 1348. Its top
  // would be 1020, but 1080 - 120 = 960 is the lowest that fits. At the minimum width of 220 the
  // left side gives 1488, so the place must be worked out again after each resize.
  platform.windows["pet"].position = {1700, 1000};
  EXPECT_EQ(call("resize_speech_window", {{"width", 1000}, {"height", 10}}), nullptr);
  EXPECT_EQ(speech().size, (PixelSize{360, 120}));
  EXPECT_EQ(speech().position, (PixelPoint{1348, 960}));
  EXPECT_EQ(call("resize_speech_window", {{"width", 0}, {"height", 0}}), nullptr);
  EXPECT_EQ(speech().size, (PixelSize{220, 120}));
  EXPECT_EQ(speech().position, (PixelPoint{1488, 960}));
  EXPECT_EQ(platform.log(), (Lines{"set_size speech", "set_position speech", "set_size speech", "set_position speech"}))
      << "the program resizes the bubble without touching its shadow or visibility";
}

TEST_F(PetCommandsTest, ResizeSpeechWidensItsLimitsOnAScaledDisplay) {
  // Scale 2 doubles the limits, not the requested size: 500 passes below the 720 maximum, while a
  // height of 10 is raised to 240.
  platform.windows["speech"].scale = 2.0;
  EXPECT_EQ(call("resize_speech_window", {{"width", 500}, {"height", 248}}), nullptr);
  EXPECT_EQ(speech().size, (PixelSize{500, 248}));
  EXPECT_EQ(call("resize_speech_window", {{"width", 1000}, {"height", 10}}), nullptr);
  EXPECT_EQ(speech().size, (PixelSize{720, 240}));
  platform.failing.insert("scale_factor speech");
  EXPECT_EQ(call("resize_speech_window", {{"width", 500}, {"height", 248}}), nullptr);
  EXPECT_EQ(speech().size, (PixelSize{360, 248})) << "an unreadable scale counts as 1";
}

// The log holds no set_position for either window, so a bubble already on screen stays where it
// was while the pet changes size.
TEST_F(PetCommandsTest, ResizePetNeverMovesTheBubble) {
  platform.windows["speech"].visible = true;
  platform.windows["speech"].position = {5, 6};
  const std::pair<std::uint32_t, PixelSize> cases[] = {
      {0, {160, 200}}, {100, {160, 200}}, {200, {200, 240}}, {500, {220, 260}}};
  for (auto [size, expected] : cases) {
    platform.clear_log();
    EXPECT_EQ(call("resize_pet", {{"size", size}}), nullptr);
    EXPECT_EQ(pet().size, expected) << size;
    EXPECT_EQ(platform.log(), (Lines{"shadow pet off", "set_size pet"}));
  }
  EXPECT_EQ(speech().position, (PixelPoint{5, 6}));
}

TEST_F(PetCommandsTest, ResetCentresThePetThenShowsAndFocusesIt) {
  // On the 1920x1080 monitor the pet lands at (1920 - 180) / 2 = 870 and (1080 - 220) / 2 = 430.
  // Unlike the bubble, the pet is meant to take the focus here, after it is shown.
  EXPECT_EQ(call("reset_pet_window"), nullptr);
  EXPECT_EQ(pet().size, (PixelSize{180, 220}));
  EXPECT_EQ(pet().position, (PixelPoint{870, 430}));
  EXPECT_EQ(platform.log(), (Lines{"shadow pet off", "set_size pet", "set_position pet", "show pet", "focus pet"}));
}

TEST_F(PetCommandsTest, WithoutMonitorInformation) {
  // One failing read covers both commands, because the bubble is placed by the pet's monitor. The
  // reset falls back to a fixed corner position.
  platform.failing.insert("current_monitor pet");
  EXPECT_EQ(call("reset_pet_window"), nullptr);
  EXPECT_EQ(pet().position, (PixelPoint{80, 120}));
  // The bubble then sits at the unclamped right side.
  platform.windows["pet"].position = {1850, 1000};
  // 1850 + 180 - 8 = 2022 lies beyond a 1920 pixel screen. With no monitor known there is nothing
  // to flip or clamp against.
  EXPECT_EQ(call("show_speech_window", {{"text", "你好"}}), nullptr);
  EXPECT_EQ(speech().position, (PixelPoint{2022, 1020}));
}

TEST_F(PetCommandsTest, ABubbleStaysPutWhenThePetCannotBeRead) {
  platform.windows["speech"].position = {5, 6};
  for (const char* failing : {"outer_position pet", "outer_size pet"}) {
    // Assigning replaces the whole set, so only one of the two reads fails at a time, and either
    // alone must be enough to leave the bubble in place.
    platform.failing = {failing};
    place_speech_bubble(platform, {250, 124});
    EXPECT_EQ(speech().position, (PixelPoint{5, 6})) << failing;
  }
}

// Both values are sent, so a command that ignored its argument would fail one of the checks.
TEST_F(PetCommandsTest, AlwaysOnTopFollowsTheArgument) {
  EXPECT_EQ(call("set_always_on_top", {{"onTop", false}}), nullptr);
  EXPECT_FALSE(pet().always_on_top);
  EXPECT_EQ(call("set_always_on_top", {{"onTop", true}}), nullptr);
  EXPECT_TRUE(pet().always_on_top);
}

TEST_F(PetCommandsTest, HideSpeechHidesOnlyTheBubble) {
  platform.windows["speech"].visible = true;
  EXPECT_EQ(call("hide_speech_window"), nullptr);
  EXPECT_FALSE(speech().visible);
  EXPECT_EQ(platform.log(), (Lines{"hide speech"}));
}

TEST_F(PetCommandsTest, WindowFailuresNeverFailTheCommand) {
  // Each step fails in turn without stopping the ones after it, so the page still gets its text.
  platform.failing = {"set_size speech", "set_position speech", "show speech", "set_shadow speech"};
  EXPECT_EQ(call("show_speech_window", {{"text", "x"}}), nullptr);
  EXPECT_EQ(platform.log().back(), R"(emit speech-message {"text":"x"})") << "a failed resize still shows and tells";
  // With no windows left at all, each command must still reply null instead of rejecting the
  // page's call.
  platform.windows.clear();
  for (auto [name, args] : std::vector<std::pair<std::string, json>>{
           {"resize_pet", {{"size", 200}}},
           {"set_always_on_top", {{"onTop", true}}},
           {"hide_speech_window", json::object()},
           {"resize_speech_window", {{"width", 1}, {"height", 1}}},
           {"reset_pet_window", json::object()}})
    EXPECT_EQ(call(name, args), nullptr) << name;
}

}  // namespace
}  // namespace pebblo::testing
