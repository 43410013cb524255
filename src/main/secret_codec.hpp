#pragma once
// How a secret is kept in the system credential store: the text as UTF-16 code units, two
// bytes each in little-endian order, no terminator. Items are named "pebblo/" + key name,
// the key name exactly as the page passed it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace pebblo {

std::string make_credential_target(std::string_view key);

// Empty, or nothing but Unicode White_Space (U+3000 counts, U+FEFF does not).
bool is_blank_key(std::string_view key);

// `text` is UTF-8; a malformed sequence (which the argument reader never lets through) is
// stored as U+FFFD.
std::vector<std::uint8_t> encode_credential_blob(std::string_view text);

// Strict UTF-16: a lone surrogate fails with "invalid utf-16: lone surrogate found". An odd
// trailing byte is ignored, and an empty blob is the empty text.
result<std::string> decode_credential_blob(std::span<const std::uint8_t> blob);

}  // namespace pebblo
