/*
 * Turns a page's decoded payload into a POST that is ready to send, or into the message that
 * refuses it. The address is parsed and held to the policy first, and only then is the body
 * written out as JSON. The host check also travels inside the request as its redirect hook, so one
 * function decides about the first address and about later ones.
 */
#include "ai_proxy/build_request.hpp"

#include <nlohmann/json.hpp>

#include "platform/url/encoding.hpp"

namespace pebblo::ai_proxy {

namespace {

// The JSON writer behind the wire body: nlohmann::json keeps object keys in a std::map,
// so they come out in ascending byte order whatever order the page used.
nlohmann::json sorted_copy(const json& value) {
  // Calls itself for nested values: {"b":1,"a":{"d":2,"c":3}} is written as
  // {"a":{"c":3,"d":2},"b":1}, while arrays keep their order. Signed, unsigned and floating
  // numbers stay apart, so a large unsigned value isn't squeezed through another type.
  switch (value.type()) {
    case json::value_t::object: {
      nlohmann::json out = nlohmann::json::object();
      for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = sorted_copy(it.value());
      return out;
    }
    case json::value_t::array: {
      nlohmann::json out = nlohmann::json::array();
      out.get_ref<nlohmann::json::array_t&>().reserve(value.size());
      for (const auto& item : value) out.push_back(sorted_copy(item));
      return out;
    }
    case json::value_t::string: return value.get_ref<const std::string&>();
    case json::value_t::boolean: return value.get<bool>();
    case json::value_t::number_integer: return value.get<std::int64_t>();
    case json::value_t::number_unsigned: return value.get<std::uint64_t>();
    case json::value_t::number_float: return value.get<double>();
    default: return nullptr;
  }
}

}  // namespace

result<void> check_target_host(const url::Url& target) {
  if (!target.host || target.host->text.empty()) return error{0, "AI 请求地址缺少 host"};
  if (url::host_is_one_of(target.host->text, BLOCKED_HOSTS)) return error{0, "AI 请求地址被安全策略拦截"};
  return {};
}

result<http::Request> build_ai_request(const HttpRequestPayload& payload) {
  auto parsed = url::parse(payload.url);
  if (!parsed) return error{0, "AI 请求地址无效：" + parsed.error().message};
  if (parsed->scheme != "http" && parsed->scheme != "https") return error{0, "AI 请求仅允许 http/https 地址"};
  if (!parsed->username.empty() || !parsed->password.empty()) return error{0, "AI 请求地址不能包含用户名或密码"};
  if (auto allowed = check_target_host(*parsed); !allowed) return allowed.error();

  http::Request request;
  try {
    // dump throws on a string that isn't valid UTF-8; the catch turns that into an ordinary error
    // result.
    request.body = sorted_copy(payload.body).dump();
  } catch (const nlohmann::json::exception& e) {
    return error{0, std::string("序列化请求失败：") + e.what()};
  }
  request.method = "POST";
  request.url = std::move(*parsed);
  if (payload.headers)
    for (const auto& [name, value] : *payload.headers) request.headers.push_back({name, value});
  request.check_redirect = check_target_host;
  return request;
}

}  // namespace pebblo::ai_proxy
