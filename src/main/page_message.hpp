#pragma once
// Reading the JSON text a page posts for one call. What sets it apart from a plain parse:
// - A text may hold a lone surrogate: the pages' JSON writer turns half an emoji into
//   "\ud83d". Such a text is kept with the surrogate in its three-byte form, which no valid
//   UTF-8 text holds, so that the argument reader refuses that one argument by name
//   instead of the whole call failing to parse.
// - Copying and writing a value recurse once per level of nesting, so a message nested
//   deeper than kMaxMessageDepth is refused before any value is built.
// - Objects are built in time linear in their keys (see JsonBuilder), and a message larger
//   than kMaxMessageBytes is refused unread, as is one holding a raw NUL byte.
// - A key written twice anywhere refuses the message: a plain parse keeps the last value, so
//   that the program would act on another call, address or header than the one its checks
//   and any reader of the text saw first.
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/json.hpp"

namespace pebblo {

// Far beyond any real payload, and far below what the stack of the main thread can take.
inline constexpr std::size_t kMaxMessageDepth = 512;

// The largest real message, a full-screen capture as a data URL, is a few MB.
inline constexpr std::size_t kMaxMessageBytes = 64u << 20;

struct PageMessage {
  json value;
};

// None when the text is not JSON, is nested too deeply, is too large or repeats a key.
std::optional<PageMessage> parse_page_message(std::string_view text);

}  // namespace pebblo
