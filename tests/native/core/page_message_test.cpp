// The text a page posts for one call: lone surrogates reach the argument reader, and nesting
// is bounded before any value is built.
#include <gtest/gtest.h>

#include <string>

#include "core/calls.hpp"
#include "fake_platform.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"
#include "main/page_message.hpp"

namespace pebblo::testing {
namespace {

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(PageMessage, KeepsLoneSurrogatesWhereTheyStand) {
  struct Case {
    const char* message;
    const char* text;  // the bytes of "t" after reading
  };
  const Case cases[] = {
      {R"({"t":"ab\ud83d"})", "ab\xED\xA0\xBD"},
      {R"({"t":"\ude00x"})", "\xED\xB8\x80x"},
      {R"({"t":"\ude00\ud83d"})", "\xED\xB8\x80\xED\xA0\xBD"},        // a pair the wrong way round
      {R"({"t":"\ud83d\ud83d\ude00"})", "\xED\xA0\xBD\xF0\x9F\x98\x80"},  // a lone one, then a pair
      {R"({"t":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"t":"\\ud83d"})", "\\ud83d"},  // an escaped backslash, not an escape
      {R"({"t":"\u00e9\n\"\/\t"})", "\xC3\xA9\n\"/\t"},
  };
  for (const auto& c : cases) {
    auto read = parse_page_message(c.message);
    ASSERT_TRUE(read) << c.message;
    EXPECT_EQ((*read)["t"].get<std::string>(), c.text) << c.message;
  }
}

TEST(PageMessage, RestoresOnlyTheTextsThatHeldOne) {
  auto read = parse_page_message(R"({"\ud800k":["a\"\ud83d",{"x":"\ud83d\ude00"}],"b":"\ufffd"})");
  ASSERT_TRUE(read);
  const json& value = *read;
  ASSERT_TRUE(value.contains("\xED\xA0\x80k"));
  EXPECT_EQ(value["\xED\xA0\x80k"][0].get<std::string>(), "a\"\xED\xA0\xBD");
  EXPECT_EQ(value["\xED\xA0\x80k"][1]["x"].get<std::string>(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(value["b"].get<std::string>(), "\xEF\xBF\xBD");
}

TEST(PageMessage, RefusesWhatIsNotJsonAndNestingPastTheLimit) {
  const std::size_t wrapper = 2;  // the message object and its args
  struct Case {
    std::string message;
    bool is_read;
  };
  const Case cases[] = {
      {R"({"name":"ping","args":{"payload":)" + nested(kMaxMessageDepth - wrapper) + "}}", true},
      {R"({"name":"ping","args":{"payload":)" + nested(kMaxMessageDepth - wrapper + 1) + "}}", false},
      {R"({"name":"ping","args":{"payload":)" + nested(100000) + "}}", false},
      // brackets inside a text are no nesting
      {R"({"t":")" + std::string(100000, '[') + R"("})", true},
      {R"({"t":"\ud83d)", false},
      {R"({"t":"\ud83d"} x)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_page_message(c.message).has_value(), c.is_read) << c.message.substr(0, 80);
}

TEST(PageMessage, ALoneSurrogateIsTheArgumentReadersToRefuse) {
  struct Case {
    const char* name;
    const char* args;
    const char* answer;  // the rejection, or "" when the call got past the reader
  };
  constexpr const char* kLone = "invalid utf-16: lone surrogate found";
  const Case cases[] = {
      {"show_speech_window", R"({"text":"ab\ud83d"})", "invalid args `text` for command `show_speech_window`: "},
      {"handoff_speech_to_dialog", R"({"text":"\udc00"})",
       "invalid args `text` for command `handoff_speech_to_dialog`: "},
      {"set_secret", R"({"key":"k","value":"sk-\ud83d"})", "invalid args `value` for command `set_secret`: "},
      {"show_speech_window", R"({"text":"ab\ud83d\ude00"})", ""},
      {"handoff_speech_to_dialog", R"({"text":"\ud83d\ude00"})", ""},
      {"set_secret", R"({"key":"k","value":"sk-\ud83d\ude00"})", ""},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.data_dir = std::filesystem::path("/nonexistent-pebblo-test");
    AppContext app = build_app_context();
    Context ctx{platform, app};
    auto args = parse_page_message(c.args);
    ASSERT_TRUE(args) << c.args;
    auto answer = std::make_shared<Answer>();
    ASSERT_TRUE(dispatch_command(ctx, make_call(platform, c.name, *args, answer)));
    ASSERT_TRUE(platform.drain_until([&] { return answer->value.has_value(); }));
    if (*c.answer) {
      EXPECT_EQ(answer->text(), std::string(c.answer) + kLone) << c.args;
      EXPECT_TRUE(platform.log().empty()) << c.args;
    } else {
      EXPECT_FALSE(answer->text().starts_with("invalid args")) << c.args << ": " << answer->text();
    }
  }
}

}  // namespace
}  // namespace pebblo::testing
