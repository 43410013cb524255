#include "main/onboarding_marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace pebblo {

std::optional<std::filesystem::path> onboarding_marker_path(Platform& platform) {
  auto dir = platform.app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / ".onboarding_done";
}

bool is_onboarding_done(Platform& platform) {
  auto path = onboarding_marker_path(platform);
  if (!path) return false;
  // Metadata only: an empty file, other content or even a folder of that name all count.
  struct stat st;
  return ::stat(path->c_str(), &st) == 0;
}

void write_onboarding_marker(Platform& platform) {
  auto path = onboarding_marker_path(platform);
  if (!path) return;
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, "1", 1);
  ::close(fd);
}

void delete_onboarding_marker(Platform& platform) {
  auto path = onboarding_marker_path(platform);
  if (!path) return;
  // unlink, not std::filesystem::remove: a folder of that name must survive a reset.
  (void)::unlink(path->c_str());
}

}  // namespace pebblo
