#include "platform/private_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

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

// Takes group and other bits off a folder of this user, through its descriptor so that a link
// swapped in meanwhile is never followed.
result<void> tighten(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return system_error(errno);
  if (info.st_uid != geteuid() || (info.st_mode & 077) == 0) return {};
  if (fchmod(fd, info.st_mode & 0700) != 0) return system_error(errno);
  return {};
}

// A file of this user in a folder already tightened: nobody else can swap a link in for it
// any more, so its name may be used.
void tighten_file(int folder_fd, const char* name) {
  struct stat info {};
  if (fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return;
  if (info.st_uid != geteuid() || (info.st_mode & 077) == 0) return;
  (void)fchmodat(folder_fd, name, info.st_mode & 0700, 0);
}

void tighten_below(int folder_fd, int depth) {
  // WebKit's own folders are a few levels deep; a deeper tree is not this program's.
  if (depth > 8) return;
  const int listing_fd = dup(folder_fd);
  if (listing_fd < 0) return;
  DIR* listing = fdopendir(listing_fd);
  if (!listing) {
    close(listing_fd);
    return;
  }
  while (dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) tighten_file(folder_fd, entry->d_name);
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    const int fd = openat(folder_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    FolderHandle child(fd);
    (void)tighten(child.fd());
    tighten_below(child.fd(), depth + 1);
  }
  closedir(listing);
}

}  // namespace

FolderHandle::~FolderHandle() {
  if (m_fd >= 0) close(m_fd);
}

result<FolderHandle> open_private_folder(const std::filesystem::path& folder) {
  if (auto made = make_folders(folder); !made) return made.error();
  return open_checked(folder);
}

result<void> make_private_tree(const std::filesystem::path& folder) {
  if (auto made = make_folders(folder); !made) return made.error();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  FolderHandle handle(fd);
  auto tightened = tighten(handle.fd());
  tighten_below(handle.fd(), 0);
  return tightened;
}

result<void> check_private_folder(const std::filesystem::path& folder) {
  auto opened = open_checked(folder);
  if (!opened) return opened.error();
  return {};
}

}  // namespace pebblo
