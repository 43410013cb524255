#pragma once
// Walking UTF-8 texts by code point, for the few native rules that count or test characters.
#include <cstddef>
#include <optional>
#include <string_view>

namespace pebblo {

// The code point at `at`, advancing past it; none for a malformed sequence (overlong forms,
// surrogates, values past U+10FFFF, a cut-off tail), which advances by one byte.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at);

// A malformed byte counts as one code point.
std::size_t count_code_points(std::string_view text);

// The first `count` code points of `text`, never half of one (a malformed byte counts as one).
std::string_view first_code_points(std::string_view text, std::size_t count);

// The UTF-16 code unit written as the four hex digits at `at` (of a \u escape), or -1.
long hex_unit(std::string_view text, std::size_t at);

// Unicode's White_Space property: U+3000 is white space, U+FEFF and U+180E are not.
bool is_white_space(char32_t c);

}  // namespace pebblo
