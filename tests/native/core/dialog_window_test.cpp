// The dialog and image-preview commands and the window functions behind them: where the
// dialog lands beside the pet, what each command shows, hides and emits, in which order.
#include <gtest/gtest.h>

#include "core/calls.hpp"
#include "main/app_context.hpp"
#include "main/dialog_window.hpp"
#include "main/dispatch.hpp"
#include "screen_fake.hpp"

namespace pebblo::testing {
namespace {

using Lines = std::vector<std::string>;

// Each test sends a page's call through dispatch_command into a fake screen, then compares the
// answer, the ordered log of platform calls and the window state the fake keeps. The context is
// built from platform and app, so both must be declared before it. Tables loop inside one test and
// share that state, so rows that need a fresh start call reset() or clear_log() first. Two tests
// call place_dialog_beside_pet directly, to check the position without a command around it.
struct DialogCommands : ::testing::Test {
  ScreenFake platform;
  AppContext app = build_app_context();
  Context ctx{platform, app};

  void SetUp() override { reset(); }
  // Every window back, hidden, the pet at (1000, 420) and the dialog where the user left it,
  // on a screen whose primary monitor is its top-left one: positions read the same both ways.
  void reset() {
    platform.primary = ScreenRect{0, 0, 1920, 1080};
    // A newly built ScreenFake supplies its default windows, so those a row erased come back and
    // changed flags are undone. The two positions must be set after this line, which overwrites
    // them.
    platform.windows = ScreenFake().windows;
    platform.windows["pet"].position = {1000, 420};
    platform.windows["dialog"].position = {50, 60};
    // Without this, a failure injected for one row would stay in force for the next.
    platform.failing.clear();
    platform.clear_log();
  }
  Answer call(const char* name, const char* args = "{}") {
    auto answer = std::make_shared<Answer>();
    EXPECT_TRUE(dispatch_command(ctx, make_call(platform, name, json::parse(args), answer))) << name;
    // Checked straight after dispatch, with no queue run in between: a command that answered
    // through posted work would fail here.
    EXPECT_TRUE(answer->value) << name << " answers at once";
    return *answer;
  }
  // Ask only while the dialog exists; a test that erases it checks has_window first.
  PixelPoint dialog_at() { return platform.windows["dialog"].position; }
};

// Only x is shifted and clamped: 376 gives 1, 375 gives 0, and 100 would give -275 and is held at
// 0. The height passes through unchanged, even -30. The smallest 32-bit x must also end at 0, not
// wrap round to a large positive number when 375 is taken away.
TEST_F(DialogCommands, DialogGoes375PixelsLeftOfThePetButNeverLeftOfZero) {
  struct {
    PixelPoint pet;
    PixelPoint dialog;
  } cases[] = {
      {{100, 240}, {0, 240}},   {{375, 0}, {0, 0}},           {{376, -30}, {1, -30}},
      {{1000, 420}, {625, 420}}, {{-2147483647 - 1, 7}, {0, 7}}, {{2147483647, 9}, {2147483647 - 375, 9}},
  };
  for (const auto& c : cases) {
    reset();
    platform.windows["pet"].position = c.pet;
    place_dialog_beside_pet(platform);
    EXPECT_EQ(dialog_at(), c.dialog) << "pet at " << c.pet.x << "," << c.pet.y;
    // Placing moves the window and nothing else: it neither shows nor focuses it.
    EXPECT_EQ(platform.log(), Lines{"set_position dialog"});
  }
}

TEST_F(DialogCommands, BesideAPetNearThePrimarysLeftEdgeTheDialogStaysOnThePrimary) {
  platform.primary = ScreenRect{1920, 0, 1920, 1080};  // a monitor of 1920 px left of it
  // The pet's x is 2020, and 2020 - 375 = 1645 lies left of the primary, which begins at 1920. The
  // floor is therefore the primary's own left edge, and the height of 300 is kept.
  platform.windows["pet"].position = {1920 + 100, 300};
  place_dialog_beside_pet(platform);
  EXPECT_EQ(dialog_at(), (PixelPoint{1920, 300})) << "not at the backend's 1645, on the other monitor";
}

// Opening is best effort: each row answers null, whichever step fails. The tab event goes out
// before the window is shown, an unreadable pet position skips the move, and with no dialog not
// even the event is sent.
TEST_F(DialogCommands, OpeningTheDialogOnChat) {
  struct {
    const char* what;
    const char* failing;
    const char* absent;
    Lines log;
    PixelPoint dialog;
  } cases[] = {
      {"beside the pet", "", "", {R"(emit open-tab "chat")", "set_position dialog", "show dialog", "focus dialog"},
       {625, 420}},
      {"no pet", "", "pet", {R"(emit open-tab "chat")", "show dialog", "focus dialog"}, {50, 60}},
      {"pet position unreadable", "outer_position pet", "",
       {R"(emit open-tab "chat")", "show dialog", "focus dialog"}, {50, 60}},
      {"show fails, focus still runs", "show dialog", "",
       {R"(emit open-tab "chat")", "set_position dialog", "show dialog", "focus dialog"}, {625, 420}},
      {"no dialog", "", "dialog", {}, {}},
  };
  for (const auto& c : cases) {
    reset();
    if (*c.failing) platform.failing.insert(c.failing);
    platform.windows.erase(c.absent);
    EXPECT_EQ(call("open_dialog_window").reply(), json(nullptr)) << c.what;
    EXPECT_EQ(platform.log(), c.log) << c.what;
    // The row without a dialog has no position to compare, so its expected point is left unused.
    if (platform.has_window("dialog")) {
      EXPECT_EQ(dialog_at(), c.dialog) << c.what;
    }
  }
}

// The dialog is hidden only when it is known to be visible and not known to be minimised. An
// unreadable visibility therefore counts as hidden and brings it back, while an unreadable
// minimised state counts as not minimised and hides it.
TEST_F(DialogCommands, ToggleHidesAVisibleDialogAndPlacesAHiddenOneWithoutAnEvent) {
  // No open-tab event is in this list: toggling leaves the page on the tab it was showing.
  const Lines back{"set_position dialog", "show dialog", "unminimize dialog", "focus dialog"};
  struct {
    const char* what;
    bool visible;
    bool minimized;
    const char* failing;
    Lines log;
  } cases[] = {
      {"visible", true, false, "", {"hide dialog"}},
      {"hidden", false, false, "", back},
      {"visibility unknown", true, false, "is_visible dialog", back},
      // Mapped for the toolkit, but the user sees only a taskbar entry: one press brings it back.
      {"minimised", true, true, "", back},
      {"minimised state unknown", true, true, "is_minimized dialog", {"hide dialog"}},
  };
  for (const auto& c : cases) {
    reset();
    // Written straight into the fake's state, so the log holds only what the command itself does.
    platform.windows["dialog"].visible = c.visible;
    platform.windows["dialog"].minimized = c.minimized;
    if (*c.failing) platform.failing.insert(c.failing);
    EXPECT_EQ(call("toggle_dialog_window").reply(), json(nullptr)) << c.what;
    EXPECT_EQ(platform.log(), c.log) << c.what;
    // The log shows that unminimize was called; this also checks that the flag is really cleared.
    // Rows with an injected failure are left out.
    if (!*c.failing && c.log == back) {
      EXPECT_FALSE(platform.windows["dialog"].minimized) << c.what;
    }
  }
}

TEST_F(DialogCommands, TheTodoPanelOpensWhereTheUserLeftTheDialog) {
  struct {
    const char* command;
    const char* event;
  } cases[] = {{"open_todo_panel", R"(emit open-tab "todo")"}, {"quick_add_reminder", R"(emit open-tab "todo-add")"}};
  for (const auto& c : cases) {
    reset();
    // A spot that placement could never produce: beside the pet would be (625, 420), and a
    // negative x would be raised to 0. Finding it unchanged shows that these commands do not move
    // the dialog.
    platform.windows["dialog"].position = {-300, 900};
    EXPECT_EQ(call(c.command).reply(), json(nullptr)) << c.command;
    EXPECT_EQ(platform.log(), (Lines{c.event, "show dialog", "focus dialog"})) << c.command;
    EXPECT_EQ(dialog_at(), (PixelPoint{-300, 900})) << c.command;
  }
  // Without a dialog there is nothing to show, and still no failure.
  reset();
  platform.windows.erase("dialog");
  EXPECT_EQ(call("quick_add_reminder").reply(), json(nullptr));
  EXPECT_EQ(platform.log(), Lines{});
}

TEST_F(DialogCommands, HandoffShowsTheDialogBesideThePetThenSendsTheDraft) {
  platform.windows["speech"].visible = true;
  // The extra key is ignored and does not travel on: the draft carries only the text and a fixed
  // source.
  EXPECT_EQ(call("handoff_speech_to_dialog", R"({"text":"帮我点一下","extra":1})").reply(), json(nullptr));
  // The draft follows the four steps of opening the dialog, and the bubble is hidden last.
  EXPECT_EQ(platform.log(), (Lines{R"(emit open-tab "chat")", "set_position dialog", "show dialog", "focus dialog",
                                   R"(emit dialog-draft {"text":"帮我点一下","source":"speech"})", "hide speech"}));
  EXPECT_EQ(dialog_at(), (PixelPoint{625, 420}));

  platform.clear_log();
  call("handoff_speech_to_dialog", R"({"text":""})");
  // Index 4 is the fifth line, just after the four opening steps. An empty text is still sent as a
  // draft.
  EXPECT_EQ(platform.log()[4], R"(emit dialog-draft {"text":"","source":"speech"})");
}

// With no dialog neither the tab event nor the draft goes out, so hiding the bubble is the only
// line logged.
TEST_F(DialogCommands, HandoffWithoutADialogStillHidesTheBubble) {
  platform.windows.erase("dialog");
  platform.windows["speech"].visible = true;
  EXPECT_EQ(call("handoff_speech_to_dialog", R"({"text":"在吗"})").reply(), json(nullptr));
  EXPECT_EQ(platform.log(), Lines{"hide speech"});
}

TEST_F(DialogCommands, RefusedArgumentsChangeNothing) {
  struct {
    const char* name;
    const char* args;
    const char* text;
  } cases[] = {
      {"handoff_speech_to_dialog", "{}",
       "invalid args `text` for command `handoff_speech_to_dialog`: command handoff_speech_to_dialog missing required "
       "key text"},
      {"handoff_speech_to_dialog", R"({"text":null})",
       "invalid args `text` for command `handoff_speech_to_dialog`: invalid type: null, expected a string"},
      {"open_image_preview", R"({"dataUrl":7})",
       "invalid args `dataUrl` for command `open_image_preview`: invalid type: integer `7`, expected a string"},
      {"open_image_preview", R"({"dataUrl":"data:image/png;base64,AA","name":false})",
       "invalid args `name` for command `open_image_preview`: invalid type: boolean `false`, expected a string"},
  };
  // The bubble starts visible so that a handoff which hid it before reading its arguments would be
  // noticed.
  platform.windows["speech"].visible = true;
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.name, c.args).text(), c.text);
    // The log is not cleared between rows, so it must stay empty through the whole table.
    EXPECT_EQ(platform.log(), Lines{}) << c.name << " " << c.args;
    EXPECT_TRUE(platform.windows["speech"].visible);
  }
}

