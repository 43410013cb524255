// The screenshot flow and the desktop input commands against a fake screen whose primary
// monitor starts 600 px right of the backend's origin (a monitor on its left).
#include <gtest/gtest.h>

#include "capture/png_reader.hpp"
#include "core/calls.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"
#include "main/shortcuts.hpp"
#include "screen_fake.hpp"

namespace pebblo::testing {
namespace {

using Lines = std::vector<std::string>;

// Each test gets a fresh fake and context. ctx is built from platform and app, so it has to be
// declared after both.
struct DesktopCommands : ::testing::Test {
  ScreenFake platform;
  AppContext app = build_app_context();
  Context ctx{platform, app};

  // Sends a command through the real dispatcher and returns its answer. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value. An answer must be there when
  // dispatch returns, even for a screenshot whose capture is still to come.
  Answer call(const char* name, const char* args = "{}") {
    auto answer = std::make_shared<Answer>();
    EXPECT_TRUE(dispatch_command(ctx, make_call(platform, name, json::parse(args), answer))) << name;
    EXPECT_TRUE(answer->value) << name << " answers at once";
    return *answer;
  }
};

// The page closes its attach menu and asks in one click: the screen is read only once the
// dialog has drawn a frame after the call, or the menu is in the picture.
TEST_F(DesktopCommands, ScreenshotGoesToTheDialogWhichIsThenShown) {
  // The page gets its null reply first; at that point the log holds the wait for a frame and no
  // capture.
  EXPECT_EQ(call("trigger_screenshot").reply(), json(nullptr));
  EXPECT_EQ(platform.log(), Lines{"when_drawn dialog 500 ms"});
  platform.clear_log();
  // Stands for the dialog drawing its frame, which lets the waiting capture go on.
  platform.draw();
  const Lines log = platform.log();
  // The emit line carries a whole encoded picture, so it is taken apart below instead of being
  // compared as text.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "capture 600,0 3x2");
  EXPECT_EQ(log[2], "show dialog");
  EXPECT_EQ(log[3], "focus dialog");

  const std::string prefix = "emit screenshot-trigger ";
  ASSERT_TRUE(log[1].starts_with(prefix)) << log[1];
  const json payload = json::parse(log[1].substr(prefix.size()));
  ASSERT_EQ(payload.size(), 2u);
  // Checks the order of the keys too: dataUrl comes before ok.
  EXPECT_EQ(payload.begin().key(), "dataUrl");
  EXPECT_EQ(payload["ok"], true);
  const std::string url = payload["dataUrl"];
  ASSERT_TRUE(url.starts_with("data:image/png;base64,"));
  // 22 is the length of "data:image/png;base64,", and the rest is the picture.
  auto png = base64_decode(std::string_view(url).substr(22));
  ASSERT_TRUE(png);
  auto picture = decode_png(*png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 3u);
  EXPECT_EQ(picture->height, 2u);
  // The fake's top-left pixel is red. Red and blue swapped on the way would give 0, 0, 255 here.
  EXPECT_EQ(std::vector<int>(picture->at(0, 0), picture->at(0, 0) + 4), (std::vector<int>{255, 0, 0, 255}));
}

// The failure travels in the event, not in the command's reply, which was already null. The dialog
// is shown and focused as after a success, so the user gets to see the text.
TEST_F(DesktopCommands, AFailedScreenshotStillOpensTheDialogWithTheText) {
  platform.grab = [](const ScreenRect&) -> result<ScreenPixels> { return error{0, "截图失败"}; };
  EXPECT_EQ(call("trigger_screenshot").reply(), json(nullptr));
  platform.draw();
  EXPECT_EQ(platform.log(), (Lines{"when_drawn dialog 500 ms", "capture 600,0 3x2", R"(emit screenshot-trigger {"error":"截图失败","ok":false})",
                                   "show dialog", "focus dialog"}));
}

TEST_F(DesktopCommands, NoDialogNoScreenshot) {
  // Without a dialog the command does not even wait for a frame, yet it still answers null.
  platform.windows.erase("dialog");
  EXPECT_EQ(call("trigger_screenshot").reply(), json(nullptr));
  EXPECT_EQ(platform.log(), Lines{});

  // Nor when the dialog goes while its frame is awaited.
  platform.windows["dialog"] = FakeWindow{};
  EXPECT_EQ(call("trigger_screenshot").reply(), json(nullptr));
  // The dialog was there when the command ran, so its presence has to be looked up again after the
  // frame; otherwise a capture would follow in the log.
  platform.windows.erase("dialog");
  platform.draw();
  EXPECT_EQ(platform.log(), Lines{"when_drawn dialog 500 ms"});
}

// The shortcut has no menu to wait for, and the dialog may be hidden and draw nothing.
TEST_F(DesktopCommands, TheShortcutCapturesAtOnce) {
  // No draw() follows, so four log entries right away mean that nothing waited for a frame.
  handle_screenshot_shortcut(platform, ButtonState::pressed);
  const Lines log = platform.log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "capture 600,0 3x2");
  EXPECT_EQ(log[3], "focus dialog");
}

TEST_F(DesktopCommands, ScreenSizeIsThePrimaryMonitorTheCaptureReads) {
  platform.primary = ScreenRect{600, 0, 1920, 1080};
  // The command takes no arguments and ignores the stray x. Comparing the dumped text also fixes
  // the key order, width before height.
  EXPECT_EQ(call("desktop_get_screen_size", R"({"x":1})").reply().dump(), R"({"width":1920,"height":1080})");

  // The backend's own message is replaced by the command's text. A size of zero or below has a
  // different text from a monitor that cannot be read, and one bad side is enough.
  struct {
    result<ScreenRect> primary;
    const char* text;
  } failures[] = {
      {error{0, "没有可用的 X 显示连接"}, "获取屏幕信息失败"},
      {ScreenRect{0, 0, 0, 1080}, "屏幕尺寸无效"},
      {ScreenRect{0, 0, 1920, -4}, "屏幕尺寸无效"},
  };
  for (const auto& f : failures) {
    platform.primary = f.primary;
    EXPECT_EQ(call("desktop_get_screen_size").text(), f.text);
  }
}

TEST_F(DesktopCommands, MovingThenReadingThePointerInDesktopCoordinates) {
  EXPECT_EQ(call("desktop_move_mouse", R"({"x":100,"y":200})").reply(), json(nullptr));
  EXPECT_EQ(call("desktop_get_cursor_position").reply().dump(), R"({"x":100,"y":200})");
  // Left of the primary monitor, and far past every screen edge: passed on, not clamped.
  EXPECT_EQ(call("desktop_move_mouse", R"({"x":-200,"y":5})").reply(), json(nullptr));
  EXPECT_EQ(call("desktop_get_cursor_position").reply().dump(), R"({"x":-200,"y":5})");
  // The ends of the i32 range are accepted. x plus the origin of 600 would overflow and stays at
  // the maximum; y has origin 0 and passes unchanged.
  EXPECT_EQ(call("desktop_move_mouse", R"({"x":2147483647,"y":-2147483648})").reply(), json(nullptr));
  EXPECT_EQ(platform.log(),
            (Lines{"move_pointer 700,200", "move_pointer 400,5", "move_pointer 2147483647,-2147483648"}));
}

TEST_F(DesktopCommands, BadCoordinatesAreRefusedBeforeAnyPointerCall) {
  // The first x is one past the i32 maximum. In the second case x is fine and only y is missing,
  // so both have to be read before the pointer moves.
  struct {
    const char* args;
    const char* text;
  } cases[] = {
      {R"({"x":2147483648,"y":0})",
       "invalid args `x` for command `desktop_move_mouse`: invalid value: integer `2147483648`, expected i32"},
      {R"({"x":10})",
       "invalid args `y` for command `desktop_move_mouse`: command desktop_move_mouse missing required key y"},
      {R"({"x":1.5,"y":0})",
       "invalid args `x` for command `desktop_move_mouse`: invalid type: floating point `1.5`, expected i32"},
  };
  // The text names the argument and the command, so it is compared in full.
  for (const auto& c : cases) EXPECT_EQ(call("desktop_move_mouse", c.args).text(), c.text);
  EXPECT_EQ(platform.log(), Lines{});
}

TEST_F(DesktopCommands, ClicksLandWhereThePointerIs) {
  // Set directly in backend coordinates, so no move is logged before the clicks.
  platform.pointer = {900, 300};
  EXPECT_EQ(call("desktop_left_click").reply(), json(nullptr));
  EXPECT_EQ(call("desktop_left_click").reply(), json(nullptr));
  // A click carries no position: the log has no coordinates, and the pointer stays where it was.
  EXPECT_EQ(platform.log(), (Lines{"left_click", "left_click"}));
  EXPECT_EQ(platform.pointer, (PixelPoint{900, 300}));
}

TEST_F(DesktopCommands, PointerFailuresHaveTheirOwnTexts) {
  // Both failures are switched on together; each command still answers with its own text, not the
  // backend's.
  platform.pointer_fails = true;
  platform.click_fails = true;
  EXPECT_EQ(call("desktop_get_cursor_position").text(), "获取鼠标位置失败");
  EXPECT_EQ(call("desktop_move_mouse", R"({"x":1,"y":2})").text(), "移动鼠标失败");
  EXPECT_EQ(call("desktop_left_click").text(), "鼠标点击失败");
  // Having no screen as well does not change the texts the page sees.
  platform.primary = error{0, "没有可用的 X 显示连接"};
  EXPECT_EQ(call("desktop_get_cursor_position").text(), "获取鼠标位置失败");
  EXPECT_EQ(call("desktop_move_mouse", R"({"x":1,"y":2})").text(), "移动鼠标失败");
}

}  // namespace
}  // namespace pebblo::testing
