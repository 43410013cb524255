/*
 * Decides which characters a URL part must escape, and converts between raw text and percent
 * escapes. percent_encode asks in_encode_set about each code point and either copies it or escapes
 * its UTF-8 bytes. percent_decode goes the other way on plain bytes and leaves it to the caller to
 * interpret them as UTF-8.
 */
#include "platform/url/encoding.hpp"

namespace pebblo::url::detail {

// The larger sets call back into smaller ones: userinfo includes path, which includes query. Query
// does not include fragment: it escapes '#' but leaves '`' alone.
bool in_encode_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
      return in_encode_set(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
      return in_encode_set(c, EncodeSet::query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
      return in_encode_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

namespace {
void append_percent_byte(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0x0F];
}
}  // namespace

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    // The cast loses nothing, since whatever is outside the sets lies between 0x20 and 0x7E.
    out += static_cast<char>(c);
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  // One code point may give several escapes: U+00E9 is the bytes C3 A9 and becomes "%C3%A9".
  for (unsigned char b : bytes) append_percent_byte(out, b);
}

void percent_encode(std::string& out, std::u32string_view text, EncodeSet set) {
  for (char32_t c : text) percent_encode(out, c, set);
}

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the end is copied as it stands. Decoded
    // output is not scanned again: "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(static_cast<unsigned char>(text[i + 1]));
      const int lo = hex_value(static_cast<unsigned char>(text[i + 2]));
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Only A to Z are folded; bytes of non-ASCII characters must match exactly.
bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace pebblo::url::detail
