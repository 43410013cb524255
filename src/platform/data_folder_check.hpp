#pragma once
// Whether the data folder can still take web storage writes. WebKit writes web storage on its
// own and tells the page nothing when a write fails, so the program looks at the folder
// itself: it exists and is a folder, it is writable, WebKit's storage folder inside it is a
// writable folder or can be made, and the file system has room beyond a margin.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pebblo {

enum class DataFolderProblem { not_a_folder, read_only, storage_unusable, full };

struct DataFolderState {
  std::optional<DataFolderProblem> problem;  // none: writes can be kept
  std::string notice;                        // the text the pages show while there is a problem
};

// Room the file system must have left: web storage writes the whole stored state at a time,
// with its images, and SQLite needs room for its journal beside it.
inline constexpr std::uint64_t kDataFolderMargin = 4 * 1024 * 1024;

// WebKit's folders below the data folder, and its web storage folder below those.
inline constexpr const char* kWebDataFolder = "webkit";
inline constexpr const char* kWebStorageFolder = "localstorage";

// `storage` is WebKit's storage folder, below `folder`.
DataFolderState inspect_data_folder(const std::filesystem::path& folder, const std::filesystem::path& storage,
                                  std::uint64_t margin = kDataFolderMargin);

}  // namespace pebblo
