// The shell's own operations: the grant table decides, then the calling window is acted on.
#include <gtest/gtest.h>

#include "core/calls.hpp"
#include "fake_platform.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"

namespace pebblo::testing {
namespace {

// One row of the table below: a call as a page would make it, the reply it gets and the trace it
// leaves on the platform.
struct OperationCase {
  const char* name;
  const char* args;
  const char* window;  // the calling window
  const char* answer;  // rejection text, or "=<json>"
  const char* log;     // what the platform saw, lines joined by "|"
};

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name << " from " << c.window; }

// Puts the separator between lines and not in front: {"a", "b"} gives "a|b" and an empty log gives
// "". An empty log column therefore means that nothing was done to the platform.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "|") + line;
  return out;
}

class ShellOperationTest : public ::testing::TestWithParam<OperationCase> {};

// Runs a row against a platform of its own, so rows cannot affect each other. Reply and log are
// both compared: a refusal that still acted would fail on the log, and an action on the wrong
// window would show another label there.
TEST_P(ShellOperationTest, AnswersForTheCallingWindow) {
  const OperationCase& c = GetParam();
  FakePlatform platform;
  // These values are what the getter rows read back. The negative y shows that a position may lie
  // above the screen's origin and must keep its sign.
  platform.windows["image-preview"].visible = true;
  platform.windows["dialog"].size = {360, 520};
  platform.windows["dialog"].position = {40, -8};
  platform.windows["settings"].title = "设置";
  AppContext app = build_app_context();
  Context ctx{platform, app};
  auto answer = std::make_shared<Answer>();
  // True means that the call was taken, not that it was allowed: a refused operation is also
  // answered here, with its text.
  ASSERT_TRUE(handle_call(ctx, make_call(platform, c.name, json::parse(c.args), answer, c.window)));
  // Checked first and fatally, because the comparisons below need a value to look at.
  ASSERT_TRUE(answer->value) << "shell operations answer at once";
  std::string expected = c.answer;
  // A leading "=" marks a successful reply, and the rest is parsed and compared as JSON, so
  // "=null" expects null. Without it the column is the exact rejection text.
  if (expected.starts_with("="))
    EXPECT_EQ(answer->reply(), json::parse(expected.substr(1))) << answer->text();
  else
    EXPECT_EQ(answer->text(), expected);
  EXPECT_EQ(joined(platform.log()), c.log);
}

// Names must match exactly: "Window.hide" and "window.hide.now" are refused although "window.hide"
// is granted. A granted operation can still fail later on, at an argument (1 is not taken for
// true) or at a window that does not exist. An emitted payload keeps the order of its keys, "b"
// before "a", and a missing one is sent as null. Reading, listening and unlistening leave no line
// in the log.
INSTANTIATE_TEST_SUITE_P(
    Operations, ShellOperationTest,
    ::testing::Values(
        // outside the grants: refused by name, nothing done
        OperationCase{"window.set_size", R"({"width":1,"height":1})", "pet", "window.set_size not allowed", ""},
        OperationCase{"window.set_position", "{}", "pet", "window.set_position not allowed", ""},
        OperationCase{"globalShortcut.register", "{}", "pet", "globalShortcut.register not allowed", ""},
        OperationCase{"window.", "{}", "pet", "window. not allowed", ""},
        OperationCase{".hide", "{}", "pet", ".hide not allowed", ""},
        OperationCase{"window.hide.now", "{}", "pet", "window.hide.now not allowed", ""},
        OperationCase{"Window.hide", "{}", "pet", "Window.hide not allowed", ""},
        // granted but not built
        OperationCase{"window.theme", "{}", "pet", "该操作尚未实现：window.theme", ""},
        OperationCase{"store.load", R"({"path":"x"})", "pet", "该操作尚未实现：store.load", ""},
        OperationCase{"notification.notify", "{}", "pet", "该操作尚未实现：notification.notify", ""},
        // actions, always on the caller
        OperationCase{"window.set_fullscreen", R"({"value":true})", "image-preview", "=null",
                      "fullscreen image-preview on"},
        OperationCase{"window.set_fullscreen", R"({"value":1})", "image-preview",
                      "invalid args `value` for command `window.set_fullscreen`: invalid type: integer `1`, expected "
                      "a boolean",
                      ""},
        OperationCase{"window.set_fullscreen", "{}", "image-preview",
                      "invalid args `value` for command `window.set_fullscreen`: command window.set_fullscreen "
                      "missing required key value",
                      ""},
        OperationCase{"window.hide", "{}", "image-preview", "=null", "hide image-preview"},
        OperationCase{"window.start_dragging", "{}", "dialog", "=null", "start_dragging dialog"},
        OperationCase{"window.internal_toggle_maximize", "{}", "settings", "=null", "toggle_maximize settings"},
        OperationCase{"window.hide", "{}", "gone", "no window gone", ""},
        // getters
        OperationCase{"window.is_visible", "{}", "image-preview", "=true", ""},
        OperationCase{"window.is_visible", "{}", "dialog", "=false", ""},
        OperationCase{"window.outer_size", "{}", "dialog", R"(={"width":360,"height":520})", ""},
        OperationCase{"window.outer_position", "{}", "dialog", R"(={"x":40,"y":-8})", ""},
        OperationCase{"window.inner_position", "{}", "dialog", R"(={"x":40,"y":-8})", ""},
        OperationCase{"window.title", "{}", "settings", R"(="设置")", ""},
        OperationCase{"window.scale_factor", "{}", "pet", "=1.0", ""},
        OperationCase{"window.is_decorated", "{}", "pet", "=false", ""},
        OperationCase{"window.is_decorated", "{}", "settings", "=true", ""},
        OperationCase{"window.is_resizable", "{}", "speech", "=false", ""},
        OperationCase{"window.is_closable", "{}", "dialog", "=true", ""},
        OperationCase{"window.current_monitor", "{}", "pet",
                      R"(={"position":{"x":0,"y":0},"size":{"width":1920,"height":1080},"scaleFactor":1.0})", ""},
        // events reach every page, the caller's included
        OperationCase{"event.emit", R"({"event":"store-updated","payload":{"b":1,"a":2}})", "settings", "=null",
                      R"(emit store-updated {"b":1,"a":2})"},
        OperationCase{"event.emit", R"({"event":"ping"})", "pet", "=null", "emit ping null"},
        OperationCase{"event.emit", R"({"event":"bad name"})", "pet", "事件名无效：bad name", ""},
        OperationCase{"event.emit", R"({"payload":1})", "pet",
                      "invalid args `event` for command `event.emit`: command event.emit missing required key event",
                      ""},
        OperationCase{"event.emit_to", R"({"target":"dialog","event":"open-tab","payload":"todo"})", "pet", "=null",
                      R"(emit_to dialog open-tab "todo")"},
        OperationCase{"event.emit_to", R"({"target":"nobody","event":"x"})", "pet", "no window nobody", ""},
        OperationCase{"event.listen", R"({"event":"open-tab"})", "dialog", "=null", ""},
        OperationCase{"event.unlisten", R"({"event":"open-tab","eventId":3})", "dialog", "=null", ""},
        // launch at login, application information, notifications
        OperationCase{"autostart.enable", "{}", "settings", "=null", "autostart_enable"},
        OperationCase{"autostart.is_enabled", "{}", "settings", "=false", ""},
        OperationCase{"autostart.disable", "{}", "settings", "=null", "autostart_disable"},
        OperationCase{"app.version", "{}", "settings", R"(="0.1.4")", ""},
        OperationCase{"app.name", "{}", "settings", R"(="Pebblo助手")", ""},
        OperationCase{"app.identifier", "{}", "settings", R"(="com.pebblo.app")", ""},
        OperationCase{"notification.is_permission_granted", "{}", "pet", "=true", ""},
        OperationCase{"notification.request_permission", "{}", "pet", R"(="granted")", ""}));

