/*
 * Converts between UTF-8 bytes and code points. Both readers walk the input with next_sequence(),
 * which judges one sequence at a time and says how many bytes to skip, so they replace the same
 * bytes with U+FFFD. The writers go the other way through append_utf8().
 */
#include "platform/url/utf8.hpp"

#include <cstdint>

namespace pebblo {

namespace {

// Length of the well-formed sequence that starts at `p`, or the length of its maximal
// invalid subpart (at least 1) with `ok` false.
std::size_t next_sequence(const unsigned char* p, std::size_t left, char32_t& out, bool& ok) {
  const unsigned char b0 = p[0];
  ok = false;
  if (b0 < 0x80) {
    out = b0;
    ok = true;
    return 1;
  }
  std::size_t need = 0;
  // Bounds for the second byte only. The raised `lo` for E0 and F0 shuts out overlong forms, and
  // the lowered `hi` for F4 stops at U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t c = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 upwards cannot start a sequence.
    return 1;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= left) return i;
    const unsigned char b = p[i];
    // The offending byte is not consumed, as it may start the next sequence: E2 82 41 gives one
    // U+FFFD for two bytes and then 'A'.
    if (b < lo || b > hi) return i;
    c = (c << 6) | (b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  out = c;
  ok = true;
  return i;
}

}  // namespace

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  // Each sequence takes at least one byte, so this is enough and the string never grows again.
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    char32_t c = 0;
    bool ok = false;
    const std::size_t n = next_sequence(p, left, c, ok);
    out.push_back(ok ? c : U'\uFFFD');
    p += n;
    left -= n;
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    char32_t c = 0;
    bool ok = false;
    const std::size_t n = next_sequence(p, left, c, ok);
    if (ok)
      out.append(reinterpret_cast<const char*>(p), n);
    else
      out += "\xEF\xBF\xBD";
    p += n;
    left -= n;
  }
  return out;
}

// Expects a code point no higher than U+10FFFF. The lead byte carries the top bits and each later
// byte six more: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace pebblo
