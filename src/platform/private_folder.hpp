#pragma once
// Folders that only this user may write into or read: the update folder, the folder that
// web-view downloads land in before they are placed where the user chose, and the data and
// cache folders that hold the live web storage.
#include <filesystem>

#include "platform/result.hpp"

namespace pebblo {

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

// Creates the folder and its missing parents with mode 0700, then opens it without
// following a link and checks that it is a folder of this user that nobody else may write.
// The error's message is a short reason ("目录是符号链接", or the system's description).
result<FolderHandle> open_private_folder(const std::filesystem::path& folder);

// The same checks on a folder that exists, without creating anything.
result<void> check_private_folder(const std::filesystem::path& folder);

// For a folder that holds the user's own data: creates it and its missing parents with mode
// 0700, then takes the group's and others' access away from it and from every folder and
// file below it that belongs to this user (what an older version, or a hand with the usual
// umask, made 0755 and 0644). Links are not followed. The error is the first that stopped the
// folder itself from being made private.
result<void> make_private_tree(const std::filesystem::path& folder);

}  // namespace pebblo