// The limit counts characters, not bytes. It holds for a refused operation name and for an event
// name that is quoted back.
TEST(ShellOperations, ARefusalQuotesAtMostTheFirst200CharactersOfAName) {
  // Repeats a text, which std::string's own constructor does just for a single char. "开" takes
  // three bytes in UTF-8, so 200 of them are 600 bytes, and a cut after 200 bytes would fall
  // inside the 67th.
  auto times = [](std::string_view text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  // 307 characters in all, of which the answer keeps 200: "window." and 193 of the x's.
  const std::string name = "window." + std::string(300, 'x');
  struct {
    std::string name;
    json args;
    std::string answer;
  } cases[] = {
      {name, json::object(), name.substr(0, 200) + " not allowed"},
      {"event.emit", json{{"event", times("开", 300)}}, "事件名无效：" + times("开", 200)},
  };
  // The event case passes the grant check and is stopped by the event name, so the two rows reach
  // the limit by different ways.
  for (const auto& c : cases) {
    FakePlatform platform;
    AppContext app = build_app_context();
    Context ctx{platform, app};
    auto answer = std::make_shared<Answer>();
    ASSERT_TRUE(handle_call(ctx, make_call(platform, c.name, c.args, answer, "pet")));
    ASSERT_TRUE(answer->value);
    // The case is named by its first 20 bytes, to keep a failure message readable.
    EXPECT_EQ(answer->text(), c.answer) << c.name.substr(0, 20);
  }
}

// Asks the table directly, with facility and operation already apart and no platform or window
// involved.
TEST(Grants, FollowTheTableAndNothingElse) {
  // A grant belongs to one operation and not to its facility: a window may be hidden but not
  // shown, and a store saved but not have an entry removed. Empty names are refused too. Being
  // granted does not mean being built: store.load passes the grants in the table of calls above
  // and is then answered as not implemented.
  struct {
    const char* facility;
    const char* operation;
    bool granted;
  } cases[] = {
      {"window", "start_dragging", true}, {"window", "set_fullscreen", true}, {"window", "hide", true},
      {"window", "scene_identifier", true}, {"window", "set_size", false}, {"window", "show", false},
      {"window", "close", false}, {"window", "set_focus", false}, {"webview", "internal_toggle_devtools", true},
      {"webview", "set_webview_size", false}, {"app", "version", true}, {"app", "shell_version", true},
      {"app", "exit", false}, {"event", "emit_to", true}, {"image", "rgba", true}, {"menu", "set_icon", true},
      {"path", "is_absolute", true}, {"resources", "close", true}, {"tray", "set_show_menu_on_left_click", true},
      {"autostart", "is_enabled", true}, {"notification", "list_channels", true}, {"store", "save", true},
      {"store", "remove", false}, {"global_shortcut", "register", false}, {"shell", "open", false},
      {"fs", "read_file", false}, {"", "", false}, {"window", "", false},
  };
  // The message joins both names with a dot, the form in which a page calls them.
  for (const auto& c : cases) EXPECT_EQ(is_granted(c.facility, c.operation), c.granted) << c.facility << "." << c.operation;
}

}  // namespace
}  // namespace pebblo::testing
