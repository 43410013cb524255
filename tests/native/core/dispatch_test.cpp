// The command road as a page sees it: exact names, the argument reader's texts, and what
// reaches a body.
#include <gtest/gtest.h>

#include "core/calls.hpp"
#include "fake_platform.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"

namespace pebblo::testing {
namespace {

// A table of page calls runs through dispatch_command on a fake platform, and each answer must
// match exactly. The return value is compared first, since a name that is not handled gets no
// answer to wait for; after that the posted queue is drained until the answer arrives. An expected
// text beginning with "=" is compared as JSON, any other as the rejection text. A separate test
// goes through a list of names that must answer before dispatch_command returns, on the calling
// thread.
struct CallCase {
  const char* name;
  const char* args;    // JSON
  bool handled;        // false: the shell answers "Command … not found"
  const char* answer;  // rejection text, or "=<json>" for a resolved value
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CallCase. A failing row is then reported by its command and arguments instead of a dump of the
// struct.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name << " " << c.args; }

class DispatchTest : public ::testing::TestWithParam<CallCase> {};

// GoogleTest runs this body once for each row of the table below, with a new platform, app and
// answer each time, so no row depends on what an earlier one did.
TEST_P(DispatchTest, AnswersExactly) {
  const CallCase& c = GetParam();
  FakePlatform platform;
  // Commands that look in the data folder, such as reset_onboarding, are pointed at a path under
  // the root that is not meant to exist, so that they find nothing there.
  platform.data_dir = std::filesystem::path("/nonexistent-pebblo-test");
  AppContext app = build_app_context();
  Context ctx{platform, app};
  // Shared ownership matters here: the call holds the answer as well as this test, and a task
  // command may fill it from its own thread after dispatch_command has returned.
  auto answer = std::make_shared<Answer>();
  const bool handled = dispatch_command(ctx, make_call(platform, c.name, json::parse(c.args), answer));
  // An assertion that stops the test, because going on with the wrong result would either wait for
  // an answer that nobody gives or read one that is not there.
  ASSERT_EQ(handled, c.handled);
  // For an unknown name dispatch_command returns false and must leave the answer untouched. The
  // row's expected text is not looked at in this case.
  if (!c.handled) {
    EXPECT_FALSE(answer->value) << "an unknown name is the shell's to reject";
    return;
  }
  // Task commands answer from their own thread through the posted queue.
  ASSERT_TRUE(platform.drain_until([&] { return answer->value.has_value(); }));
  std::string expected = c.answer;
  if (expected.starts_with("=")) {
    // The marker is cut off and the rest parsed, so "=null" becomes the JSON value null. Comparing
    // values rather than text makes spacing and key order irrelevant. If the command was rejected
    // instead, its text is printed with the failure.
    EXPECT_EQ(answer->reply(), json::parse(expected.substr(1))) << answer->text();
  } else {
    EXPECT_EQ(answer->text(), expected);
  }
  // Only rows refused by the argument reader must leave the log empty. A command that got past the
  // reader may have called the platform before it failed, as the desktop_move_mouse row with both
  // bounds does not rule out.
  if (expected.starts_with("invalid args")) {
    EXPECT_TRUE(platform.log().empty()) << "nothing may change when the arguments fail";
  }
}

constexpr const char* kPetSize = "invalid args `size` for command `resize_pet`: ";

// The numeric rows sit on both sides of each limit. For u32, 0 and 4294967295 pass while -1 and
// 4294967296 are refused as an invalid value; 200.0 is refused as an invalid type although it is a
// whole number. For i32, the row with -2147483648 and 2147483647 reaches the body, whose own
// failure text shows that the reader accepted both, while one step beyond either limit names the
// argument at fault. An argument list of [] has no keys and counts as a missing key.
INSTANTIATE_TEST_SUITE_P(
    Commands, DispatchTest,
    ::testing::Values(
        // names match byte for byte
        CallCase{"Resize_pet", R"({"size":200})", false, ""},
        CallCase{"resize_pet ", R"({"size":200})", false, ""},
        CallCase{"resize", R"({"size":200})", false, ""},
        CallCase{"", "{}", false, ""},
        CallCase{"window.hide", "{}", false, ""},
        // the missing key and each refused type of an unsigned 32-bit argument
        CallCase{"resize_pet", "{}", true,
                 "invalid args `size` for command `resize_pet`: command resize_pet missing required key size"},
        CallCase{"resize_pet", "[]", true,
                 "invalid args `size` for command `resize_pet`: command resize_pet missing required key size"},
        CallCase{"resize_pet", R"({"size":180.5})", true,
                 "invalid args `size` for command `resize_pet`: invalid type: floating point `180.5`, expected u32"},
        CallCase{"resize_pet", R"({"size":200.0})", true,
                 "invalid args `size` for command `resize_pet`: invalid type: floating point `200.0`, expected u32"},
        CallCase{"resize_pet", R"({"size":-1})", true,
                 "invalid args `size` for command `resize_pet`: invalid value: integer `-1`, expected u32"},
        CallCase{"resize_pet", R"({"size":4294967296})", true,
                 "invalid args `size` for command `resize_pet`: invalid value: integer `4294967296`, expected u32"},
        CallCase{"resize_pet", R"({"size":"200"})", true,
                 "invalid args `size` for command `resize_pet`: invalid type: string \"200\", expected u32"},
        CallCase{"resize_pet", R"({"size":true})", true,
                 "invalid args `size` for command `resize_pet`: invalid type: boolean `true`, expected u32"},
        CallCase{"resize_pet", R"({"size":null})", true,
                 "invalid args `size` for command `resize_pet`: invalid type: null, expected u32"},
        CallCase{"resize_pet", R"({"size":[200]})", true,
                 "invalid args `size` for command `resize_pet`: invalid type: sequence, expected u32"},
        // in range, the reader lets it through to the body
        CallCase{"resize_pet", R"({"size":200})", true, "=null"},
        CallCase{"resize_pet", R"({"size":0})", true, "=null"},
        CallCase{"resize_pet", R"({"size":4294967295})", true, "=null"},
        // the first failing argument is the one named
        CallCase{"resize_speech_window", R"({"width":"a","height":-1})", true,
                 "invalid args `width` for command `resize_speech_window`: invalid type: string \"a\", expected u32"},
        CallCase{"resize_speech_window", R"({"width":10})", true,
                 "invalid args `height` for command `resize_speech_window`: command resize_speech_window missing "
                 "required key height"},
        // signed 32-bit bounds
        CallCase{"desktop_move_mouse", R"({"x":-2147483648,"y":2147483647})", true, "移动鼠标失败"},
        CallCase{"desktop_move_mouse", R"({"x":-2147483649,"y":0})", true,
                 "invalid args `x` for command `desktop_move_mouse`: invalid value: integer `-2147483649`, expected i32"},
        CallCase{"desktop_move_mouse", R"({"x":0,"y":2147483648})", true,
                 "invalid args `y` for command `desktop_move_mouse`: invalid value: integer `2147483648`, expected i32"},
        // texts and booleans
        CallCase{"show_speech_window", R"({"text":null})", true,
                 "invalid args `text` for command `show_speech_window`: invalid type: null, expected a string"},
        CallCase{"show_speech_window", R"({"text":5})", true,
                 "invalid args `text` for command `show_speech_window`: invalid type: integer `5`, expected a string"},
        CallCase{"set_always_on_top", R"({"onTop":1})", true,
                 "invalid args `onTop` for command `set_always_on_top`: invalid type: integer `1`, expected a boolean"},
        CallCase{"set_always_on_top", R"({"onTop":false})", true, "=null"},
        // the one optional argument: absent or null is none, anything but a text is refused
        CallCase{"open_image_preview", R"({"dataUrl":"data:image/png;base64,AA"})", true, "=null"},
        CallCase{"open_image_preview", R"({"dataUrl":"data:image/png;base64,AA","name":null})", true, "=null"},
        CallCase{"open_image_preview", R"({"dataUrl":"data:image/png;base64,AA","name":"a.png"})", true, "=null"},
        CallCase{"open_image_preview", R"({"dataUrl":"data:image/png;base64,AA","name":5})", true,
                 "invalid args `name` for command `open_image_preview`: invalid type: integer `5`, expected a string"},
        CallCase{"open_image_preview", R"({"name":"a.png"})", true,
                 "invalid args `dataUrl` for command `open_image_preview`: command open_image_preview missing "
                 "required key dataUrl"},
        // records not yet decoded by their feature must still be objects
        CallCase{"ai_http_stream", R"({"requestId":"r1","payload":"x"})", true,
                 "invalid args `payload` for command `ai_http_stream`: invalid type: string \"x\", expected struct "
                 "HttpRequestPayload"},
        CallCase{"ai_http_stream", R"({"payload":{"url":"http://127.0.0.1:9/","body":null}})", true,
                 "invalid args `requestId` for command `ai_http_stream`: command ai_http_stream missing required key "
                 "requestId"},
        CallCase{"download_app_update", R"({"info":[1]})", true,
                 "invalid args `info` for command `download_app_update`: invalid length 1, expected struct "
                 "RemoteVersionInfo with 9 elements"},
        CallCase{"download_app_update", R"({"info":"x"})", true,
                 "invalid args `info` for command `download_app_update`: invalid type: string \"x\", expected "
                 "struct RemoteVersionInfo"},
        // built bodies; unknown keys are ignored
        CallCase{"open_settings", R"({"x":1})", true, "=null"},
        CallCase{"emit_store_updated", "{}", true, "=null"},
        CallCase{"reset_onboarding", "{}", true, "=null"}));

// Task commands answer from their own thread, so they are waited for separately below; every
// other name of the table must answer at once on the calling thread.
TEST(CommandTable, EverySyncCommandAnswersOnTheMainThread) {
  // Kept by hand: a new command that answers at once is covered only when its name is added here,
  // and a name the dispatcher does not know stops the test.
  const char* sync_names[] = {
      "open_update_installer", "open_download_url", "set_secret", "get_secret", "delete_secret",
      "emit_store_updated", "check_data_folder", "keep_unreadable_store", "resize_pet", "set_always_on_top", "show_speech_window", "hide_speech_window",
      "resize_speech_window", "reset_pet_window", "open_dialog_window", "close_dialog_window",
      "toggle_dialog_window", "open_todo_panel", "handoff_speech_to_dialog", "open_image_preview",
      "close_image_preview", "trigger_screenshot", "desktop_get_screen_size", "desktop_get_cursor_position",
      "desktop_move_mouse", "desktop_left_click", "quick_add_reminder", "finish_onboarding", "reset_onboarding",
      "open_settings"};
  // One platform and one app serve the whole list, so the commands run in this order on whatever
  // state the earlier ones left behind.
  FakePlatform platform;
  AppContext app = build_app_context();
  Context ctx{platform, app};
  for (const char* name : sync_names) {
    auto answer = std::make_shared<Answer>();
    // The arguments are always an empty object. Commands with a required key, such as resize_pet,
    // therefore answer with a rejection, which counts as well: this test asks when and where the
    // answer comes, not what it says.
    ASSERT_TRUE(dispatch_command(ctx, make_call(platform, name, json::object(), answer))) << name;
    // The queue is never drained here, so an answer that depended on posted work would still be
    // missing.
    ASSERT_TRUE(answer->value) << name;
    // The check above could pass by luck if a worker thread answered quickly enough; comparing the
    // thread rules that out.
    EXPECT_EQ(answer->thread, std::this_thread::get_id()) << name;
  }
}

}  // namespace
}  // namespace pebblo::testing
