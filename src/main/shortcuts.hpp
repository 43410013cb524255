#pragma once
// The five global shortcuts, in registration order. Their keys are fixed.
#include <span>

#include "main/shell_backend.hpp"

namespace pebblo {

struct ShortcutBinding {
  ShortcutSpec spec;
  void (*handler)(Platform& platform, ButtonState state);
};

std::span<const ShortcutBinding> shortcut_bindings();

void handle_toggle_dialog_shortcut(Platform& platform, ButtonState state);
void handle_toggle_pet_shortcut(Platform& platform, ButtonState state);
void handle_todo_panel_shortcut(Platform& platform, ButtonState state);
void handle_quick_reminder_shortcut(Platform& platform, ButtonState state);
void handle_screenshot_shortcut(Platform& platform, ButtonState state);

}  // namespace pebblo
