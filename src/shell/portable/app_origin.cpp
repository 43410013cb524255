/*
 * Builds and checks app addresses by comparing prefixes, with no URL parser. Both the navigation
 * rule and the asset lookup rest on is_app_uri, so loosening it loosens both.
 */
#include "shell/portable/app_origin.hpp"

namespace pebblo::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two hex digits must follow: "%4" at the end fails the whole path, while "%2e" gives 2 * 16 +
    // 14 = 46, a dot.
    int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
    int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    char decoded = static_cast<char>(hi * 16 + lo);
    if (decoded == '\0') return std::nullopt;
    out += decoded;
    i += 2;
  }
  return out;
}

}  // namespace

std::string app_url(std::string_view window_url) {
  std::string url(kAppOrigin);
  url += '/';
  url += window_url;
  return url;
}

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool may_navigate(std::string_view uri) {
  if (is_app_uri(uri)) return true;
  constexpr std::string_view blob = "blob:";
  return uri.starts_with(blob) && is_app_uri(uri.substr(blob.size()));
}

std::optional<std::string> asset_path(std::string_view uri) {
  if (!is_app_uri(uri)) return std::nullopt;
  std::string_view path = uri.substr(kAppOrigin.size());
  // Cut before decoding, so that an encoded "%3F" stays in the path as a question mark. Without
  // either mark, npos keeps the whole path.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") return std::string("/index.html");
  return percent_decode(path);
}

}  // namespace pebblo::shell
