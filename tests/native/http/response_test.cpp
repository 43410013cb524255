// Reading responses: frames as they arrive, and which failures count as send or read.
#include <chrono>
#include <string>
#include <vector>

#include "http/support.hpp"

namespace pebblo::testing {
namespace {

using namespace std::chrono_literals;

class Responses : public HttpTest {};

// The pauses separate the frames in time, so a client that buffered the whole body would deliver
// it in one piece and miss the minimum of three events.
TEST_F(Responses, HandsOverEachFrameAsItArrives) {
  RawServer server([](Connection& c) {
    if (!c.read_request()) return;
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    // The chunk size 9 counts the seven characters of "data: 1" and its two newlines; the CRLF
    // after them belongs to the chunk framing.
    c.write("9\r\ndata: 1\n\n\r\n");
    c.pause(150ms);
    c.write("9\r\ndata: 2\n\n\r\n");
    c.pause(150ms);
    c.write("0\r\n\r\n");
  });
  std::vector<std::string> events;
  http::ResponseHandler handler;
  handler.on_head = [&](std::uint16_t status) { events.push_back("head " + std::to_string(status)); };
  handler.on_data = [&](std::string_view bytes) {
    events.emplace_back(bytes);
    return true;
  };
  auto status = http::perform(post_request(server.url()), handler);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(*status, 200);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "head 200");
  // The pieces are joined before comparing, because a frame may be delivered in more than one
  // call.
  std::string body;
  for (std::size_t i = 1; i < events.size(); ++i) body += events[i];
  EXPECT_EQ(body, "data: 1\n\ndata: 2\n\n");
}

TEST_F(Responses, FailuresBeforeTheHeadAreSendFailuresAndAfterItReadFailures) {
  const std::uint16_t nothing_listens = closed_port();
  // Reads the request before hanging up, since closing a socket with unread data can reset the
  // connection and give a different error.
  RawServer hang_up([](Connection& c) { c.read_request(); });
  RawServer cut_short([](Connection& c) {
    if (!c.read_request()) return;
    // Promises 100 bytes and sends 40, so the failure falls after the head and partway through the
    // body.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'a'));
  });
  RawServer garbage([](Connection& c) {
    if (c.read_request()) c.write("NOT HTTP AT ALL\r\n\r\n");
  });
  // Both the URLs and the Authorization header carry SECRET. Comparing the whole message, not just
  // a part of it, therefore also proves that neither leaks into the error text.
  const struct {
    std::string url;
    std::int64_t code;
    std::string reason;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(nothing_listens) + "/v1?key=SECRET", http::kSendFailed,
       "无法连接到服务器（Connection refused）"},
      {hang_up.url("/?key=SECRET"), http::kSendFailed, "服务器没有返回任何数据"},
      {garbage.url("/?key=SECRET"), http::kSendFailed, "服务器的响应不是有效的 HTTP"},
      {cut_short.url("/?key=SECRET"), http::kReadFailed, "连接在响应结束前断开"},
  };
  for (const auto& c : cases) {
    std::string received;
    http::ResponseHandler handler;
    handler.on_data = [&](std::string_view bytes) {
      received += bytes;
      return true;
    };
    auto status = http::perform(post_request(c.url, {{"Authorization", "Bearer SECRET"}}), handler);
    ASSERT_FALSE(status) << c.url;
    EXPECT_EQ(status.error().code, c.code) << c.url;
    EXPECT_EQ(status.error().message, c.reason) << c.url;
    if (c.code == http::kReadFailed) {
      EXPECT_EQ(received, std::string(40, 'a')) << "what arrived before the cut is delivered";
    }
  }
}

// Returning false from on_data aborts the transfer, and perform then reports an error even though
// a 200 head had arrived.
TEST_F(Responses, AHandlerThatStopsEndsTheCallAsAReadFailure) {
  RawServer server(respond_with(200, std::string(1000, 'b')));
  http::ResponseHandler handler;
  handler.on_data = [](std::string_view) { return false; };
  auto status = http::perform(post_request(server.url()), handler);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, http::kReadFailed);
}

// HTTP error codes are results for the caller to judge, not failures of the call. The 204 case
// uses an empty body because that status allows none.
TEST_F(Responses, EveryStatusIsAResponse) {
  for (int code : {201, 204, 401, 404, 500}) {
    RawServer server(respond_with(code, code == 204 ? "" : "text"));
    auto response = http::fetch(post_request(server.url()));
    ASSERT_TRUE(response) << code << ": " << response.error().message;
    EXPECT_EQ(response->status, code);
    EXPECT_EQ(response->body, code == 204 ? "" : "text");
  }
}

}  // namespace
}  // namespace pebblo::testing
