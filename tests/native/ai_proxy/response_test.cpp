// What the pages get back: whole replies, stream events in body order with the reply
// after the last of them, failures as their events, concurrent streams and redirects.
#include <chrono>
#include <string>

#include "ai_proxy/harness.hpp"
#include "ai_proxy/usable_body.hpp"

namespace pebblo::testing {
namespace {

using namespace std::chrono_literals;

class ProxyResponse : public ProxyTest {
 protected:
  // The bytes of a stream's chunk events, concatenated.
  std::string chunk_bytes(const std::string& id) const {
    // An event carries its bytes as an array of numbers, one for each byte, and the cast brings
    // values above 127 back to the same byte. Where one chunk ends and the next begins depends on
    // timing, so tests compare the joined bytes and not single events.
    std::string bytes;
    for (const auto& e : events(id))
      if (e.name == "ai-stream-chunk")
        for (const auto& b : e.payload["bytes"]) bytes += static_cast<char>(b.get<int>());
    return bytes;
  }
};

TEST_F(ProxyResponse, PostRepliesWithStatusAndTextWhateverTheStatus) {
  // An HTTP error status is still a resolved reply for the post command. The second body shows how
  // bytes that are not UTF-8 are replaced: FF can never occur and becomes one U+FFFD; E4 BD is the
  // start of a three-byte character that the body cuts off, and the two bytes together become one
  // U+FFFD.
  const struct {
    int status;
    std::string body;
    const char* reply;
  } cases[] = {
      {404, "nope", R"({"status":404,"body":"nope"})"},
      {200, "\x61\xFF\x62\xE4\xBD", R"({"status":200,"body":"a\uFFFDb\uFFFD"})"},
      {500, "", R"({"status":500,"body":""})"},
  };
  for (const auto& c : cases) {
    RawServer server(respond_with(c.status, c.body));
    auto result = call("ai_http_post", post_args(server.url("/v1/chat/completions")));
    ASSERT_TRUE(result->resolved()) << result->rejection();
    // Compared as dumped text, because the order of the keys is part of the check.
    EXPECT_EQ(result->reply().dump(), json::parse(c.reply).dump()) << "status comes before body";
  }
  // The post command reports through its reply alone.
  EXPECT_TRUE(events().empty());
}

TEST_F(ProxyResponse, AWholeBodyReachesThePagesCutToWhatTheyKeep) {
  // The character takes three bytes in UTF-8, so the text is three times the limit in characters
  // and nine times in bytes. A cut that counted bytes would keep a third of what it should.
  std::string text;
  for (std::size_t i = 0; i < 3 * ai_proxy::kUsableTextChars; ++i) text += "字";
  const std::string body = json{{"error", {{"message", text}}}}.dump();
  RawServer whole(respond_with(200, body));
  RawServer refused(respond_with(400, body));
  // The expected cut: kUsableTextChars characters are 3 * kUsableTextChars bytes. The JSON around
  // the string stays whole, so a page can still parse it.
  const std::string cut = json{{"error", {{"message", text.substr(0, 3 * ai_proxy::kUsableTextChars)}}}}.dump();

  auto post = call("ai_http_post", post_args(whole.url()));
  ASSERT_TRUE(post->resolved()) << post->rejection();
  EXPECT_TRUE(post->reply()["body"] == cut) << "the page was handed the whole body";
  // An error status makes the stream send the body as the text of one error event, and that path
  // has to cut it as well.
  call("ai_http_stream", stream_args("refused", refused.url()));
  ASSERT_EQ(events("refused").size(), 1u);
  EXPECT_TRUE(events("refused")[0].payload["error"] == cut) << "every page was sent the whole body";
}

TEST_F(ProxyResponse, PostFailuresSayWhetherSendingOrReadingFailed) {
  // Promises 100 bytes, sends 40 and lets the connection close, so the failure falls after the
  // head, while the body is being read.
  RawServer cut([](Connection& c) {
    if (c.read_request()) c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'x'));
  });
  // Nothing listens on this port, so the connection is refused and the text begins with the words
  // for a failed sending.
  auto unreachable = call("ai_http_post", post_args("http://127.0.0.1:" + std::to_string(closed_port()) + "/"));
  EXPECT_EQ(unreachable->rejection(), "网络请求失败：无法连接到服务器（Connection refused）");
  auto cut_short = call("ai_http_post", post_args(cut.url()));
  EXPECT_EQ(cut_short->rejection(), "读取响应失败：连接在响应结束前断开");
}

