// Every handler acts on the press only: the release may be seen on another thread, and
// HeldChord keeps the keyboard's auto-repeat away from them.
#include "main/shortcuts.hpp"

#include "main/dialog_window.hpp"
#include "main/screen_capture.hpp"
#include "main/windows.hpp"

namespace pebblo {

// The handlers share one signature so that kBindings can hold them as plain function pointers.
void handle_toggle_dialog_shortcut(Platform& platform, ButtonState state) {
  if (state == ButtonState::pressed) toggle_dialog(platform);
}

// Unlike show_window, the toggle leaves the shadow alone and re-places nothing.
void handle_toggle_pet_shortcut(Platform& platform, ButtonState state) {
  // bring_back does not check that the window exists, so a missing pet has to be turned away here.
  if (state != ButtonState::pressed || !platform.has_window("pet")) return;
  if (is_on_screen(platform, "pet")) {
    (void)platform.hide("pet");
    return;
  }
  bring_back(platform, "pet");
}

void handle_todo_panel_shortcut(Platform& platform, ButtonState state) {
  if (state == ButtonState::pressed) show_dialog_on_tab(platform, "todo");
}

// Differs from the panel shortcut only in the tab it asks for.
void handle_quick_reminder_shortcut(Platform& platform, ButtonState state) {
  if (state == ButtonState::pressed) show_dialog_on_tab(platform, "todo-add");
}

void handle_screenshot_shortcut(Platform& platform, ButtonState state) {
  if (state == ButtonState::pressed) send_screenshot_to_dialog(platform);
}

namespace {

// The three flags stand for Ctrl, Alt and Shift, in that order, and must agree with the text
// before them: "Ctrl+Shift+R" is true, false, true.
const ShortcutBinding kBindings[] = {
    {{"Ctrl+Space", true, false, false, "Space"}, handle_toggle_dialog_shortcut},
    {{"Ctrl+Alt+P", true, true, false, "P"}, handle_toggle_pet_shortcut},
    {{"Ctrl+T", true, false, false, "T"}, handle_todo_panel_shortcut},
    {{"Ctrl+Shift+R", true, false, true, "R"}, handle_quick_reminder_shortcut},
    {{"Ctrl+Shift+A", true, false, true, "A"}, handle_screenshot_shortcut},
};

}  // namespace

std::span<const ShortcutBinding> shortcut_bindings() { return kBindings; }

// Press, repeat, repeat, release yields pressed, nothing, nothing, released.
std::optional<ButtonState> HeldChord::on_key(KeyTransition transition) {
  switch (transition) {
    case KeyTransition::press:
      // A second press without a release between is auto-repeat too.
      if (m_is_down) return std::nullopt;
      m_is_down = true;
      return ButtonState::pressed;
    case KeyTransition::repeat:
      // Also marks the chord down when no press was seen first, so a following press stays silent
      // until a release.
      m_is_down = true;
      return std::nullopt;
    case KeyTransition::release:
      m_is_down = false;
      return ButtonState::released;
  }
  return std::nullopt;
}

}  // namespace pebblo
