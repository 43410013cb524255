// The window-event rules: the bubble follows the pet, four windows hide instead of closing,
// and losing onboarding with no pet on screen ends the program.
#include <gtest/gtest.h>

#include "fake_platform.hpp"
#include "main/windows.hpp"

namespace pebblo::testing {
namespace {

// Sends one window event per table row to handle_window_event and compares its return value, the
// recorded operations, the exit code and the sizes handed to the placement callback. A row may
// first remove a window or force one operation to fail on the FakePlatform. The sizes land in this
// shared list, so each row has to empty it before the event. Two plain tests then check
// show_window, hide_window and emit_open_tab through the same log.
std::vector<PixelSize> g_placed;
void record_placement(Platform&, PixelSize size) { g_placed.push_back(size); }

struct RuleCase {
  const char* what;
  const char* label;
  WindowEvent event;
  bool speech_visible;
  bool pet_visible;
  // Must match the operation name and label with one space between, as in "outer_size speech"; any
  // other spelling forces nothing.
  const char* failing;  // a forced failure, "" for none
  const char* absent;   // a window that no longer exists, "" for none
  bool prevented;       // the hook's answer: the close became a hide
  std::vector<std::string> log;
  bool placed;
  // Rows that leave this out expect the program to keep running.
  std::optional<int> exit_code = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row shows its description
// instead of a dump of the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

class WindowRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(WindowRuleTest, Applies) {
  const RuleCase& c = GetParam();
  FakePlatform platform;
  platform.windows["speech"].visible = c.speech_visible;
  // Differs from the fake's default of 100 by 100, so a placement with any other size shows up.
  platform.windows["speech"].size = {260, 190};
  platform.windows["pet"].visible = c.pet_visible;
  if (*c.failing) platform.failing.insert(c.failing);
  // Comes after the setup above, since indexing windows["speech"] or windows["pet"] would create
  // the erased record again.
  if (*c.absent) platform.windows.erase(c.absent);
  g_placed.clear();

  std::optional<int> exit_code = std::nullopt;
  bool prevented = false;
  try {
    // On an exit the fake throws, so no value is returned and prevented stays false, which is what
    // the rows with an exit code expect.
    prevented = handle_window_event(platform, c.label, c.event, record_placement);
  } catch (const ExitNow& e) {
    exit_code = e.code;
  }
  EXPECT_EQ(prevented, c.prevented);
  // Queries leave no line in the log, so a move row expects an empty one even though visibility
  // and size were read.
  EXPECT_EQ(platform.log(), c.log);
  EXPECT_EQ(exit_code, c.exit_code);
  if (c.placed)
    EXPECT_EQ(g_placed, (std::vector<PixelSize>{{260, 190}}));
  else
    EXPECT_TRUE(g_placed.empty());
}

using E = WindowEvent;
const std::vector<std::string> kNone;

// Two neighbours are easy to confuse: a pet whose visibility cannot be read leads to exit 0, while
// a pet window that is gone leads to no exit. In the row where hiding settings fails, the attempt
// is still logged and the close still counts as prevented.
INSTANTIATE_TEST_SUITE_P(
    Rules, WindowRuleTest,
    ::testing::Values(
        // the bubble follows the pet only while it is shown and its size can be read
        RuleCase{"pet moved, bubble shown", "pet", E::moved, true, true, "", "", false, kNone, true},
        RuleCase{"pet moved, bubble hidden", "pet", E::moved, false, true, "", "", false, kNone, false},
        RuleCase{"pet moved, bubble visibility unreadable", "pet", E::moved, true, true, "is_visible speech", "",
                 false, kNone, false},
        RuleCase{"pet moved, bubble size unreadable", "pet", E::moved, true, true, "outer_size speech", "", false,
                 kNone, false},
        RuleCase{"pet moved, no bubble window", "pet", E::moved, true, true, "", "speech", false, kNone, false},
        RuleCase{"dialog moved", "dialog", E::moved, true, true, "", "", false, kNone, false},
        RuleCase{"speech moved", "speech", E::moved, true, true, "", "", false, kNone, false},
        // close requests: four windows hide and live on, pet and onboarding really close
        RuleCase{"close dialog", "dialog", E::close_requested, false, true, "", "", true, {"hide dialog"}, false},
        RuleCase{"close speech", "speech", E::close_requested, true, true, "", "", true, {"hide speech"}, false},
        RuleCase{"close image-preview", "image-preview", E::close_requested, false, true, "", "", true,
                 {"hide image-preview"}, false},
        RuleCase{"close settings", "settings", E::close_requested, false, true, "", "", true, {"hide settings"},
                 false},
        RuleCase{"close settings, hide fails", "settings", E::close_requested, false, true, "hide settings", "",
                 true, {"hide settings"}, false},
        RuleCase{"close pet", "pet", E::close_requested, false, true, "", "", false, kNone, false},
        RuleCase{"close onboarding", "onboarding", E::close_requested, false, false, "", "", false, kNone, false},
        // onboarding destroyed: only a pet that is certainly on screen keeps the program running
        RuleCase{"onboarding destroyed, pet visible", "onboarding", E::destroyed, false, true, "", "", false, kNone,
                 false},
        RuleCase{"onboarding destroyed, pet hidden", "onboarding", E::destroyed, false, false, "", "", false,
                 {"exit_now 0"}, false, 0},
        RuleCase{"onboarding destroyed, pet visibility unreadable", "onboarding", E::destroyed, false, true,
                 "is_visible pet", "", false, {"exit_now 0"}, false, 0},
        RuleCase{"onboarding destroyed, pet gone", "onboarding", E::destroyed, false, false, "", "pet", false, kNone,
                 false},
        RuleCase{"pet destroyed", "pet", E::destroyed, false, false, "", "", false, kNone, false},
        RuleCase{"dialog destroyed", "dialog", E::destroyed, false, false, "", "", false, kNone, false},
        RuleCase{"other event on settings", "settings", E::other, false, false, "", "", false, kNone, false}));

// A failing step must not stop the ones after it: with "set_shadow pet" forced to fail, show and
// focus still follow. The failed attempt appears in the log too, because the fake records before
// it fails. The label "gone" has no record, so nothing is logged for it.
TEST(WindowHelpers, ShowTurnsTheShadowOffOnlyForPetAndSpeechAndDropsErrors) {
  struct {
    const char* label;
    const char* failing;
    std::vector<std::string> log;
  } cases[] = {
      {"pet", "", {"shadow pet off", "show pet", "focus pet"}},
      {"speech", "", {"shadow speech off", "show speech", "focus speech"}},
      {"settings", "", {"show settings", "focus settings"}},
      {"pet", "set_shadow pet", {"shadow pet off", "show pet", "focus pet"}},
      {"dialog", "show dialog", {"show dialog", "focus dialog"}},
      {"gone", "", {}},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    if (*c.failing) platform.failing.insert(c.failing);
    show_window(platform, c.label);
    EXPECT_EQ(platform.log(), c.log) << c.label << " " << c.failing;
  }
}

TEST(WindowHelpers, HideSkipsAMissingWindowAndOpenTabCarriesAJsonString) {
  FakePlatform platform;
  platform.windows.erase("speech");
  hide_window(platform, "speech");
  hide_window(platform, "dialog");
  emit_open_tab(platform, "todo");
  // The erased speech window leaves no line, and the tab name keeps its quotes because the payload
  // is logged as JSON.
  EXPECT_EQ(platform.log(), (std::vector<std::string>{"hide dialog", R"(emit open-tab "todo")"}));
}

}  // namespace
}  // namespace pebblo::testing
