/*
 * Declares the URL parser's state machine and the small tests its states share. Parser::run()
 * calls step() for the code point at m_p, and step() either handles the state itself or passes it
 * to the member function for it. The states work together through the members: text collects in
 * m_buffer, finished parts go into m_url, and m_state and m_p decide what is read next.
 */
#pragma once
// The basic URL parser's state machine, shared by the files that hold its states.
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/url/encoding.hpp"
#include "platform/url/url.hpp"

namespace pebblo::url::detail {

// Lies above U+10FFFF, so no decoded code point can equal it.
inline constexpr char32_t kEof = 0xFFFFFFFF;

enum class State {
  scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
  relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
  port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
};

inline bool is_windows_drive_letter(std::u32string_view s, bool normalized_only = false) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}
inline bool is_normalized_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
// The letter pair must be a whole segment: "C|/x" and "C|" match, "C|x" does not.
inline bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}
inline bool is_single_dot(std::string_view s) { return s == "." || iequals_ascii(s, "%2e"); }
inline bool is_double_dot(std::string_view s) {
  return s == ".." || iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.") || iequals_ascii(s, "%2e%2e");
}

// Never removes a file URL's lone drive letter, so ".." cannot climb above "C:". An empty path is
// left as it is.
inline void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

inline error fail(ParseError code) {
  switch (code) {
    case kNotAbsolute: return {code, "不是绝对地址"};
    case kMissingHost: return {code, "缺少主机名"};
    case kInvalidPort: return {code, "端口无效"};
    default: return {code, "地址无效"};
  }
}

// Runs the states over the input's code points; one object per parse.
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : m_in(std::move(input)), m_base(base) {}

  result<Url> run();

 private:
  // Any index outside the input, before or after it, reads as kEof, so callers can look ahead
  // without a bounds check.
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < m_in.size() ? m_in[static_cast<std::size_t>(i)] : kEof;
  }
  char32_t c() const { return at(m_p); }
  std::u32string_view remaining() const {
    const auto from = static_cast<std::size_t>(m_p + 1);
    return from < m_in.size() ? std::u32string_view(m_in).substr(from) : std::u32string_view();
  }
  // The view points into m_in and includes the current code point.
  std::u32string_view from_pointer() const {
    const auto from = static_cast<std::size_t>(m_p);
    return from < m_in.size() ? std::u32string_view(m_in).substr(from) : std::u32string_view();
  }
  // Depends on the scheme stored so far, so it is false until a state has set m_url.scheme.
  bool special() const { return m_url.is_special(); }
  bool is_slash(char32_t ch) const { return ch == '/' || (special() && ch == '\\'); }
  bool ends_authority(char32_t ch) const { return ch == kEof || ch == '?' || ch == '#' || is_slash(ch); }

  result<void> step();
  result<void> authority();
  result<void> host();
  result<void> port();
  void file();
  void file_slash();
  result<void> file_host();
  void path_start();
  void path();
  void opaque_path();
  void query();
  void fragment();

  std::u32string m_in;
  // Not owned; null when there is no base.
  const Url* m_base;
  Url m_url;
  State m_state = State::scheme_start;
  // Signed because a restart sets it to -1 before the loop's increment.
  std::ptrdiff_t m_p = 0;
  // A state empties it when its text is done, except that file_host() leaves a drive letter in it
  // for path().
  std::u32string m_buffer;
  // This flag and the two below are never reset as a whole, hence one object per parse.
  bool m_at_sign_seen = false;
  bool m_inside_brackets = false;
  bool m_password_token_seen = false;
};

}  // namespace pebblo::url::detail
