/*
 * Compares versions by number, not by text: each digit run is consumed in turn, and the first
 * unequal pair decides. So "1.10" is newer than "1.9", while "1.2" and "1.2.0" are equal.
 */
#include "updater/version.hpp"

#include <algorithm>

#include "main/build_config.hpp"

namespace pebblo::updater {

const char* const kCurrentVersion = build_config::kVersion;

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<std::uint32_t> next_version_number(std::string_view& rest) {
  // Everything that is not an ASCII digit separates, full-width digits and other bytes of
  // non-ASCII characters included.
  const auto first = std::find_if(rest.begin(), rest.end(), is_digit);
  // Emptying `rest` keeps a further call at nullopt, which ends the loop in parse_version_numbers.
  if (first == rest.end()) {
    rest = {};
    return std::nullopt;
  }
  const auto last = std::find_if_not(first, rest.end(), is_digit);
  std::uint64_t value = 0;
  bool overflow = false;
  for (auto it = first; it != last; ++it) {
    value = value * 10 + static_cast<std::uint64_t>(*it - '0');
    // 4294967296 is one too many and counts as 0. The flag is needed because digits after the
    // reset would build a new small number.
    if (value > UINT32_MAX) {
      overflow = true;
      value = 0;  // keep scanning the run without growing
    }
  }
  rest.remove_prefix(static_cast<std::size_t>(last - rest.begin()));
  return overflow ? 0u : static_cast<std::uint32_t>(value);
}

std::vector<std::uint32_t> parse_version_numbers(std::string_view version) {
  std::vector<std::uint32_t> numbers;
  while (auto n = next_version_number(version)) numbers.push_back(*n);
  return numbers;
}

bool is_newer_version(std::string_view remote, std::string_view current) {
  const auto a = parse_version_numbers(remote);
  const auto b = parse_version_numbers(current);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // Indexes past the shorter list read as 0, so an extra part counts only when it is not zero.
    const std::uint32_t x = i < a.size() ? a[i] : 0;
    const std::uint32_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace pebblo::updater
