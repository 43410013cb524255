#pragma once
// Outbound HTTP for the network commands, on libcurl. One easy handle per call, HTTP/1.1,
// no timeouts unless the request asks for them (a streamed answer may take minutes; TCP
// keep-alive finds dead peers), the
// root certificates compiled into the program, proxies from the usual environment
// variables, redirects followed by our own loop so every hop passes the caller's check.
//
// Reasons in errors never carry a header value or a URL with its query: API keys travel
// in both.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/url/url.hpp"

namespace pebblo::http {

// Error codes: a send failure happens before the final response head arrived, a read
// failure after it (the status is then known).
// A body longer than the request's limit is its own failure, whenever it is noticed, and so
// is a time limit that strikes while the body is read (before the head it is a send failure).
enum ErrorCode : std::int64_t { kSendFailed = 1, kReadFailed = 2, kBodyTooLarge = 3, kBodyTimedOut = 4 };

struct Header {
  std::string name;
  std::string value;
};

// Refuses a redirect target; its message becomes the send failure's reason.
using HopCheck = std::function<result<void>(const url::Url& target)>;

// Optional limits; a request without them waits as long as the peer keeps the connection.
// A limit that strikes fails the call like any other send or read failure.
// A 2xx answer.
inline bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

struct Limits {
  std::optional<std::chrono::seconds> connect;  // each connection attempt
  std::optional<std::chrono::seconds> total;    // the whole call, redirects included
  // Stops a transfer that stays below `low_speed_bytes` per second for `low_speed_time`.
  std::uint32_t low_speed_bytes = 0;
  std::optional<std::chrono::seconds> low_speed_time;
  // The longest body accepted: a declared Content-Length above it fails before the body is
  // read, and the transfer stops as soon as more has arrived.
  std::optional<std::uint64_t> max_body_bytes;
};

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  url::Url url;                // http or https; user name and password are never sent
  std::vector<Header> headers; // sent verbatim, in this order
  std::string body;            // POST only
  HopCheck check_redirect;     // may be empty
  Limits limits;
};

struct ResponseHandler {
  // Once, when the head of the final response has arrived.
  std::function<void(std::uint16_t status)> on_head;
  // Each body frame as libcurl hands it over; returning false ends the call as a read failure.
  std::function<bool(std::string_view bytes)> on_data;
};

// Runs the request on the calling thread. Returns the final status, or an error with
// kSendFailed or kReadFailed.
result<std::uint16_t> perform(const Request& request, const ResponseHandler& handler);

struct Response {
  std::uint16_t status = 0;
  std::string body;
};

// The whole response in memory.
result<Response> fetch(const Request& request);

// What an HTTP header name and value must be; a request carrying anything else fails to send.
bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

// curl_global_init and SIGPIPE ignored; start-up calls it before any thread, and every
// call makes sure of it again.
void init_once();

}  // namespace pebblo::http
