// The basic URL parser: one state machine over the input's code points, as the standard
// writes it (without the state override that only the URL object's setters use).
#include <string>

#include "platform/url/encoding.hpp"
#include "platform/url/host.hpp"
#include "platform/url/url.hpp"

namespace pebblo::url {

namespace {

using namespace detail;

constexpr char32_t kEof = 0xFFFFFFFF;

enum class State {
  scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
  relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
  port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
};

bool is_windows_drive_letter(std::u32string_view s, bool normalized_only = false) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}
bool is_normalized_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}
bool is_single_dot(std::string_view s) { return s == "." || iequals_ascii(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.") || iequals_ascii(s, "%2e%2e");
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

std::u32string preprocess(std::string_view input) {
  std::u32string text = decode_utf8(input);
  std::size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= 0x20) ++begin;
  while (end > begin && text[end - 1] <= 0x20) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out.push_back(text[i]);
  return out;
}

error fail(ParseError code) {
  switch (code) {
    case kNotAbsolute: return {code, "不是绝对地址"};
    case kMissingHost: return {code, "缺少主机名"};
    case kInvalidPort: return {code, "端口无效"};
    default: return {code, "地址无效"};
  }
}

class Parser {
 public:
  Parser(std::u32string input, const Url* base) : m_in(std::move(input)), m_base(base) {}

  result<Url> run();

 private:
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < m_in.size() ? m_in[static_cast<std::size_t>(i)] : kEof;
  }
  char32_t c() const { return at(m_p); }
  std::u32string_view remaining() const {
    const auto from = static_cast<std::size_t>(m_p + 1);
    return from < m_in.size() ? std::u32string_view(m_in).substr(from) : std::u32string_view();
  }
  std::u32string_view from_pointer() const {
    const auto from = static_cast<std::size_t>(m_p);
    return from < m_in.size() ? std::u32string_view(m_in).substr(from) : std::u32string_view();
  }
  bool special() const { return m_url.is_special(); }
  bool is_slash(char32_t ch) const { return ch == '/' || (special() && ch == '\\'); }
  bool ends_authority(char32_t ch) const { return ch == kEof || ch == '?' || ch == '#' || is_slash(ch); }

  result<void> step();
  result<void> authority();
  result<void> host();
  result<void> port();
  void file();
  result<void> file_host();
  void path();
  void query();

  std::u32string m_in;
  const Url* m_base;
  Url m_url;
  State m_state = State::scheme_start;
  std::ptrdiff_t m_p = 0;
  std::u32string m_buffer;
  bool m_at_sign_seen = false;
  bool m_inside_brackets = false;
  bool m_password_token_seen = false;
};

result<Url> Parser::run() {
  for (;; ++m_p) {
    if (auto r = step(); !r) return r.error();
    if (m_p >= static_cast<std::ptrdiff_t>(m_in.size())) break;
  }
  return std::move(m_url);
}

