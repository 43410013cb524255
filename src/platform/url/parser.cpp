// The basic URL parser: one state machine over the input's code points, as the standard
// writes it (without the state override that only the URL object's setters use). This file
// holds the driver and the scheme and relative states; parser_host.cpp and parser_path.cpp
// the rest.
#include "platform/url/parser_state.hpp"

namespace pebblo::url {

namespace detail {

namespace {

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

}  // namespace

// The loop advances m_p after every step, so a state that lowers m_p by one hands the same code
// point to the next state.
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
        // "file" is itself a special scheme, so it must be tested before the special() branches.
        if (m_url.scheme == "file") {
          m_state = State::file;
        } else if (special() && m_base && m_base->scheme == m_url.scheme) {
          // With a base of the same special scheme, "http:x" is still relative; without one, x
          // becomes the host.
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
        // The text was no scheme after all. The loop's increment brings m_p to 0, so "a/b" is read
        // again from its first letter.
        m_p = -1;
      }
      return {};

    case State::no_scheme:
      // A base with an opaque path, such as "mailto:x", has no segments to resolve against, so
      // only a fragment can be applied to it. Empty input fails here too.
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
      // The scheme must be set before is_slash() is asked, since '\\' counts as a slash only under
      // a special scheme.
      m_url.scheme = m_base->scheme;
      if (is_slash(ch)) {
        m_state = State::relative_slash;
      } else {
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
        m_url.path = m_base->path;
        // If the input ends here, the base's path and query both stay and only its fragment is
        // left out. "?x" replaces the query and keeps the path.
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
    case State::file_slash: file_slash(); return {};
    case State::file_host: return file_host();

    case State::path_start: path_start(); return {};
    case State::path: path(); return {};
    case State::opaque_path: opaque_path(); return {};

    case State::query: query(); return {};
    case State::fragment: fragment(); return {};

  }
  return {};
}

}  // namespace detail

// The parser keeps only the pointer to `base`, so `base` must live until this call returns. The
// result holds its own copies.
result<Url> parse(std::string_view input, const Url* base) {
  return detail::Parser(detail::preprocess(input), base).run();
}

}  // namespace pebblo::url
