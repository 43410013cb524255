#include "platform/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pebblo {

namespace {

error system_error(int code) { return error{code, std::strerror(code)}; }

result<void> make_folders(const std::filesystem::path& folder) {
  std::filesystem::path built;
  for (const auto& part : folder) {
    built /= part;
    if (built == built.root_path()) continue;
    if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return system_error(errno);
  }
  return {};
}

result<FolderHandle> open_checked(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    struct stat link_info {};
    if (lstat(folder.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) return error{ELOOP, "目录是符号链接"};
    if (code == ENOTDIR) return error{code, "不是文件夹"};
    return system_error(code);
  }
  FolderHandle handle(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0) return system_error(errno);
  if (info.st_uid != geteuid()) return error{EPERM, "目录属于其他用户"};
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return error{EPERM, "目录允许其他用户写入"};
  return handle;
}

}  // namespace

FolderHandle::~FolderHandle() {
  if (m_fd >= 0) close(m_fd);
}

result<FolderHandle> open_private_folder(const std::filesystem::path& folder) {
  if (auto made = make_folders(folder); !made) return made.error();
  return open_checked(folder);
}

result<void> check_private_folder(const std::filesystem::path& folder) {
  auto opened = open_checked(folder);
  if (!opened) return opened.error();
  return {};
}

}  // namespace pebblo
