// open_update_installer and open_download_url: starting what the update panel offers,
// but only an installer inside the update folder and only an address the policy allows.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "main/commands/command.hpp"
#include "updater/download_url.hpp"
#include "updater/update_folder.hpp"

namespace pebblo {

namespace {

std::string system_text(int code) { return std::strerror(code); }

result<std::filesystem::path> resolve_links(const std::filesystem::path& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return error{errno, system_text(errno)};
  std::filesystem::path out(resolved);
  std::free(resolved);
  return out;
}

// Component by component: "nibbo-updates-old" is not inside "nibbo-updates".
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return true;
}

result<std::filesystem::path> canonical_update_folder(Platform& platform) {
  auto folder = updater::update_folder_path(platform);
  if (!folder) return error{0, "更新目录无效：" + folder.error().message};
  struct stat info {};
  if (lstat(folder->c_str(), &info) == 0) {
    if (auto safe = check_private_folder(*folder); !safe) return error{0, "更新目录无效：" + safe.error().message};
    auto resolved = resolve_links(*folder);
    if (!resolved) return error{0, "更新目录无效：" + resolved.error().message};
    return resolved;
  }
  if (!folder->has_parent_path() || folder->parent_path() == *folder) return error{0, "更新目录无效"};
  auto parent = resolve_links(folder->parent_path());
  if (!parent) return error{0, "更新目录无效：" + parent.error().message};
  return *parent / updater::kUpdateFolderName;
}

}  // namespace

result<json> open_update_installer(Context& ctx, const Args& args) {
  auto read = args.get<CText>("path");  // the file system would end the path at a NUL
  if (!read) return read.error();
  const std::string& path = read->text;
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return error{0, "安装包不存在"};
  auto folder = canonical_update_folder(ctx.platform);
  if (!folder) return folder.error();
  auto installer = resolve_links(path);
  if (!installer) return error{0, "安装包路径无效：" + installer.error().message};
  if (!is_inside(*installer, *folder)) return error{0, "安装包不在Nibbo更新目录中，已拦截"};
  if (auto started = ctx.platform.start_process(installer->string(), {}, false); !started)
    return error{0, "打开安装包失败：" + started.error().message};
  return json(nullptr);
}

result<json> open_download_url(Context& ctx, const Args& args) {
  auto url = args.get<std::string>("url");
  if (!url) return url.error();
  auto address = updater::validate_download_url(*url);
  if (!address) return address.error();
  // The freedesktop way to open a web address in the user's browser.
  if (auto started = ctx.platform.start_process("xdg-open", {address->href()}, true); !started)
    return error{0, "打开下载链接失败：" + started.error().message};
  return json(nullptr);
}

}  // namespace pebblo
