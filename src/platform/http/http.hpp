#pragma once
// Outbound HTTP for the network commands, on libcurl. One easy handle per call, HTTP/1.1,
// no timeouts (a streamed answer may take minutes; TCP keep-alive finds dead peers), the
// root certificates compiled into the program, proxies from the usual environment
// variables, redirects followed by our own loop so every hop passes the caller's check.
//
// Reasons in errors never carry a header value or a URL with its query: API keys travel
// in both.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/url/url.hpp"

namespace pebblo::http {

// Error codes: a send failure happens before the final response head arrived, a read
// failure after it (the status is then known).
enum ErrorCode : std::int64_t { kSendFailed = 1, kReadFailed = 2 };

struct Header {
  std::string name;
  std::string value;
};

// Refuses a redirect target; its message becomes the send failure's reason.
using HopCheck = std::function<result<void>(const url::Url& target)>;

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  url::Url url;                // http or https; user name and password are never sent
  std::vector<Header> headers; // sent verbatim, in this order
  std::string body;            // POST only
  HopCheck check_redirect;     // may be empty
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
