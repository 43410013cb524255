#pragma once
// Code points and percent-encoding as the URL parser needs them.
#include <string>
#include <string_view>

#include "platform/url/utf8.hpp"

namespace pebblo::url::detail {

// The percent-encode sets of the standard, each the one before it plus a few characters.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool in_encode_set(char32_t c, EncodeSet set);
// Appends `c` as UTF-8, percent-encoding every byte that is in `set`.
void percent_encode(std::string& out, char32_t c, EncodeSet set);
void percent_encode(std::string& out, std::u32string_view text, EncodeSet set);
// "%41" → 'A'; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(char32_t c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
int hex_value(char32_t c);
bool iequals_ascii(std::string_view a, std::string_view b);

}  // namespace pebblo::url::detail