TEST_F(ProxyResponse, StreamRelaysFramesThenOneEndAndRepliesLast) {
  RawServer server([](Connection& c) {
    if (!c.read_request()) return;
    c.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n");  // ends with the connection
    c.write("data: 1\n\n");
    // The pauses keep the two frames apart in time, so that they reach the reader separately
    // instead of as one piece of data.
    c.pause(150ms);
    c.write("data: 2\n\n");
    c.pause(150ms);
  });
  auto result = call("ai_http_stream", stream_args("req-1", server.url()));
  EXPECT_EQ(result->reply(), json(nullptr));
  const auto events = this->events("req-1");
  // At least two chunks and the end. The upper bound stays open because a frame may be split over
  // several reads.
  ASSERT_GE(events.size(), 3u);
  for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].name, "ai-stream-chunk");
  EXPECT_EQ(chunk_bytes("req-1"), "data: 1\n\ndata: 2\n\n");
  EXPECT_EQ(events.back().name, "ai-stream-end");
  EXPECT_EQ(events.back().payload.dump(), R"({"request_id":"req-1","status":200})");
  EXPECT_EQ(events.front().payload.begin().key(), "request_id");
  // The count was taken inside the reply callback. If it equals the length of the log now, nothing
  // was logged after the reply, and a page may drop its listeners as soon as the reply arrives.
  EXPECT_EQ(result->events_before_reply, log_size()) << "the reply comes after the last event";
}

// Four ways for a stream to finish: no body, an error status, no connection, and a connection lost
// halfway. The status in the last event tells them apart: it is null only where no response head
// was received.
TEST_F(ProxyResponse, StreamOutcomesEachEndInExactlyOneEvent) {
  RawServer empty(respond_with(204, ""));
  RawServer unauthorized(respond_with(401, "bad key"));
  RawServer dropped([](Connection& c) {
    if (c.read_request()) c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'd'));
  });
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";

  call("ai_http_stream", stream_args("empty", empty.url()));
  call("ai_http_stream", stream_args("401", unauthorized.url()));
  call("ai_http_stream", stream_args("closed", closed));
  call("ai_http_stream", stream_args("dropped", dropped.url()));

  EXPECT_EQ(events("empty").size(), 1u);
  EXPECT_EQ(events("empty").at(0).payload.dump(), R"({"request_id":"empty","status":204})");
  ASSERT_EQ(events("401").size(), 1u);
  // The body of an error status is not relayed in chunks; it arrives complete in the error field.
  EXPECT_EQ(events("401")[0].payload.dump(), R"({"request_id":"401","status":401,"error":"bad key"})");
  ASSERT_EQ(events("closed").size(), 1u);
  EXPECT_EQ(events("closed")[0].name, "ai-stream-error");
  EXPECT_EQ(events("closed")[0].payload.dump(),
            R"({"request_id":"closed","status":null,"error":"network request failed: 无法连接到服务器（Connection refused）"})");

  const auto dropped_events = events("dropped");
  // What arrived before the break is still delivered, so the error follows at least one chunk. Its
  // status is 200 because the head had been read by then.
  ASSERT_GE(dropped_events.size(), 2u);
  EXPECT_EQ(chunk_bytes("dropped"), std::string(40, 'd'));
  const auto& last = dropped_events.back();
  EXPECT_EQ(last.name, "ai-stream-error");
  EXPECT_EQ(last.payload["status"], 200);
  EXPECT_EQ(last.payload["error"], "failed to read response: 连接在响应结束前断开");
}

TEST_F(ProxyResponse, ConcurrentStreamsKeepTheirOwnIdsAndSyncCommandsAnswerMeanwhile) {
  RawServer slow([](Connection& c) {
    if (!c.read_request()) return;
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nslow\r\n");
    c.pause(1500ms);  // holds the response open while the other stream runs
    c.write("0\r\n\r\n");
  });
  RawServer fast(respond_with(200, "fast"));

  // Started without waiting, since the answer comes only after the server's pause and the second
  // stream has to run during it.
  auto first = start("ai_http_stream", stream_args("slow", slow.url()));
  // The slow stream has its first frame out before the second stream starts.
  ASSERT_TRUE(m_platform.drain_until([&] { return !events("slow").empty(); }));
  auto second = call("ai_http_stream", stream_args("fast", fast.url()));
  // Depends on the fast stream finishing within the 1.5 seconds for which the slow server holds
  // its response open.
  EXPECT_FALSE(first->answered()) << "the first stream is still open";
  EXPECT_EQ(events("fast").back().name, "ai-stream-end");
  EXPECT_EQ(chunk_bytes("fast"), "fast");

  // start() does not drain the platform, so the reply has to run inside the dispatch itself for
  // the next line to hold.
  auto sync = start("open_settings", json::object());
  EXPECT_TRUE(sync->answered()) << "a sync command answers at once, streams or not";
  EXPECT_FALSE(first->answered());

  ASSERT_TRUE(wait(*first));
  EXPECT_EQ(chunk_bytes("slow"), "slow");
  EXPECT_EQ(events("slow").back().payload.dump(), R"({"request_id":"slow","status":200})");
}

