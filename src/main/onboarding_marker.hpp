#pragma once
// The native record of a finished onboarding: ".onboarding_done" in the application data
// folder. Only its presence counts; the content is never read back.
#include <filesystem>
#include <optional>

#include "platform/platform.hpp"

namespace pebblo {

std::optional<std::filesystem::path> onboarding_marker_path(Platform& platform);
// True when the marker's metadata can be read; any error counts as not done.
bool is_onboarding_done(Platform& platform);
// Creates the folder and writes the one byte "1"; errors are dropped.
void write_onboarding_marker(Platform& platform);
// Deletes the marker file; errors are dropped.
void delete_onboarding_marker(Platform& platform);

}  // namespace pebblo
