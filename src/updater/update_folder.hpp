#pragma once
// The update folder: "nibbo-updates" in the program's per-user cache folder. Only this
// user may write into it, so a file inside cannot be swapped by anybody else between the
// download and the start.
#include <filesystem>

#include "platform/platform.hpp"
#include "platform/result.hpp"

namespace pebblo::updater {

inline constexpr const char* kUpdateFolderName = "nibbo-updates";

// An open directory descriptor, closed with the object.
class FolderHandle {
 public:
  explicit FolderHandle(int fd) : m_fd(fd) {}
  FolderHandle(FolderHandle&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  FolderHandle& operator=(FolderHandle&&) = delete;
  ~FolderHandle();
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

// The folder's path, or an error when the platform knows no cache folder.
result<std::filesystem::path> update_folder_path(Platform& platform);

// Creates the folder and its missing parents with mode 0700, then opens it without
// following a link and checks that it is a folder of this user that nobody else may write.
result<FolderHandle> open_update_folder(const std::filesystem::path& folder);

// The same checks on a folder that exists, without creating anything.
result<void> check_update_folder(const std::filesystem::path& folder);

}  // namespace pebblo::updater
