/*
 * Turns the host part of a URL into a Host with its kind, its numeric address if it has one, and
 * its normalized text. parse_host picks the route: brackets lead to parse_ipv6, an opaque host is
 * only checked and escaped, and anything else is decoded and converted to an ASCII domain first.
 * If that domain ends in a number it must be a valid IPv4 address, with no falling back to a
 * domain name. Failures travel back as errors made by host_error.
 */
#include "platform/url/host.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/url/encoding.hpp"

namespace pebblo::url::detail {

namespace {

constexpr std::uint64_t kTooBig = 1ull << 40;  // beyond every IPv4 limit; saves overflow checks

bool is_forbidden_host(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

error host_error(ParseError code) {
  switch (code) {
    case kInvalidIpv4: return {code, "IPv4 地址无效"};
    case kInvalidIpv6: return {code, "IPv6 地址无效"};
    case kInvalidDomain: return {code, "域名无效"};
    default: return {kInvalidHost, "主机名含有不允许的字符"};
  }
}

// Empty parts are kept: "a..b" gives three parts and an empty text gives one, so back() is valid
// on the result.
std::vector<std::u32string_view> split_dots(std::u32string_view text) {
  std::vector<std::u32string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = text.find(U'.', start);
    if (dot == std::u32string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// The IPv4 number parser: decimal, "0x" hex or leading-zero octal; "0x" alone is zero.
std::optional<std::uint64_t> parse_ipv4_number(std::u32string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char32_t c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    // Once the value reaches kTooBig it stops growing, but the remaining digits are still checked.
    // A very long number thus ends up over the range limit instead of wrapping round to a small
    // one.
    if (value < kTooBig) value = value * radix + static_cast<unsigned>(digit);
  }
  return value;
}

bool ends_in_a_number(std::u32string_view text) {
  auto parts = split_dots(text);
  // One trailing dot is ignored, so "1.2.3.4." counts as ending in a number too.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char32_t c : last) all_digits = all_digits && is_ascii_digit(c);
    // Digits alone are enough, even where the number parser would refuse them. "a.09" is no valid
    // octal, yet it must go to parse_ipv4 and fail there instead of passing as a domain.
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

result<Host> parse_ipv4(std::u32string_view text) {
  auto parts = split_dots(text);
  // A lone empty part stays, so that an empty text fails in the number parser and numbers is never
  // empty below.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return host_error(kInvalidIpv4);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return host_error(kInvalidIpv4);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return host_error(kInvalidIpv4);
  // The last number fills all the bytes the earlier ones leave. With two numbers the limit is
  // 2^24, so "127.1" is 127 << 24 plus 1, written back as 127.0.0.1.
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return host_error(kInvalidIpv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));

  Host host;
  host.kind = HostKind::ipv4;
  host.ipv4 = static_cast<std::uint32_t>(address);
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) host.text += '.';
    host.text += std::to_string((host.ipv4 >> shift) & 0xFF);
  }
  return host;
}

std::string serialize_ipv6(const std::uint16_t (&pieces)[8]) {
  // The first longest run of two or more zero pieces is written "::".
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    // Strictly longer, so the earlier of two equal runs wins: 2001:db8:0:0:1:0:0:1 becomes
    // "[2001:db8::1:0:0:1]". Starting from length 1 keeps a single zero piece written as 0.
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && pieces[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // After an earlier piece its own ':' is already written, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (pieces[i] >> shift) & 0xF;
      // Leading zeros are dropped, while the last digit is written regardless, so a zero piece
      // gives "0".
      if (digit != 0 || !piece.empty() || shift == 0) piece += kHex[digit];
    }
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Fills the pieces from left to right and remembers in compress where a "::" ended. The zeros it
// stands for are only put in at the end, when the number of pieces after it is known.
result<Host> parse_ipv6(std::u32string_view in) {
  Host host;
  auto& address = host.ipv6;
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  // Reading past the end yields a value that is no code point, so the lookahead needs no bounds
  // checks.
  auto at = [&](std::size_t i) -> char32_t { return i < in.size() ? in[i] : 0xFFFFFFFF; };
  const char32_t eof = 0xFFFFFFFF;
  const auto fail = host_error(kInvalidIpv6);

  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail;
    p += 2;
    // The "::" takes up one piece by itself, which is already zero.
    compress = ++piece_index;
  }
  while (at(p) != eof) {
    if (piece_index == 8) return fail;
    if (at(p) == ':') {
      if (compress != -1) return fail;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail;
      // The digits just read as hex were the first decimal number of an embedded IPv4 address, so
      // they are read again.
      p -= static_cast<std::size_t>(length);
      // The four numbers fill two pieces, so at least two must be free.
      if (piece_index > 6) return fail;
      int numbers_seen = 0;
      while (at(p) != eof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return fail;
        }
        if (!is_ascii_digit(at(p))) return fail;
        while (is_ascii_digit(at(p))) {
          const int number = static_cast<int>(at(p) - '0');
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return fail;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return fail;
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon may not end the address; in "1::" the second colon is still ahead and is
      // handled by the next turn.
      if (at(p) == eof) return fail;
    } else if (at(p) != eof) {
      return fail;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Moves the pieces after the "::" to the end, last one first, swapping zeros into their
    // places. For "::1", compress is 1 and piece_index 2, so one swap carries the 1 from piece 1
    // to piece 7.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail;
  }
  host.kind = HostKind::ipv6;
  host.text = serialize_ipv6(address);
  return host;
}

result<Host> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input)
    if (is_forbidden_host(c)) return host_error(kInvalidHost);
  Host host;
  host.kind = HostKind::opaque;
  // This set does not contain '%', so escapes already in the input stay as they are. An empty
  // input gives an empty host.
  percent_encode(host.text, input, EncodeSet::c0_control);
  return host;
}

}  // namespace

result<Host> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return host_error(kInvalidIpv6);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(input);

  // Decoded as bytes and only then read as UTF-8, so that a character escaped over several bytes
  // comes together again.
  const auto domain = decode_utf8(percent_decode(encode_utf8(input)));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii.error();
  const auto ascii32 = decode_utf8(*ascii);
  if (ends_in_a_number(ascii32)) return parse_ipv4(ascii32);
  Host host;
  host.kind = HostKind::domain;
  host.text = std::move(*ascii);
  return host;
}

}  // namespace pebblo::url::detail
