// Launch at login: an XDG autostart entry in the user's configuration folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/process.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/portable/autostart_entry.hpp"

namespace pebblo::shell {
namespace {

// Enabling, disabling and the query all come here, so they agree on one file. With a configuration
// folder of ~/.config and no context, that is ~/.config/autostart/com.pebblo.app.desktop.
std::filesystem::path entry_path(const AppContext* context) {
  std::string id = context ? context->identity.identifier : std::string("com.pebblo.app");
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (id + ".desktop");
}

std::string cause(const std::error_code& ec) { return ec.message(); }

}  // namespace

result<void> GtkShell::autostart_enable_impl() {
  auto program = program_path();
  if (!program) return error{1, "开启开机启动失败：" + program.error().message};
  std::string name = m_context ? m_context->identity.product_name : std::string("Pebblo");
  std::string text = autostart_entry(name, *program, m_autostart_args);

  std::filesystem::path path = entry_path(m_context);
  std::error_code ec;
  // A folder that already exists sets no error, so the code is tested rather than the returned
  // bool.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return error{1, "开启开机启动失败：" + cause(ec)};
  // Written beside and renamed over, so a half-written entry never starts anything.
  std::filesystem::path partial = path;
  // Appended after ".desktop", so the unfinished file lacks the ending of an entry, and it shares
  // the folder so that the rename stays within one file system.
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    // Pushes the text out now, so a full disk shows in the stream's state before the rename; the
    // destructor would swallow the failure.
    out.flush();
    if (!out) {
      std::filesystem::remove(partial, ec);
      return error{1, "开启开机启动失败：无法写入 " + partial.string()};
    }
  }
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    // A separate code, so that the cleanup does not overwrite the rename's cause reported below.
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return error{1, "开启开机启动失败：" + cause(ec)};
  }
  return {};
}

result<void> GtkShell::autostart_disable_impl() {
  std::filesystem::path path = entry_path(m_context);
  // An entry that is already gone counts as success, so disabling twice is fine.
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    return error{1, std::string("关闭开机启动失败：") + std::strerror(errno)};
  return {};
}

result<bool> GtkShell::autostart_is_enabled_impl() {
  std::error_code ec;
  // Only presence counts, not the contents. A missing file or folder means "off", while other
  // failures, such as a denied permission, are reported as errors.
  bool present = std::filesystem::is_regular_file(entry_path(m_context), ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return error{1, "读取开机启动状态失败：" + cause(ec)};
  return present;
}

}  // namespace pebblo::shell
