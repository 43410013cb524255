#pragma once
// URLs as browsers parse them (the WHATWG URL Standard), so an address that works in the
// page's fetch means the same host, port and path here. Every scheme is parsed; what a
// caller accepts is its own policy.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace pebblo::url {

enum class HostKind { domain, ipv4, ipv6, opaque, empty };

struct Host {
  HostKind kind = HostKind::empty;
  // The serialised host: lower-case ASCII domain, dotted IPv4, bracketed IPv6, or the
  // percent-encoded opaque host of a non-special scheme.
  std::string text;
  std::uint32_t ipv4 = 0;
  std::uint16_t ipv6[8] = {};
};

struct Url {
  std::string scheme;  // lower case, without ':'
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;  // none for the scheme's default port
  bool has_opaque_path = false;
  std::string opaque_path;         // when has_opaque_path ("mailto:x" → "x")
  std::vector<std::string> path;   // segments otherwise
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  std::string href() const;

  // The parts as the web platform's URL object names them.
  std::string protocol() const { return scheme + ":"; }
  std::string host_port() const;  // `host` of the URL object
  std::string hostname() const { return host ? host->text : std::string(); }
  std::string port_text() const { return port ? std::to_string(*port) : std::string(); }
  std::string pathname() const;
  std::string search() const { return query && !query->empty() ? "?" + *query : std::string(); }
  std::string hash() const { return fragment && !fragment->empty() ? "#" + *fragment : std::string(); }
  std::string origin() const;
  // True when both have a tuple origin (a special scheme other than file) with the same
  // scheme, host and port; an opaque origin equals nothing.
  bool same_origin(const Url& other) const;
};

// Codes of parse failures; the message is a short Chinese reason fit to follow "：".
enum ParseError : std::int64_t {
  kNotAbsolute = 1,
  kMissingHost,
  kInvalidPort,
  kInvalidHost,
  kInvalidIpv4,
  kInvalidIpv6,
  kInvalidDomain,
};

// Parses `input` (UTF-8) against an optional base URL.
result<Url> parse(std::string_view input, const Url* base = nullptr);

std::optional<std::uint16_t> default_port(std::string_view scheme);

// True when the serialised `host` is one of `names` as a whole text, ASCII letters in any
// case; "metadata." names the same host as "metadata", so one trailing dot is ignored.
bool host_is_one_of(std::string_view host, std::span<const std::string_view> names);
bool is_special_scheme(std::string_view scheme);

}  // namespace pebblo::url
