/*
 * Turns a parsed Url back into text and derives its origin. The functions trust the parser's
 * normal form: a lower-case scheme, no default port and segments already encoded. href() is put
 * together from host_port() and pathname(), and same_origin() compares the strings origin()
 * builds.
 */
#include "platform/url/url.hpp"

namespace pebblo::url {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// Each segment brings its own slash, so {"a", ""} gives "/a/" and an empty list gives "".
std::string Url::pathname() const {
  if (has_opaque_path) return opaque_path;
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::host_port() const {
  if (!host) return {};
  return port ? host->text + ":" + std::to_string(*port) : host->text;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += host_port();
  } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
    // Without this, "web+demo:/.//not-a-host/" would read back with a host.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp")
    return scheme + "://" + host_port();
  return "null";
}

bool Url::same_origin(const Url& other) const {
  const auto mine = origin();
  // "null" must be ruled out first, or two file URLs would count as the same origin.
  return mine != "null" && mine == other.origin();
}

}  // namespace pebblo::url
