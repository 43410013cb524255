// The text a page posts for one call: lone surrogates reach the argument reader, nesting and
// size are bounded before any value is built, objects are built in linear time, and a key
// written twice refuses the whole message.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
    EXPECT_EQ(read->value["t"].get<std::string>(), c.text) << c.message;
  }
}

TEST(PageMessage, RestoresOnlyTheTextsThatHeldOne) {
  auto read = parse_page_message(R"({"\ud800k":["a\"\ud83d",{"x":"\ud83d\ude00"}],"b":"\ufffd"})");
  ASSERT_TRUE(read);
  const json& value = read->value;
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
      // a NUL byte is no JSON anywhere, also where the parser would take it for the end
      {std::string(R"({"name":"ping"})") + '\0' + "junk", false},
      {std::string(R"({"name":"ping","args":{"t":"a)") + '\0' + R"(b"}})", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_page_message(c.message).has_value(), c.is_read) << c.message.substr(0, 80);
}

// A message as the bridge hands it on: the call's name and its args.
std::shared_ptr<Answer> call_with(const std::string& name, const std::string& args, FakePlatform& platform) {
  AppContext app = build_app_context();
  Context ctx{platform, app};
  auto read = parse_page_message(R"({"name":")" + name + R"(","args":)" + args + "}");
  EXPECT_TRUE(read) << args;
  auto answer = std::make_shared<Answer>();
  if (!read) return answer;
  CommandCall call = make_call(platform, name, std::move(read->value["args"]), answer);
  EXPECT_TRUE(dispatch_command(ctx, std::move(call)));
  EXPECT_TRUE(platform.drain_until([&] { return answer->value.has_value(); }));
  return answer;
}

struct ReaderCase {
  const char* name;
  std::string args;
  std::string answer;  // the rejection, or "" when the call got past the reader
};

void expect_reader(const ReaderCase& c) {
  FakePlatform platform;
  platform.data_dir = std::filesystem::path("/nonexistent-pebblo-test");
  auto answer = call_with(c.name, c.args, platform);
  if (!c.answer.empty()) {
    EXPECT_EQ(answer->text(), c.answer) << c.args;
    EXPECT_TRUE(platform.log().empty()) << c.args;  // nothing reached the desktop or the keyring
  } else {
    EXPECT_FALSE(answer->text().starts_with("invalid args")) << c.args << ": " << answer->text();
  }
}

