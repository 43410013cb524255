/*
 * Checks header names and values and turns a request's headers into the list libcurl sends.
 * header_lines stops at the first invalid header, so a request is never sent with some of its
 * headers left out. The defaults and blank overrides come last, each only if the caller gave no
 * header of that name in any letter case.
 */
#include <string>

#include "platform/http/detail.hpp"
#include "platform/url/encoding.hpp"

namespace pebblo::http {

bool is_valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    const bool tchar = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!tchar) return false;
  }
  return true;
}

// Refusing CR and LF keeps a value from starting a header line of its own. Tabs, bytes from 0x80
// up and an empty value pass.
bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

namespace detail {

namespace {
bool has_header(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& h : headers)
    if (url::detail::iequals_ascii(h.name, name)) return true;
  return false;
}
}  // namespace

result<curl_slist_ptr> header_lines(const std::vector<Header>& headers, bool has_body) {
  curl_slist_ptr list;
  // curl_slist_append returns the head of the list, usually the pointer already held. Ownership is
  // released before reset, which would otherwise free the list it is about to keep; on failure the
  // old list stays owned.
  auto append = [&](const std::string& line) -> bool {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    list.release();
    list.reset(grown);
    return true;
  };
  for (const auto& h : headers) {
    // The value stays out of the reason: it is usually the API key.
    if (!is_valid_header_name(h.name)) return error{kSendFailed, "请求头名称不合法"};
    if (!is_valid_header_value(h.value)) return error{kSendFailed, "请求头 " + h.name + " 的值不合法"};
    // "Name;" is libcurl's way to send a header with an empty value; "Name:" would remove it.
    if (!append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value)) return error{kSendFailed, "内存不足"};
  }
  if (!has_header(headers, "Accept") && !append("Accept: */*")) return error{kSendFailed, "内存不足"};
  if (has_body && !has_header(headers, "Content-Type") && !append("Content-Type:"))
    return error{kSendFailed, "内存不足"};
  if (!has_header(headers, "Expect") && !append("Expect:")) return error{kSendFailed, "内存不足"};
  return list;
}

}  // namespace detail
}  // namespace pebblo::http
