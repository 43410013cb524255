/*
 * Reads the request a page passes in, either as an object with named fields or as an array of url,
 * headers and body in that order. Texts are checked on the way, also those nested in the body, and
 * the first problem ends the reading with its message. Unknown object keys are passed over.
 */
#include "ai_proxy/payload.hpp"

#include "main/args.hpp"

namespace pebblo::ai_proxy {

namespace {

constexpr const char* kRecord = "struct HttpRequestPayload";

result<std::optional<std::vector<std::pair<std::string, std::string>>>> read_headers(const json& value) {
  // Null means no headers were given, and is kept apart from an empty object, which gives an empty
  // list.
  if (value.is_null()) return std::optional<std::vector<std::pair<std::string, std::string>>>{};
  if (!value.is_object()) return error{0, invalid_type(value, "a map")};
  std::vector<std::pair<std::string, std::string>> headers;
  headers.reserve(value.size());
  // Names and values go out as bytes: a lone surrogate kept from the page would go out as
  // bytes no text holds, so it is refused here like in any other text argument.
  for (auto it = value.begin(); it != value.end(); ++it) {
    auto name = read_text(json(it.key()));
    if (!name) return name.error();
    auto text = read_text(it.value());
    if (!text) return text.error();
    headers.emplace_back(std::move(*name), std::move(*text));
  }
  return std::optional{std::move(headers)};
}

result<HttpRequestPayload> from_object(const json& value) {
  HttpRequestPayload payload;
  // Flags record presence, because the defaults in payload could not tell a missing field from an
  // empty one.
  bool has_url = false, has_body = false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    if (key == "url") {
      auto url = read_text(it.value());
      if (!url) return url.error();
      payload.url = std::move(*url);
      has_url = true;
    } else if (key == "headers") {
      auto headers = read_headers(it.value());
      if (!headers) return headers.error();
      payload.headers = std::move(*headers);
    } else if (key == "body") {
      if (auto checked = check_texts_within(it.value()); !checked) return checked.error();
      payload.body = it.value();
      has_body = true;
    }
  }
  // Checked after the loop, so a bad value is reported ahead of a missing field: {"url": 5}
  // complains about the url, not about the body.
  if (!has_url) return error{0, "missing field `url`"};
  if (!has_body) return error{0, "missing field `body`"};
  return payload;
}

result<HttpRequestPayload> from_array(const json& value) {
  // The length is settled before any element is read, since indexing a const array past its end is
  // undefined. Two elements get the first message, four the second.
  if (value.size() < 3)
    return error{0, "invalid length " + std::to_string(value.size()) + ", expected " + kRecord + " with 3 elements"};
  if (value.size() > 3) return error{0, "invalid length " + std::to_string(value.size()) + ", expected fewer elements in array"};
  auto url = read_text(value[0]);
  if (!url) return url.error();
  auto headers = read_headers(value[1]);
  if (!headers) return headers.error();
  if (auto checked = check_texts_within(value[2]); !checked) return checked.error();
  return HttpRequestPayload{std::move(*url), std::move(*headers), value[2]};
}

}  // namespace

result<HttpRequestPayload> HttpRequestPayload::decode(const json& value) {
  if (value.is_object()) return from_object(value);
  if (value.is_array()) return from_array(value);
  return error{0, invalid_type(value, kRecord)};
}

}  // namespace pebblo::ai_proxy
