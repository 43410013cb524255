// What the proxy refuses before sending, and what it sends: the URL policy, the body
// bytes, the request head and the argument texts.
#include <string>

#include "ai_proxy/harness.hpp"

namespace pebblo::testing {
namespace {

class ProxyRequest : public ProxyTest {};

// Puts a server's port into a URL that was written before the port was known. Only the first
// "PORT" is replaced, so with port 8080 ":PORT/v1" becomes ":8080/v1"; a text without it comes
// back unchanged.
std::string with_port(std::string text, std::uint16_t port) {
  const auto at = text.find("PORT");
  if (at != std::string::npos) text.replace(at, 4, std::to_string(port));
  return text;
}

TEST_F(ProxyRequest, TheUrlPolicyRefusesBeforeAnythingIsSent) {
  RawServer server(respond_with(200, "{}"));
  const struct {
    // Several spellings of one host must meet the same refusal. 0xA9FEA9FE splits into the bytes
    // A9, FE, A9, FE, that is 169, 254, 169, 254, and 2852039166 is the same 32-bit value in
    // decimal, so a policy that compared only the dotted text would let both through. Capital
    // letters in a host name must make no difference either.
    const char* url;
    const char* rejection;  // exact, or the beginning when it ends in "："
  } cases[] = {
      {"ftp://127.0.0.1/x", "AI 请求仅允许 http/https 地址"},
      {"http://u@127.0.0.1/", "AI 请求地址不能包含用户名或密码"},
      {"http://:p@127.0.0.1/", "AI 请求地址不能包含用户名或密码"},
      {"http://METADATA/", "AI 请求地址被安全策略拦截"},
      {"http://169.254.169.254/", "AI 请求地址被安全策略拦截"},
      {"http://0xA9FEA9FE/", "AI 请求地址被安全策略拦截"},
      {"http://2852039166/", "AI 请求地址被安全策略拦截"},
      {"http://Metadata.Google.Internal/x", "AI 请求地址被安全策略拦截"},
      // one trailing dot names the same host
      {"http://metadata./", "AI 请求地址被安全策略拦截"},
      {"https://metadata.google.internal./computeMetadata/v1/", "AI 请求地址被安全策略拦截"},
      {"not a url", "AI 请求地址无效：不是绝对地址"},
      {"/v1/chat", "AI 请求地址无效：不是绝对地址"},
      {"http://127.0.0.1:99999/", "AI 请求地址无效：端口无效"},
      {"http://exa mple.com/", "AI 请求地址无效：主机名含有不允许的字符"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"ai_http_post", "ai_http_stream"}) {
      // Taken anew before each call, so that a line logged by one case is not blamed on the next.
      const std::size_t before = log_size();
      auto args = post_args(c.url);
      // The stream command rejects arguments without a requestId, which would hide the URL's
      // rejection. The post command gets the key as well and must still answer with the URL's
      // text.
      args["requestId"] = "r";
      auto result = call(command, args);
      EXPECT_EQ(result->rejection(), c.rejection) << command << " " << c.url;
      // A refused URL is told only through the rejected reply. A stream that fails later, while
      // sending, resolves and emits ai-stream-error instead, so a page has to handle both ways.
      EXPECT_EQ(log_size(), before) << "no event for " << c.url;
    }
  }
  EXPECT_EQ(server.request_count(), 0u);
}

// The counterpart of the refusals: loopback hosts stay usable, by number and by name, and the
// scheme is matched without regard to case.
TEST_F(ProxyRequest, LoopbackAndCapitalSchemesReachTheServer) {
  RawServer server(respond_with(200, "ok"));
  for (const char* url : {"HTTP://127.0.0.1:PORT/v1/chat/completions", "http://localhost:PORT/v1"}) {
    auto result = call("ai_http_post", post_args(with_port(url, server.port())));
    ASSERT_TRUE(result->resolved()) << url << ": " << result->rejection();
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Each call waits for its answer before the next starts, so the requests are stored in the order
  // of the URLs above. The target is the path alone, without scheme or host.
  EXPECT_EQ(requests[0].target, "/v1/chat/completions");
  EXPECT_EQ(requests[1].target, "/v1");
}

// Sorting reaches into nested objects and into objects inside arrays, while the elements of an
// array keep their places. The order is that of the bytes, so "Z" comes before "a" and "a" before
// "z".
TEST_F(ProxyRequest, TheBodyIsCompactJsonWithSortedKeys) {
  RawServer server(respond_with(200, ""));
  const struct {
    const char* body;
    const char* wire;
  } cases[] = {
      {"null", "null"},
      {R"({"b":1,"a":[true,null],"c":"你"})", R"({"a":[true,null],"b":1,"c":"你"})"},
      {R"({"z":{"y":1,"x":{"b":2,"a":1}},"Z":-1.5,"a":[{"d":0,"c":0}]})",
       R"({"Z":-1.5,"a":[{"c":0,"d":0}],"z":{"x":{"a":1,"b":2},"y":1}})"},
      {R"("text with \"quotes\" and \n")", R"("text with \"quotes\" and \n")"},
  };
  for (const auto& c : cases) {
    // Parsing keeps the keys in the order they are written here, so the sorted order the server
    // sees must come from the proxy.
    auto result = call("ai_http_post", post_args(server.url("/"), nullptr, json::parse(c.body)));
    ASSERT_TRUE(result->resolved()) << result->rejection();
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  // Compared as text, because comparing parsed values could miss added spaces or a changed escape.
  for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].body, cases[i].wire);
}

TEST_F(ProxyRequest, TheHeadCarriesOnlyTheCallersHeadersBesideAccept) {
  RawServer server(respond_with(200, ""));
  json big = json::object();
  // 2 << 20 is 2,097,152 bytes. The size matters for the Expect check below: some HTTP clients add
  // "Expect: 100-continue" only when a body is large.
  big["image"] = std::string(2 << 20, 'A');
  ASSERT_TRUE(call("ai_http_post", post_args(server.url("/bare"), nullptr, big))->resolved());
  json headers = json::object();
  headers["Authorization"] = "Bearer sk-test";
  headers["Content-Type"] = "application/json";
  headers["Accept"] = "text/event-stream";
  ASSERT_TRUE(call("ai_http_stream", stream_args("s", server.url("/given"), headers))->resolved());

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& bare = requests[0];
  EXPECT_EQ(bare.method, "POST");
  EXPECT_EQ(bare.version, "HTTP/1.1");
  EXPECT_EQ(bare.header("Accept"), "*/*");
  // The proxy adds no Content-Type of its own, even though the body is JSON; a page that wants one
  // has to send it.
  for (const char* absent : {"Content-Type", "Authorization", "Expect"}) EXPECT_FALSE(bare.header(absent)) << absent;
  // The 12 bytes around the picture are {"image":" with 10 and the closing "} with 2.
  EXPECT_EQ(bare.body.size(), (2u << 20) + 12);
  // One search across the line ends checks three things at once: the headers keep the caller's
  // spelling, they keep the caller's order, and nothing is put between them.
  EXPECT_NE(requests[1].head.find("\r\nAuthorization: Bearer sk-test\r\nContent-Type: application/json\r\n"
                                  "Accept: text/event-stream\r\n"),
            std::string::npos)
      << requests[1].head;
  // The caller's Accept takes the place of the default instead of being sent beside it.
  EXPECT_EQ(requests[1].head.find("*/*"), std::string::npos);
}

// A space is not allowed in a header name. Both commands must fail before anything reaches the
// server, each in its own way: the post rejects, the stream resolves and reports the failure as an
// event.
TEST_F(ProxyRequest, AHeaderHttpDoesNotAllowFailsTheSend) {
  RawServer server(respond_with(200, ""));
  json headers = json::object();
  headers["Bad Name"] = "sk-secret";
  auto post = call("ai_http_post", post_args(server.url(), headers));
  EXPECT_TRUE(post->rejection().starts_with("网络请求失败：")) << post->rejection();

  auto stream = call("ai_http_stream", stream_args("bad-header", server.url(), headers));
  // Null is the stream's normal reply, so the reply alone does not tell a page that the stream
  // failed; the event does.
  EXPECT_EQ(stream->reply(), json(nullptr));
  const auto events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ai-stream-error");
  EXPECT_EQ(events[0].payload["request_id"], "bad-header");
  // No response arrived, so there is no status to report. A failure after the response head
  // carries the real status instead.
  EXPECT_TRUE(events[0].payload["status"].is_null());
  EXPECT_TRUE(events[0].payload["error"].get<std::string>().starts_with("network request failed: "));
  EXPECT_EQ(server.request_count(), 0u);
  // Both texts are searched, since the two commands word the same failure differently and either
  // could quote the header.
  for (const auto& text : {post->rejection(), events[0].payload["error"].get<std::string>()})
    EXPECT_EQ(text.find("sk-secret"), std::string::npos) << "a header value is never shown";
}

TEST_F(ProxyRequest, ArgumentsFailWithTheReadersTexts) {
  RawServer server(respond_with(200, "array form"));
  // The table also fixes the order of the checks. With both arguments missing, the stream command
  // names payload, so payload is read before requestId; requestId is named only once payload has
  // passed. Within payload, the url is looked for before the body.
  const struct {
    const char* command;
    const char* args;
    const char* rejection;
  } cases[] = {
      {"ai_http_post", "{}",
       "invalid args `payload` for command `ai_http_post`: command ai_http_post missing required key payload"},
      {"ai_http_stream", "{}",
       "invalid args `payload` for command `ai_http_stream`: command ai_http_stream missing required key payload"},
      {"ai_http_stream", R"({"payload":{"url":"http://x/","body":1}})",
       "invalid args `requestId` for command `ai_http_stream`: command ai_http_stream missing required key requestId"},
      {"ai_http_post", R"({"payload":{"body":1}})",
       "invalid args `payload` for command `ai_http_post`: missing field `url`"},
      {"ai_http_post", R"({"payload":{"url":"http://x/"}})",
       "invalid args `payload` for command `ai_http_post`: missing field `body`"},
      {"ai_http_post", R"({"payload":{"url":5,"body":1}})",
       "invalid args `payload` for command `ai_http_post`: invalid type: integer `5`, expected a string"},
      {"ai_http_post", R"({"payload":{"url":"http://x/","headers":[],"body":1}})",
       "invalid args `payload` for command `ai_http_post`: invalid type: sequence, expected a map"},
      {"ai_http_post", R"({"payload":{"url":"http://x/","headers":{"a":1},"body":1}})",
       "invalid args `payload` for command `ai_http_post`: invalid type: integer `1`, expected a string"},
      {"ai_http_post", R"({"payload":"http://x/"})",
       "invalid args `payload` for command `ai_http_post`: invalid type: string \"http://x/\", expected struct "
       "HttpRequestPayload"},
      {"ai_http_post", R"({"payload":["http://x/",null]})",
       "invalid args `payload` for command `ai_http_post`: invalid length 2, expected struct HttpRequestPayload with "
       "3 elements"},
      {"ai_http_stream", R"({"requestId":7,"payload":["http://x/",null,1]})",
       "invalid args `requestId` for command `ai_http_stream`: invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, json::parse(c.args));
    EXPECT_EQ(result->rejection(), c.rejection) << c.command << " " << c.args;
  }
  // Holds for the stream cases too: without valid arguments there may be no request id to address
  // an event to, so the rejection is the only sign.
  EXPECT_TRUE(events().empty()) << "no event on an argument error";
  EXPECT_EQ(server.request_count(), 0u);

  // The payload may also be an array of exactly three elements in the order url, headers, body.
  // The braces build an object with the one key "payload", and null stands for no headers.
  json array_form = {{"payload", json::array({server.url("/x"), nullptr, json{{"a", 1}}})}};
  auto result = call("ai_http_post", array_form);
  ASSERT_TRUE(result->resolved()) << result->rejection();
  EXPECT_EQ(result->reply()["body"], "array form");
  // Shows that the third element was taken as the body and sent like the body of the object form.
  EXPECT_EQ(server.requests().at(0).body, R"({"a":1})");
}

}  // namespace
}  // namespace pebblo::testing
