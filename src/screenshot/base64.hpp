#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pebblo {

constexpr std::size_t base64_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Appends the encoding of `bytes` to `out`, growing it once.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace pebblo
