// The path, query and fragment states.
#include "platform/url/parser_state.hpp"

namespace pebblo::url::detail {

void Parser::path_start() {
  const char32_t ch = c();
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
}

void Parser::path() {
  const char32_t ch = c();
  if (ch == kEof || is_slash(ch) || ch == '?' || ch == '#') {
    const std::string segment = [&] {
      std::string s;
      for (char32_t cp : m_buffer) percent_encode(s, cp, EncodeSet::path);
      return s;
    }();
    // Dots are resolved as each segment ends. A closing ".." or "." leaves an empty segment to
    // keep the trailing slash: "/a/b/.." becomes "/a/" and "/a/." does too, while "/a/./b" is just
    // "/a/b".
    if (is_double_dot(segment)) {
      shorten_path(m_url);
      if (!is_slash(ch)) m_url.path.emplace_back();
    } else if (is_single_dot(segment) && !is_slash(ch)) {
      m_url.path.emplace_back();
    } else if (!is_single_dot(segment)) {
      std::string s = segment;
      // Only the first segment of a file path can be a drive, and it is stored with a colon: "C|"
      // becomes "C:", the form shorten_path() looks for.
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
    // The dereference relies on each switch to this state having set the query to "" first;
    // fragment() relies on the same for its own field.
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

void Parser::opaque_path() {
  const char32_t ch = c();
  if (ch == '?') {
    m_url.query = "";
    m_state = State::query;
  } else if (ch == '#') {
    m_url.fragment = "";
    m_state = State::fragment;
  } else if (ch != kEof) {
    percent_encode(m_url.opaque_path, ch, EncodeSet::c0_control);
  }
}

void Parser::fragment() {
  const char32_t ch = c();
  if (ch != kEof) percent_encode(*m_url.fragment, ch, EncodeSet::fragment);
}

}  // namespace pebblo::url::detail
