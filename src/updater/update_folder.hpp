#pragma once
// The update folder: "nibbo-updates" in the program's per-user cache folder. Only this
// user may write into it, so a file inside cannot be swapped by anybody else between the
// download and the start.
#include <filesystem>

#include "platform/platform.hpp"
#include "platform/private_folder.hpp"
#include "platform/result.hpp"

namespace pebblo::updater {

inline constexpr const char* kUpdateFolderName = "nibbo-updates";

// The folder's path, or an error when the platform knows no cache folder.
result<std::filesystem::path> update_folder_path(Platform& platform);

}  // namespace pebblo::updater
