// What reaches the server: the request head byte for byte, and nothing for a bad header.
#include <string>

#include "http/support.hpp"

namespace pebblo::testing {
namespace {

using http::Header;

class RequestHead : public HttpTest {};

// Sends a tiny and a large body one after the other, so requests[0] and requests[1] match the
// sizes in loop order. The count of three headers catches additions that the list of absent names
// does not mention.
TEST_F(RequestHead, CarriesOnlyAcceptWhenTheCallerGivesNoHeaders) {
  RawServer server(respond_with(200, "ok"));
  for (std::size_t size : {std::size_t{2}, std::size_t{2} << 20}) {  // 2 MB is where libcurl would add Expect
    const std::string body(size, 'x');
    auto response = http::fetch(post_request(server.url("/v1/chat?x=1"), {}, body));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "ok");
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1/chat?x=1");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.header("Accept"), "*/*");
    for (const char* absent : {"Content-Type", "Authorization", "Expect", "User-Agent", "Accept-Encoding", "Cookie"})
      EXPECT_FALSE(r.header(absent)) << absent << " in\n" << r.head;
    // Host, Content-Length and Accept: nothing else of libcurl's own.
    EXPECT_EQ(r.headers.size(), 3u) << r.head;
  }
  EXPECT_EQ(requests[1].body, std::string(2 << 20, 'x'));
}

// Compares against the raw head, because RecordedRequest::header ignores case and parsed values
// are trimmed, which would hide changes. One search string spans all five headers, so a reordered,
// respelled or inserted line breaks the match.
TEST_F(RequestHead, SendsCallerHeadersVerbatimAndInOrder) {
  RawServer server(respond_with(200, ""));
  auto response = http::fetch(post_request(server.url(), {{"Authorization", "Bearer sk-1"},
                                                          {"content-type", "application/json"},
                                                          {"X-Empty", ""},
                                                          {"ACCEPT", "text/event-stream"},
                                                          {"X-Spaces", "a  b"}}));
  ASSERT_TRUE(response) << response.error().message;
  const auto r = server.requests().at(0);
  // The empty header must arrive as "X-Empty:" with nothing after the colon. The recorded head
  // stops before the blank line, so the final CRLF matches only if another header follows
  // X-Spaces.
  EXPECT_NE(r.head.find("\r\nAuthorization: Bearer sk-1\r\ncontent-type: application/json\r\nX-Empty:\r\n"
                        "ACCEPT: text/event-stream\r\nX-Spaces: a  b\r\n"),
            std::string::npos)
      << r.head;
  EXPECT_EQ(r.head.find("*/*"), std::string::npos) << "a caller Accept replaces the default";
}

TEST_F(RequestHead, RefusesHeadersThatHttpDoesNotAllowBeforeConnecting) {
  RawServer server(respond_with(200, ""));
  // The CRLF value would put a second header line, "Injected: 1", on the wire if it were sent as
  // given. The NUL value needs its explicit length of 3, or the string would end after "a".
  const std::vector<Header> bad[] = {
      {{"Bad Name", "v"}},   {{"", "v"}},          {{"Na:me", "v"}},          {{"名字", "v"}},
      {{"X", "secret\r\nInjected: 1"}}, {{"X", std::string("a\0b", 3)}}, {{"X", "tab\tok"}, {"Y", "del\x7f"}},
  };
  for (const auto& headers : bad) {
    auto response = http::fetch(post_request(server.url(), headers));
    ASSERT_FALSE(response) << headers.front().name;
    EXPECT_EQ(response.error().code, http::kSendFailed);
    EXPECT_EQ(response.error().message.find("secret"), std::string::npos) << "a header value is never shown";
  }
  // A request is counted once it has been read whole, so zero shows that none of the cases got
  // through.
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace pebblo::testing
