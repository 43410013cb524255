// What the user sees first, and what a second launch brings back.
#include <iostream>

#include "main/app.hpp"
#include "main/dialog_window.hpp"
#include "main/onboarding_marker.hpp"
#include "main/shortcuts.hpp"
#include "main/tray_menu.hpp"

namespace pebblo {
namespace {

void report_shortcut_failure(const std::string& text, const error& e) {
  std::cerr << "注册快捷键 " << text << " 失败: " << e.message << "\n" << std::flush;
}

}  // namespace

// Runs as the backend's setup hook. A tray that cannot be built ends the setup with its error
// before any shortcut is registered, whereas a failed shortcut is reported and the loop goes on.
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
    // Each binding gets its own chord state, kept inside the closure from one key transition to
    // the next, which is why the lambda is mutable.
    auto on_key = [&platform, handler, chord = HeldChord{}](KeyTransition transition) mutable {
      if (auto state = chord.on_key(transition)) handler(platform, *state);
    };
    // The text is copied in because this may run long after the loop has ended.
    auto on_lost = [text = binding.spec.text](const error& e) { report_shortcut_failure(text, e); };
    auto registered = backend.register_shortcut(binding.spec, std::move(on_key), std::move(on_lost));
    if (!registered) report_shortcut_failure(binding.spec.text, registered.error());
  }
  return {};
}

// The arguments and folder of the new launch are not used; only the onboarding marker decides
// which windows come back.
void handle_second_launch(Platform& platform, std::vector<std::string> argv, std::string cwd) {
  if (is_onboarding_done(platform)) {
    show_window(platform, "pet");
    show_dialog_on_chat(platform);
  } else {
    show_window(platform, "onboarding");
  }
}

}  // namespace pebblo
