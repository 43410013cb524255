#pragma once
// Placing a finished download where the user chose: a new file that only the user can read
// from the moment it exists, written beside the chosen name and renamed over it, so neither
// a half-written file nor a readable one is ever at that name.
#include <filesystem>
#include <string>

namespace pebblo::shell {

// Empty on success, else the system's description of what failed.
std::string place_private_copy(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pebblo::shell
