#pragma once
// The five global shortcuts, in registration order. Their keys are fixed.
#include <optional>
#include <span>

#include "main/shell_backend.hpp"

namespace pebblo {

struct ShortcutBinding {
  ShortcutSpec spec;
  void (*handler)(Platform& platform, ButtonState state);
};

std::span<const ShortcutBinding> shortcut_bindings();

// Holding a combination acts once. While the keys are held the keyboard repeats them, as
// presses alone or as release-press pairs that the grab reports as repeats; only the first
// press after a real release reaches the handler.
class HeldChord {
 public:
  // The state to hand the binding's handler, or nothing when the transition is a repeat.
  std::optional<ButtonState> on_key(KeyTransition transition);

 private:
  bool m_is_down = false;
};

void handle_toggle_dialog_shortcut(Platform& platform, ButtonState state);
void handle_toggle_pet_shortcut(Platform& platform, ButtonState state);
void handle_todo_panel_shortcut(Platform& platform, ButtonState state);
void handle_quick_reminder_shortcut(Platform& platform, ButtonState state);
void handle_screenshot_shortcut(Platform& platform, ButtonState state);

}  // namespace pebblo