result<void> Parser::step() {
  const char32_t ch = c();
  switch (m_state) {
    case State::scheme_start:
      if (is_ascii_alpha(ch)) {
        m_buffer.push_back(ascii_lower(ch));
        m_state = State::scheme;
      } else {
        m_state = State::no_scheme;
        --m_p;
      }
      return {};

    case State::scheme:
      if (is_ascii_alnum(ch) || ch == '+' || ch == '-' || ch == '.') {
        m_buffer.push_back(ascii_lower(ch));
      } else if (ch == ':') {
        m_url.scheme = encode_utf8(m_buffer);
        m_buffer.clear();
        if (m_url.scheme == "file") {
          m_state = State::file;
        } else if (special() && m_base && m_base->scheme == m_url.scheme) {
          m_state = State::special_relative_or_authority;
        } else if (special()) {
          m_state = State::special_authority_slashes;
        } else if (at(m_p + 1) == '/') {
          m_state = State::path_or_authority;
          ++m_p;
        } else {
          m_url.has_opaque_path = true;
          m_state = State::opaque_path;
        }
      } else {
        m_buffer.clear();
        m_state = State::no_scheme;
        m_p = -1;
      }
      return {};

    case State::no_scheme:
      if (!m_base || (m_base->has_opaque_path && ch != '#')) return fail(kNotAbsolute);
      if (m_base->has_opaque_path) {
        m_url.scheme = m_base->scheme;
        m_url.has_opaque_path = true;
        m_url.opaque_path = m_base->opaque_path;
        m_url.query = m_base->query;
        m_url.fragment = "";
        m_state = State::fragment;
      } else {
        m_state = m_base->scheme == "file" ? State::file : State::relative;
        --m_p;
      }
      return {};

    case State::special_relative_or_authority:
      if (ch == '/' && at(m_p + 1) == '/') {
        m_state = State::special_authority_ignore_slashes;
        ++m_p;
      } else {
        m_state = State::relative;
        --m_p;
      }
      return {};

    case State::path_or_authority:
      if (ch == '/') {
        m_state = State::authority;
      } else {
        m_state = State::path;
        --m_p;
      }
      return {};

    case State::relative:
      m_url.scheme = m_base->scheme;
      if (is_slash(ch)) {
        m_state = State::relative_slash;
      } else {
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        if (ch == '?') {
          m_url.query = "";
          m_state = State::query;
        } else if (ch == '#') {
          m_url.fragment = "";
          m_state = State::fragment;
        } else if (ch != kEof) {
          m_url.query.reset();
          shorten_path(m_url);
          m_state = State::path;
          --m_p;
        }
      }
      return {};

    case State::relative_slash:
      if (special() && (ch == '/' || ch == '\\')) {
        m_state = State::special_authority_ignore_slashes;
      } else if (ch == '/') {
        m_state = State::authority;
      } else {
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
        m_state = State::path;
        --m_p;
      }
      return {};

    case State::special_authority_slashes:
      m_state = State::special_authority_ignore_slashes;
      if (ch == '/' && at(m_p + 1) == '/')
        ++m_p;
      else
        --m_p;
      return {};

    case State::special_authority_ignore_slashes:
      if (ch != '/' && ch != '\\') {
        m_state = State::authority;
        --m_p;
      }
      return {};

    case State::authority: return authority();
    case State::host: return host();
    case State::port: return port();
    case State::file: file(); return {};
    case State::file_slash:
      if (ch == '/' || ch == '\\') {
        m_state = State::file_host;
      } else {
        if (m_base && m_base->scheme == "file") {
          m_url.host = m_base->host;
          if (!starts_with_windows_drive_letter(from_pointer()) && !m_base->path.empty() &&
              is_normalized_drive_letter(m_base->path[0]))
            m_url.path.push_back(m_base->path[0]);
        }
        m_state = State::path;
        --m_p;
      }
      return {};
    case State::file_host: return file_host();

    case State::path_start:
      if (special()) {
        m_state = State::path;
        if (ch != '/' && ch != '\\') --m_p;
      } else if (ch == '?') {
        m_url.query = "";
        m_state = State::query;
      } else if (ch == '#') {
        m_url.fragment = "";
        m_state = State::fragment;
      } else if (ch != kEof) {
        m_state = State::path;
        if (ch != '/') --m_p;
      }
      return {};

    case State::path: path(); return {};

    case State::opaque_path:
      if (ch == '?') {
        m_url.query = "";
        m_state = State::query;
      } else if (ch == '#') {
        m_url.fragment = "";
        m_state = State::fragment;
      } else if (ch != kEof) {
        percent_encode(m_url.opaque_path, ch, EncodeSet::c0_control);
      }
      return {};

    case State::query: query(); return {};

    case State::fragment:
      if (ch != kEof) percent_encode(*m_url.fragment, ch, EncodeSet::fragment);
      return {};
  }
  return {};
}

result<void> Parser::authority() {
  const char32_t ch = c();
  if (ch == '@') {
    if (m_at_sign_seen) m_buffer.insert(0, U"%40");
    m_at_sign_seen = true;
    for (char32_t cp : m_buffer) {
      if (cp == ':' && !m_password_token_seen) {
        m_password_token_seen = true;
        continue;
      }
      percent_encode(m_password_token_seen ? m_url.password : m_url.username, cp, EncodeSet::userinfo);
    }
    m_buffer.clear();
  } else if (ends_authority(ch)) {
    if (m_at_sign_seen && m_buffer.empty()) return fail(kMissingHost);
    m_p -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
    m_buffer.clear();
    m_state = State::host;
  } else {
    m_buffer.push_back(ch);
  }
  return {};
}

