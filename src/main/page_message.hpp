#pragma once
// Reading the JSON text a page posts for one call. Two things set it apart from a plain parse:
// - A text may hold a lone surrogate: the pages' JSON writer turns half an emoji into
//   "\ud83d". Such a text is kept with the surrogate in its three-byte form, which no valid
//   UTF-8 text holds, so that the argument reader refuses that one argument by name
//   instead of the whole call failing to parse.
// - Copying and writing a value recurse once per level of nesting, so a message nested
//   deeper than kMaxMessageDepth is refused before any value is built.
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/json.hpp"

namespace pebblo {

// Far beyond any real payload, and far below what the stack of the main thread can take.
inline constexpr std::size_t kMaxMessageDepth = 512;

// None when the text is not JSON or is nested too deeply.
std::optional<json> parse_page_message(std::string_view text);

}  // namespace pebblo
