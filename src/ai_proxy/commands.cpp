/*
 * Sends a page's request to an AI server and brings the answer back, whole or as events. Both
 * commands decode their arguments and build the request first, and return an error before anything
 * is sent if either fails. The streaming one then sorts incoming bytes by status: success goes
 * through a pacer as chunk events, anything else is gathered as error text. One end or error event
 * closes the stream.
 */
#include "ai_proxy/commands.hpp"

#include <string_view>

#include "ai_proxy/build_request.hpp"
#include "ai_proxy/payload.hpp"
#include "ai_proxy/usable_body.hpp"
#include "platform/http/http.hpp"
#include "platform/url/utf8.hpp"

namespace pebblo::ai_proxy {

namespace {

// Bytes go out as numbers because a chunk can end inside a character: a split "é" arrives as 195
// in one event and 169 in the next, and the page can join them.
json chunk_event(const std::string& request_id, std::string_view bytes) {
  json numbers = json::array();
  numbers.get_ref<json::array_t&>().reserve(bytes.size());
  // With plain char, bytes from 128 up could come out negative.
  for (unsigned char b : bytes) numbers.push_back(b);
  json payload = json::object();
  payload["request_id"] = request_id;
  payload["bytes"] = std::move(numbers);
  return payload;
}

// What a chunk event weighs beyond its bytes: each page runs a call for it, however small.
constexpr std::size_t kChunkEventWeight = 1024;

}  // namespace

void emit_ai_stream_error(Platform& platform, const std::string& request_id, std::optional<std::uint16_t> status,
                          std::string error) {
  json payload = json::object();
  payload["request_id"] = request_id;
  payload["status"] = status ? json(*status) : json(nullptr);
  payload["error"] = std::move(error);
  platform.emit("ai-stream-error", std::move(payload));
}

result<json> ai_http_post(Context& ctx, const Args& args) {
  auto payload = args.get<HttpRequestPayload>("payload");
  if (!payload) return payload.error();
  auto request = build_ai_request(*payload);
  if (!request) return request.error();

  auto response = http::fetch(*request);
  if (!response) {
    // Only kSendFailed counts as a request that never got through; other codes are reported as a
    // failure while reading the response.
    const bool sent = response.error().code != http::kSendFailed;
    return error{0, (sent ? "读取响应失败：" : "网络请求失败：") + response.error().message};
  }
  json reply = json::object();
  reply["status"] = response->status;
  // The server may send any bytes, but a JSON string has to be valid UTF-8.
  reply["body"] = usable_body(utf8_lossy(response->body));
  return reply;
}

result<json> ai_http_stream(Context& ctx, const Args& args) {
  auto payload = args.get<HttpRequestPayload>("payload");
  if (!payload) return payload.error();
  auto request_id = args.get<std::string>("requestId");
  if (!request_id) return request_id.error();
  auto request = build_ai_request(*payload);
  if (!request) return request.error();

  Platform& platform = ctx.platform;
  const std::string& id = *request_id;
  std::uint16_t status = 0;
  std::string error_body;  // a failed status's body is read whole and sent as the error
  // The callback captures a copy of id, so it doesn't depend on how long the argument lives.
  auto chunks = platform.paced_frames(
      "ai-stream-chunk", [id](std::string_view bytes) { return chunk_event(id, bytes); }, kChunkEventWeight);
  http::ResponseHandler handler;
  // on_data chooses its path by this status, so the head has to be seen before the first body
  // bytes.
  handler.on_head = [&](std::uint16_t s) { status = s; };
  handler.on_data = [&](std::string_view bytes) {
    if (http::is_success(status))
      chunks->push(bytes);
    else
      error_body.append(bytes);
    return true;
  };

  auto outcome = http::perform(*request, handler);
  // Also needed when the transfer broke off: what had arrived until then reaches the page ahead of
  // the error event.
  chunks->flush();  // the stream's last event comes after its last bytes
  if (!outcome) {
    // A break in the body reports the status already received; a failed send has none and reports
    // null.
    if (outcome.error().code != http::kSendFailed)
      emit_ai_stream_error(platform, id, status, "failed to read response: " + outcome.error().message);
    else
      emit_ai_stream_error(platform, id, std::nullopt, "network request failed: " + outcome.error().message);
  } else if (http::is_success(*outcome)) {
    json end = json::object();
    end["request_id"] = id;
    end["status"] = *outcome;
    platform.emit("ai-stream-end", std::move(end));
  } else {
    emit_ai_stream_error(platform, id, *outcome, usable_body(utf8_lossy(error_body)));
  }
  // Failures of the transfer itself have gone out as events by now, so the reply is null for them
  // as well as for success.
  return json(nullptr);
}

}  // namespace pebblo::ai_proxy
