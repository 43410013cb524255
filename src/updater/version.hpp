#pragma once
// The version rule: a version text is the list of its runs of ASCII digits, compared
// number by number with a missing number counting as 0.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pebblo::updater {

// The program's own version, the same as the identity's.
extern const char* const kCurrentVersion;

// The next run of digits from `rest` as a number (a run beyond 32 bits counts as 0), with
// `rest` moved past it; none when no digit is left.
std::optional<std::uint32_t> next_version_number(std::string_view& rest);
std::vector<std::uint32_t> parse_version_numbers(std::string_view version);
// True when `remote` is newer than `current`.
bool is_newer_version(std::string_view remote, std::string_view current);

}  // namespace pebblo::updater
