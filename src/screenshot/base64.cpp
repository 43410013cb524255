/*
 * Encodes bytes as Base64 straight into the grown tail of a string, three bytes to four
 * characters, with '=' filling the last group.
 */
#include "screenshot/base64.hpp"

namespace pebblo {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// `bytes` must not point into `out`, since the resize may move its storage.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t start = out.size();
  out.resize(start + base64_length(bytes.size()));
  char* o = out.data() + start;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 3; n -= 3, p += 3, o += 4) {
    // "Man" is 4D 61 6E, and its four 6-bit groups give "TWFu".
    const std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  // With nothing left over, o is already at the end of the string.
  if (n == 0) return;
  // One leftover byte gives two characters and "==" ("M" is "TQ=="), two give three and "=" ("Ma"
  // is "TWE=").
  const std::uint32_t v = std::uint32_t{p[0]} << 16 | (n == 2 ? std::uint32_t{p[1]} << 8 : 0);
  o[0] = kAlphabet[v >> 18];
  o[1] = kAlphabet[(v >> 12) & 63];
  o[2] = n == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  o[3] = '=';
}

}  // namespace pebblo
