/*
 * Converts secrets between UTF-8 text and the bytes of the credential store, and names and checks
 * the keys they are kept under. The two directions differ on bad input: encoding substitutes a
 * character and goes on, decoding gives up with an error. Valid UTF-8 therefore comes back
 * unchanged.
 */
#include "main/secret_codec.hpp"

#include "main/text_units.hpp"
#include "platform/url/utf8.hpp"

namespace pebblo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void put_unit(std::vector<std::uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

}  // namespace

std::string make_credential_target(std::string_view key) { return "pebblo/" + std::string(key); }

bool is_blank_key(std::string_view key) {
  for (std::size_t at = 0; at < key.size();) {
    // A malformed sequence makes the key count as not blank.
    auto c = next_code_point(key, at);
    if (!c || !is_white_space(*c)) return false;
  }
  return true;
}

std::vector<std::uint8_t> encode_credential_blob(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = next_code_point(text, at).value_or(kReplacement);
    if (c < 0x10000) {
      put_unit(out, static_cast<char16_t>(c));
    } else {
      // U+1F600 leaves 0xF600, which gives the units 0xD83D and 0xDE00, stored as 3D D8 00 DE.
      c -= 0x10000;
      put_unit(out, static_cast<char16_t>(0xD800 | (c >> 10)));
      put_unit(out, static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
  }
  return out;
}

result<std::string> decode_credential_blob(std::span<const std::uint8_t> blob) {
  const std::size_t units = blob.size() / 2;
  const auto unit = [&](std::size_t i) { return static_cast<char16_t>(blob[2 * i] | (blob[2 * i + 1] << 8)); };
  std::string out;
  out.reserve(units * 3);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u < 0xD800 || u > 0xDFFF) {
      append_utf8(out, u);
      continue;
    }
    // The end test must precede unit(i + 1), which would read past the blob.
    if (u > 0xDBFF || i + 1 == units || unit(i + 1) < 0xDC00 || unit(i + 1) > 0xDFFF)
      return error{0, "invalid utf-16: lone surrogate found"};
    const char16_t low = unit(++i);
    append_utf8(out, 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (low - 0xDC00)));
  }
  return out;
}

}  // namespace pebblo