TEST_F(ProxyResponse, AFastStreamWaitsForThePagesAndStillDeliversEveryByteInOrder) {
  std::string body(4 << 20, '\0');
  // Adding i / 4096 changes the pattern from block to block, so that a lost, doubled or swapped
  // block shows up in the comparison. Bytes 0, 1 and 2 are 0, 131 and 11 (262 % 251), and byte
  // 4096 is 190.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131 + i / 4096) % 251);
  RawServer server([&body](Connection& c) {
    if (!c.read_request()) return;
    c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    c.write(body);
  });
  // Set before the stream starts, so that no chunk is taken in before the hold begins.
  m_platform.hold_deliveries = true;
  auto stream = start("ai_http_stream", stream_args("fast", server.url()));

  // Pages that take nothing in: the reading thread stops once the backlog is full ...
  m_platform.drain_until([] { return false; }, 500ms);
  // The condition above is never true, so the drain ran for its whole 500 ms. Held events are in
  // the log already, which is why the relayed bytes can be counted here.
  const std::size_t relayed = chunk_bytes("fast").size();
  EXPECT_GT(relayed, 0u);
  EXPECT_LT(relayed, body.size() / 4) << "the reader went on while nothing was taken in";
  EXPECT_LE(m_platform.paced_backlog(), Platform::kPacedBacklogBytes);
  m_platform.drain_until([] { return false; }, 200ms);
  // The same count after another 200 ms shows that the reader is standing still and not merely
  // slow.
  EXPECT_EQ(chunk_bytes("fast").size(), relayed) << "the reader did not wait";
  EXPECT_FALSE(stream->answered());

  // ... and goes on, losing nothing, once they do.
  m_platform.hold_deliveries = false;
  m_platform.deliver_held();
  ASSERT_TRUE(wait(*stream));
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing both 4 MiB strings.
  EXPECT_TRUE(chunk_bytes("fast") == body) << "bytes lost or out of order";
  EXPECT_EQ(events("fast").back().name, "ai-stream-end");
  // Whatever was added to the backlog must be taken off again; a remainder would narrow the room
  // for later streams.
  EXPECT_EQ(m_platform.paced_backlog(), 0u);
}

TEST_F(ProxyResponse, RedirectTargetsPassThePolicyAndLoseCredentialsAcrossOrigins) {
  RawServer to_metadata(respond_with(307, "", "Location: http://169.254.169.254/latest/meta-data/\r\n"));
  auto post = call("ai_http_post", post_args(to_metadata.url()));
  // The target of a redirect is checked like the first URL, but by then a request has been sent,
  // so the policy's text comes behind the words for a failed sending. For the stream it likewise
  // becomes an event, not a rejection.
  EXPECT_EQ(post->rejection(), "网络请求失败：AI 请求地址被安全策略拦截");
  call("ai_http_stream", stream_args("meta", to_metadata.url()));
  ASSERT_EQ(events("meta").size(), 1u);
  EXPECT_EQ(events("meta")[0].payload.dump(),
            R"({"request_id":"meta","status":null,"error":"network request failed: AI 请求地址被安全策略拦截"})");

  RawServer other(respond_with(200, "landed"));
  // The two servers differ only in their port, which is enough to make them different origins.
  RawServer cross(respond_with(302, "", "Location: " + other.url("/next") + "\r\n"));
  json headers = json::object();
  headers["Authorization"] = "Bearer sk-1";
  auto landed = call("ai_http_post", post_args(cross.url(), headers));
  ASSERT_TRUE(landed->resolved()) << landed->rejection();
  EXPECT_EQ(landed->reply()["body"], "landed");
  EXPECT_FALSE(other.requests().at(0).header("Authorization"));

  // Each answer adds an "x" to the path: /r, /rx, /rxx and so on. No URL comes twice, so only a
  // limit on the number of redirects can end the chain.
  RawServer endless([](Connection& c) {
    while (auto r = c.read_request()) c.respond(307, "", "Location: " + r->target + "x\r\n");
  });
  auto looped = call("ai_http_post", post_args(endless.url("/r")));
  EXPECT_TRUE(looped->rejection().starts_with("网络请求失败：")) << looped->rejection();
  // The first request and the ten redirects that were followed.
  EXPECT_EQ(endless.request_count(), 11u);
}

}  // namespace
}  // namespace pebblo::testing