TEST(PageMessage, ALoneSurrogateIsTheArgumentReadersToRefuse) {
  const std::string lone = "invalid utf-16: lone surrogate found";
  const std::string post = "invalid args `payload` for command `ai_http_post`: ";
  const std::string download = "invalid args `info` for command `download_app_update`: ";
  const std::string info = R"("version":"9.9.9","downloadUrl":"https://example.invalid/a.exe")";
  const ReaderCase cases[] = {
      {"show_speech_window", R"({"text":"ab\ud83d"})", "invalid args `text` for command `show_speech_window`: " + lone},
      {"handoff_speech_to_dialog", R"({"text":"\udc00"})",
       "invalid args `text` for command `handoff_speech_to_dialog`: " + lone},
      {"set_secret", R"({"key":"k","value":"sk-\ud83d"})", "invalid args `value` for command `set_secret`: " + lone},
      {"show_speech_window", R"({"text":"ab\ud83d\ude00"})", ""},
      {"handoff_speech_to_dialog", R"({"text":"\ud83d\ude00"})", ""},
      {"set_secret", R"({"key":"k","value":"sk-\ud83d\ude00"})", ""},
      // inside records: header names and values, the download address, a note
      {"ai_http_post", R"({"payload":{"url":"http://127.0.0.1:9/","headers":{"a":"a\ud800b"},"body":null}})",
       post + lone},
      {"ai_http_post", R"({"payload":{"url":"http://127.0.0.1:9/","headers":{"x\udfff":"v"},"body":null}})",
       post + lone},
      {"ai_http_post", R"({"payload":["http://127.0.0.1:9/\ud800",null,null]})", post + lone},
      {"download_app_update", R"({"info":{"version":"1","downloadUrl":"https://example.invalid/\ud800"}})",
       download + lone},
      {"download_app_update", "{\"info\":{" + info + R"(,"notes":["ok","\udc00"]}})", download + lone},
      // the body goes out as JSON text, which holds no lone surrogate either: in a value or a
      // key, at any depth, in both forms of the record; a whole pair is kept
      {"ai_http_post", R"({"payload":{"url":"http://127.0.0.1:9/","body":{"k":"\ud800"}}})", post + lone},
      {"ai_http_post", R"({"payload":{"url":"http://127.0.0.1:9/","body":[1,{"\udc00":0}]}})", post + lone},
      {"ai_http_post", R"({"payload":["http://127.0.0.1:9/",null,{"m":[[["a\ud83d"]]]}]})", post + lone},
      {"ai_http_stream", R"({"requestId":"r","payload":{"url":"http://127.0.0.1:9/","body":"\ud800"}})",
       "invalid args `payload` for command `ai_http_stream`: " + lone},
      {"ai_http_post", R"({"payload":{"url":"http://169.254.169.254/","body":{"\ud83d\ude00":"\ud83d\ude00"}}})",
       "AI 请求地址被安全策略拦截"},
  };
  for (const auto& c : cases) expect_reader(c);
}

TEST(PageMessage, ANulInANameForTheKeyringOrTheFileSystemIsRefused) {
  const std::string nul = R"(invalid value: string "h5real\0zzz", expected a string without NUL characters)";
  const ReaderCase cases[] = {
      {"get_secret", R"({"key":"h5real\u0000zzz"})", "invalid args `key` for command `get_secret`: " + nul},
      {"delete_secret", R"({"key":"h5real\u0000zzz"})", "invalid args `key` for command `delete_secret`: " + nul},
      {"set_secret", R"({"key":"h5real\u0000zzz","value":"v"})", "invalid args `key` for command `set_secret`: " + nul},
      {"open_update_installer", R"({"path":"/tmp/nibbo-updates/a\u0000b"})",
       R"(invalid args `path` for command `open_update_installer`: invalid value: string "/tmp/nibbo-updates/a\0b", expected a string without NUL characters)"},
      // a NUL in the secret itself is kept: it is stored as bytes with their length
      {"set_secret", R"({"key":"h5real","value":"a\u0000b"})", ""},
  };
  for (const auto& c : cases) expect_reader(c);
}

TEST(PageMessage, AKeyWrittenTwiceAnywhereRefusesTheMessage) {
  // Thousands of small objects with a repeat each below one long key: the first repeat ends
  // the reading, whatever its place costs to write.
  const std::string long_key(200, 'k');
  std::string many_under_long_key = R"({"name":"ping","args":{")" + long_key + R"(":[)";
  for (int i = 0; i < 1000; ++i) many_under_long_key += (i ? "," : "") + std::string(R"({"a":1,"a":2})");
  many_under_long_key += "]}}";
  const std::string post = R"({"name":"ai_http_post","args":{"payload":)";
  const std::string refused[] = {
      R"({"name":"ai_http_post","name":"get_secret","args":{"key":"k"}})",
      R"({"name":"get_secret","args":{"key":"a"},"args":{"key":"b"}})",
      R"({"name":"ai_http_post","args":{"payload":{"url":"http://a/","body":null},"payload":{"url":"http://b/","body":null}}})",
      post + R"({"url":"http://169.254.169.254/","url":"http://127.0.0.1:9/","body":null}}})",
      post + R"({"url":"http://127.0.0.1:9/","headers":{"X-A":"1","X-A":"2"},"body":null}}})",
      post + R"({"url":"http://127.0.0.1:9/","body":{"model":"a","stream":false,"model":"b"}}}})",
      post + R"(["http://127.0.0.1:9/",null,[{"k":[{"z":0,"z":1}]}]]}})",
      R"({"name":"show_speech_window","args":{"text":"a","text":"b"}})",
      // the same key whatever its escapes
      R"({"name":"get_secret","args":{"key":"a"},"n\u0061me":"ai_http_post"})",
      R"({"name":"ping","args":{"\ud800":1,"\ud800":2}})",
      many_under_long_key,
  };
  for (const auto& message : refused) EXPECT_FALSE(parse_page_message(message)) << message.substr(0, 80);

  // A name used once in each of several objects is no repeat.
  auto read = parse_page_message(R"({"name":"n","args":{"name":{"name":[{"name":1},{"name":2}]}}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value.dump(), R"({"name":"n","args":{"name":{"name":[{"name":1},{"name":2}]}}})");
}

TEST(PageMessage, AFlatObjectOfAMillionKeysIsReadInOrder) {
  constexpr std::size_t kKeys = 1000000;
  std::string message = R"({"name":"ai_http_post","args":{"payload":{"url":"http://127.0.0.1:9/","body":{)";
  for (std::size_t i = 0; i < kKeys; ++i) message += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  message += "}}}}";
  auto read = parse_page_message(message);
  ASSERT_TRUE(read);
  const json& body = read->value["args"]["payload"]["body"];
  ASSERT_EQ(body.size(), kKeys);
  EXPECT_EQ(body.begin().key(), "k0");
  EXPECT_EQ((--body.end()).key(), "k999999");
  EXPECT_EQ((--body.end()).value(), kKeys - 1);
}

TEST(PageMessage, AMessageLargerThanTheCapIsNotRead) {
  // A text literal filling the message up to the byte count.
  auto of_size = [](std::size_t bytes) { return R"({"name":"ping","t":")" + std::string(bytes - 22, 'x') + R"("})"; };
  ASSERT_EQ(of_size(kMaxMessageBytes).size(), kMaxMessageBytes);
  EXPECT_TRUE(parse_page_message(of_size(kMaxMessageBytes)));
  EXPECT_FALSE(parse_page_message(of_size(kMaxMessageBytes + 1)));
}

}  // namespace
}  // namespace pebblo::testing