// A missing name and a null name both reach the page as an explicit null. The payload is compared
// as text, so its key order counts: dataUrl comes first even when the caller wrote name first.
TEST_F(DialogCommands, ImagePreviewShowsUnminimisesAndFocusesThenSendsThePicture) {
  struct {
    const char* args;
    const char* payload;
  } cases[] = {
      {R"({"dataUrl":"data:image/png;base64,iVBO"})", R"({"dataUrl":"data:image/png;base64,iVBO","name":null})"},
      {R"({"dataUrl":"data:image/png;base64,iVBO","name":null})",
       R"({"dataUrl":"data:image/png;base64,iVBO","name":null})"},
      {R"({"name":"截图 1.png","dataUrl":"data:image/jpeg;base64,/9j/"})",
       R"({"dataUrl":"data:image/jpeg;base64,/9j/","name":"截图 1.png"})"},
  };
  for (const auto& c : cases) {
    // Only the log is cleared. From the second row on the preview is already showing, and the same
    // four steps are still expected.
    platform.clear_log();
    EXPECT_EQ(call("open_image_preview", c.args).reply(), json(nullptr));
    EXPECT_EQ(platform.log(), (Lines{"show image-preview", "unminimize image-preview", "focus image-preview",
                                     std::string("emit image-preview-open ") + c.payload}))
        << c.args;
  }
}

TEST_F(DialogCommands, ImagePreviewWithoutItsWindowSucceedsQuietly) {
  platform.windows.erase("image-preview");
  EXPECT_EQ(call("open_image_preview", R"({"dataUrl":"data:image/png;base64,AA"})").reply(), json(nullptr));
  EXPECT_EQ(call("close_image_preview").reply(), json(nullptr));
  EXPECT_EQ(platform.log(), Lines{});
}

TEST_F(DialogCommands, ClosingHidesOnlyThatWindow) {
  platform.windows["dialog"].visible = true;
  platform.windows["image-preview"].visible = true;
  EXPECT_EQ(call("close_dialog_window").reply(), json(nullptr));
  EXPECT_EQ(call("close_image_preview").reply(), json(nullptr));
  EXPECT_EQ(platform.log(), (Lines{"hide dialog", "hide image-preview"}));
  EXPECT_EQ(dialog_at(), (PixelPoint{50, 60}));
}

}  // namespace
}  // namespace pebblo::testing
