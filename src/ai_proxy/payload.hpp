#pragma once
// The request a page asks the proxy to make: where, with which headers, with what body.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace pebblo::ai_proxy {

struct HttpRequestPayload {
  std::string url;
  // In the order the page wrote them; none when absent or null.
  std::optional<std::vector<std::pair<std::string, std::string>>> headers;
  json body;  // any JSON value, null included

  // From {"url", "headers", "body"} (other keys ignored) or [url, headers, body]. The
  // error message is the reason alone; the argument reader names command and key.
  static result<HttpRequestPayload> decode(const json& value);
};

}  // namespace pebblo::ai_proxy
