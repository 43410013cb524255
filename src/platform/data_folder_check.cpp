/*
 * Probes a data folder, the storage folder below it and the free space around them, and returns
 * the first problem met as a kind plus a notice for the pages. The checks only look, through stat,
 * access, lstat and statvfs; nothing is created or written, so the answer holds for the moment of
 * the call. An empty state at the end means that no check objected.
 */
#include "platform/data_folder_check.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pebblo {
namespace {

constexpr const char* kMayBeLost = "，之后的更改可能无法保存。";

DataFolderState problem(DataFolderProblem kind, std::string why) { return {kind, std::move(why) + kMayBeLost}; }

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
  return text;
}

// EROFS comes from the mount, EACCES from the folder's own mode (never for root, which
// writes anywhere the mount allows).
bool is_read_only(int code) { return code == EROFS || code == EACCES || code == EPERM; }

}  // namespace

DataFolderState inspect_data_folder(const std::filesystem::path& folder, const std::filesystem::path& storage,
                                  std::uint64_t margin) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0)
    return problem(DataFolderProblem::not_a_folder, std::string("数据文件夹不可用（") + std::strerror(errno) + "）");
  if (!S_ISDIR(info.st_mode)) return problem(DataFolderProblem::not_a_folder, "数据文件夹不可用（不是文件夹）");
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    // Copied at once, because building the message below may call code that overwrites errno.
    const int code = errno;
    if (is_read_only(code)) return problem(DataFolderProblem::read_only, "数据文件夹是只读的");
    return problem(DataFolderProblem::not_a_folder, std::string("数据文件夹不可用（") + std::strerror(code) + "）");
  }
  struct stat storage_info {};
  // lstat does not follow a symbolic link, so a link here counts as "not a folder" even when it
  // points to one. A missing entry (ENOENT) is no problem.
  if (lstat(storage.c_str(), &storage_info) == 0) {
    if (!S_ISDIR(storage_info.st_mode))
      return problem(DataFolderProblem::storage_unusable, "网页存储文件夹不可用（不是文件夹）");
    if (access(storage.c_str(), W_OK | X_OK) != 0) {
      const int code = errno;
      if (is_read_only(code)) return problem(DataFolderProblem::read_only, "网页存储文件夹是只读的");
      return problem(DataFolderProblem::storage_unusable,
                     std::string("网页存储文件夹不可用（") + std::strerror(code) + "）");
    }
  } else if (errno != ENOENT) {
    return problem(DataFolderProblem::storage_unusable,
                   std::string("网页存储文件夹不可用（") + std::strerror(errno) + "）");
  }
  struct statvfs space {};
  if (statvfs(folder.c_str(), &space) == 0) {
    if (space.f_flag & ST_RDONLY) return problem(DataFolderProblem::read_only, "数据文件夹是只读的");
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 512 blocks of
    // 4096 bytes are 2097152 bytes, below the default margin and shown as "2.0 MB".
    const std::uint64_t free = std::uint64_t(space.f_bavail) * space.f_frsize;
    if (free < margin)
      return problem(DataFolderProblem::full, "存储空间不足：数据所在的磁盘只剩 " + megabytes(free));
  }
  return {};
}

}  // namespace pebblo
