// The authority and file-host states: user info, host, port.
#include "platform/url/host.hpp"
#include "platform/url/parser_state.hpp"

namespace pebblo::url::detail {

// Text is gathered without knowing whether it is user info or host. An '@' settles it as user
// info; a delimiter sends m_p back so that host() reads it again.
result<void> Parser::authority() {
  const char32_t ch = c();
  if (ch == '@') {
    // The earlier '@' was part of the user info, so it is put back in escaped form: "a@b@h" has
    // the host h, and "%40b" is added after the user name "a".
    if (m_at_sign_seen) m_buffer.insert(0, U"%40");
    m_at_sign_seen = true;
    for (char32_t cp : m_buffer) {
      // Only the first ':' splits. "a:b:c@h" gives the user name "a" and the password text "b:c",
      // and whatever a later '@' adds goes to the password too.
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
  // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the last one starts the
  // port.
  if (ch == ':' && !m_inside_brackets) {
    if (m_buffer.empty()) return fail(kMissingHost);
    auto parsed = parse_host(m_buffer, !special());
    if (!parsed) return parsed.error();
    m_url.host = std::move(*parsed);
    m_buffer.clear();
    m_state = State::port;
  } else if (ends_authority(ch)) {
    // Lets path_start() see the delimiter itself, which tells it whether a path, a query or a
    // fragment follows.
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
        // Checked after each digit, so value never exceeds 655359 and cannot wrap however many
        // digits come in. Leading zeros do no harm: "00080" is 80.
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
      // A drive letter such as "C|/x" starts a new path instead of replacing the last segment of
      // the base's.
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
  // The delimiter is left for the next state in all three cases below.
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

void Parser::file_slash() {
  const char32_t ch = c();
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
}

}  // namespace pebblo::url::detail
