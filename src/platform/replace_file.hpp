#pragma once
// A file that appears under its name only once it is whole: written under a temporary name in
// the same folder (created exclusively, never through a link, 0600 from the start), flushed,
// given its mode and renamed over the name. A failure removes the temporary file and leaves
// whatever had the name as it was; the rename replaces a link planted under the name instead
// of writing through it.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/result.hpp"

namespace pebblo {

// Which step failed; the message is the system's description.
enum ReplaceFailure : std::int64_t { kCreateFailed = 1, kWriteFailed = 2, kPlaceFailed = 3 };

// Writes the content to the descriptor; its error message is the system's description.
using FileWriter = std::function<result<void>(int fd)>;

result<void> replace_file(int folder_fd, const std::string& name, mode_t mode, const FileWriter& write);

// "." + base + "." + 48 random bits in hex + ".part": a name nothing else in the folder has.
std::string temporary_name(const std::string& base);

// Copies `from` to `to` through replace_file with mode 0600: a finished download placed where
// the user chose, readable by the user alone from the moment it exists.
result<void> place_private_copy(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pebblo
