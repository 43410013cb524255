#include "main/windows.hpp"

namespace pebblo {

bool handle_window_event(Platform& platform, std::string_view label, WindowEvent event, PlaceSpeechBubble place) {
  switch (event) {
    case WindowEvent::moved: {
      // The bubble follows the pet, also when the program moved the pet itself.
      if (label != "pet" || !platform.has_window("speech")) return false;
      auto visible = platform.is_visible("speech");
      if (!visible || !*visible) return false;
      auto size = platform.outer_size("speech");
      if (!size) return false;
      place(platform, *size);
      return false;
    }
    case WindowEvent::close_requested: {
      // These four live until the process ends; closing only hides them, so a half-typed
      // page is still there next time. Pet and onboarding close for real.
      if (label != "dialog" && label != "speech" && label != "image-preview" && label != "settings") return false;
      (void)platform.hide(label);
      return true;
    }
    case WindowEvent::destroyed: {
      // Closing onboarding with no pet on screen leaves the user nothing to come back to.
      // finish_onboarding shows the pet before its deferred close lands here.
      if (label != "onboarding" || !platform.has_window("pet")) return false;
      auto visible = platform.is_visible("pet");
      if (visible && *visible) return false;
      platform.exit_now(0);
    }
    case WindowEvent::other:
      return false;
  }
  return false;
}

void hide_window(Platform& platform, std::string_view label) {
  if (!platform.has_window(label)) return;
  (void)platform.hide(label);
}

void show_window(Platform& platform, std::string_view label) {
  if (!platform.has_window(label)) return;
  if (label == "pet" || label == "speech") disable_window_shadow(platform, label);
  (void)platform.show(label);
  (void)platform.focus(label);
}

void disable_window_shadow(Platform& platform, std::string_view label) { (void)platform.set_shadow(label, false); }

bool is_on_screen(Platform& platform, std::string_view label) {
  auto visible = platform.is_visible(label);
  if (!visible || !*visible) return false;
  auto minimized = platform.is_minimized(label);
  return !minimized || !*minimized;
}

void bring_back(Platform& platform, std::string_view label) {
  (void)platform.show(label);
  (void)platform.unminimize(label);
  (void)platform.focus(label);
}

void emit_open_tab(Platform& platform, std::string_view tab) { platform.emit("open-tab", json(std::string(tab))); }

}  // namespace pebblo
