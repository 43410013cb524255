/*
 * Works out the request that follows a redirect and the URL text that goes to libcurl. next_hop
 * resolves and checks the target first, then copies the current request and takes away what must
 * not travel on. The caller's check therefore sees the target before anything is sent there.
 */
#include <algorithm>

#include "platform/http/detail.hpp"
#include "platform/url/encoding.hpp"
#include "platform/url/utf8.hpp"

namespace pebblo::http::detail {

namespace {

void drop_headers(std::vector<Header>& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const Header& h) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return url::detail::iequals_ascii(h.name, n); });
  });
}

}  // namespace

bool is_redirect_status(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A relative location is resolved against the current URL, so "/login" stays on the same host. An
// empty check allows each http or https target.
result<Hop> next_hop(const Hop& current, std::uint16_t status, std::string_view location, const HopCheck& check) {
  auto target = url::parse(utf8_lossy(location), &current.url);
  if (!target) return error{kSendFailed, "重定向地址无效：" + target.error().message};
  if (target->scheme != "http" && target->scheme != "https") return error{kSendFailed, "重定向到了非 http/https 地址"};
  if (check) {
    if (auto allowed = check(*target); !allowed) return error{kSendFailed, allowed.error().message};
  }

  Hop next{current.method, std::move(*target), current.headers, current.body};
  // What browsers do: 303 always, and 301/302 after a POST, continue as a GET without the body.
  if ((status == 303 && current.method != "HEAD") || ((status == 301 || status == 302) && current.method == "POST")) {
    // A POST answered with 302 goes on as a GET without body or content headers; after 307 or 308
    // it stays a POST with both.
    next.method = "GET";
    next.body.clear();
    drop_headers(next.headers, {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language",
                                "Content-Location", "Transfer-Encoding"});
  }
  // Credentials meant for one site must not reach another one it redirects to.
  if (!current.url.same_origin(next.url)) drop_headers(next.headers, {"Authorization", "Cookie", "Cookie2"});
  return next;
}

// Works on a copy, because the hop's own URL is still needed as the base of the next redirect.
std::string wire_url(const url::Url& url) {
  url::Url bare = url;
  bare.username.clear();
  bare.password.clear();
  bare.fragment.reset();
  return bare.href();
}

}  // namespace pebblo::http::detail
