/*
 * Places the update folder's name under the platform's cache folder; it only builds the path and
 * creates nothing.
 */
#include "updater/update_folder.hpp"

#include <cerrno>

namespace pebblo::updater {

result<std::filesystem::path> update_folder_path(Platform& platform) {
  auto cache = platform.cache_dir();
  if (!cache) return error{ENOENT, "找不到用户缓存目录"};
  return *cache / kUpdateFolderName;
}

}  // namespace pebblo::updater
