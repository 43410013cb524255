// What the user sees first, and what a second launch brings back.
#include <iostream>

#include "main/app.hpp"
#include "main/dialog_window.hpp"
#include "main/onboarding_marker.hpp"
#include "main/shortcuts.hpp"
#include "main/tray_menu.hpp"

namespace pebblo {

result<void> setup_app(ShellBackend& backend) {
  Platform& platform = backend.platform();
  hide_window(platform, "dialog");
  hide_window(platform, "speech");
  show_window(platform, is_onboarding_done(platform) ? "pet" : "onboarding");

  auto tray = backend.build_tray(
      tray_spec(), [&platform](std::string_view item) { handle_tray_menu_event(platform, item); },
      [&platform](const TrayIconEvent& event) { handle_tray_icon_event(platform, event); });
  if (!tray) return tray.error();

  // A combination another program holds costs only that shortcut.
  for (const auto& binding : shortcut_bindings()) {
    auto handler = binding.handler;
    auto registered =
        backend.register_shortcut(binding.spec, [&platform, handler](ButtonState state) { handler(platform, state); });
    if (!registered)
      std::cerr << "注册快捷键 " << binding.spec.text << " 失败: " << registered.error().message << "\n" << std::flush;
  }
  return {};
}

void handle_second_launch(Platform& platform, std::vector<std::string> argv, std::string cwd) {
  if (is_onboarding_done(platform)) {
    show_window(platform, "pet");
    show_dialog_on_chat(platform);
  } else {
    show_window(platform, "onboarding");
  }
}

}  // namespace pebblo
