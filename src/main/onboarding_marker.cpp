#include "main/onboarding_marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_folder.hpp"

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
  // The data folder also holds the live web storage: it is the user's alone.
  (void)make_private_tree(path->parent_path());
  int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // A marker from an older version keeps its mode through the truncation.
  (void)::fchmod(fd, 0600);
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
