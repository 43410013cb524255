#pragma once
// Embedded assets are stored Brotli-compressed and unpacked when a page asks for them.
#include <cstdint>
#include <span>
#include <string>

#include "platform/result.hpp"

namespace pebblo::shell {

result<std::string> brotli_decompress(std::span<const std::uint8_t> packed);

}  // namespace pebblo::shell