result<void> Parser::host() {
  const char32_t ch = c();
  if (ch == ':' && !m_inside_brackets) {
    if (m_buffer.empty()) return fail(kMissingHost);
    auto parsed = parse_host(m_buffer, !special());
    if (!parsed) return parsed.error();
    m_url.host = std::move(*parsed);
    m_buffer.clear();
    m_state = State::port;
  } else if (ends_authority(ch)) {
    --m_p;
    if (special() && m_buffer.empty()) return fail(kMissingHost);
    auto parsed = parse_host(m_buffer, !special());
    if (!parsed) return parsed.error();
    m_url.host = std::move(*parsed);
    m_buffer.clear();
    m_state = State::path_start;
  } else {
    if (ch == '[') m_inside_brackets = true;
    if (ch == ']') m_inside_brackets = false;
    m_buffer.push_back(ch);
  }
  return {};
}

result<void> Parser::port() {
  const char32_t ch = c();
  if (is_ascii_digit(ch)) {
    m_buffer.push_back(ch);
  } else if (ends_authority(ch)) {
    if (!m_buffer.empty()) {
      std::uint32_t value = 0;
      for (char32_t d : m_buffer) {
        value = value * 10 + static_cast<std::uint32_t>(d - '0');
        if (value > 65535) return fail(kInvalidPort);
      }
      const auto port = static_cast<std::uint16_t>(value);
      if (default_port(m_url.scheme) == port)
        m_url.port.reset();
      else
        m_url.port = port;
      m_buffer.clear();
    }
    m_state = State::path_start;
    --m_p;
  } else {
    return fail(kInvalidPort);
  }
  return {};
}

void Parser::file() {
  const char32_t ch = c();
  m_url.scheme = "file";
  m_url.host = Host{};
  if (ch == '/' || ch == '\\') {
    m_state = State::file_slash;
  } else if (m_base && m_base->scheme == "file") {
    m_url.host = m_base->host;
    m_url.path = m_base->path;
    m_url.query = m_base->query;
    if (ch == '?') {
      m_url.query = "";
      m_state = State::query;
    } else if (ch == '#') {
      m_url.fragment = "";
      m_state = State::fragment;
    } else if (ch != kEof) {
      m_url.query.reset();
      if (!starts_with_windows_drive_letter(from_pointer()))
        shorten_path(m_url);
      else
        m_url.path.clear();
      m_state = State::path;
      --m_p;
    }
  } else {
    m_state = State::path;
    --m_p;
  }
}

result<void> Parser::file_host() {
  const char32_t ch = c();
  if (ch != kEof && ch != '/' && ch != '\\' && ch != '?' && ch != '#') {
    m_buffer.push_back(ch);
    return {};
  }
  --m_p;
  if (is_windows_drive_letter(m_buffer)) {
    // The drive letter stays in the buffer and becomes the first path segment.
    m_state = State::path;
  } else if (m_buffer.empty()) {
    m_url.host = Host{};
    m_state = State::path_start;
  } else {
    auto parsed = parse_host(m_buffer, !special());
    if (!parsed) return parsed.error();
    if (parsed->text == "localhost") parsed = Host{};
    m_url.host = std::move(*parsed);
    m_buffer.clear();
    m_state = State::path_start;
  }
  return {};
}

void Parser::path() {
  const char32_t ch = c();
  if (ch == kEof || is_slash(ch) || ch == '?' || ch == '#') {
    const std::string segment = [&] {
      std::string s;
      for (char32_t cp : m_buffer) percent_encode(s, cp, EncodeSet::path);
      return s;
    }();
    if (is_double_dot(segment)) {
      shorten_path(m_url);
      if (!is_slash(ch)) m_url.path.emplace_back();
    } else if (is_single_dot(segment) && !is_slash(ch)) {
      m_url.path.emplace_back();
    } else if (!is_single_dot(segment)) {
      std::string s = segment;
      if (m_url.scheme == "file" && m_url.path.empty() && is_windows_drive_letter(m_buffer)) s[1] = ':';
      m_url.path.push_back(std::move(s));
    }
    m_buffer.clear();
    if (ch == '?') {
      m_url.query = "";
      m_state = State::query;
    } else if (ch == '#') {
      m_url.fragment = "";
      m_state = State::fragment;
    }
  } else {
    m_buffer.push_back(ch);
  }
}

void Parser::query() {
  const char32_t ch = c();
  if (ch == '#' || ch == kEof) {
    percent_encode(*m_url.query, m_buffer, special() ? EncodeSet::special_query : EncodeSet::query);
    m_buffer.clear();
    if (ch == '#') {
      m_url.fragment = "";
      m_state = State::fragment;
    }
  } else {
    m_buffer.push_back(ch);
  }
}

}  // namespace

result<Url> parse(std::string_view input, const Url* base) {
  return Parser(preprocess(input), base).run();
}

}  // namespace pebblo::url
