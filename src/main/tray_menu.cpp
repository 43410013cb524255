/*
 * Describes the tray icon and turns its events into window actions. The ids given in tray_spec
 * come back in handle_tray_menu_event, so the two lists must match; an id it does not know does
 * nothing.
 */
#include "main/tray_menu.hpp"

#include "main/dialog_window.hpp"
#include "main/pet_window.hpp"
#include "main/windows.hpp"

namespace pebblo {

TraySpec tray_spec() {
  return TraySpec{
      "pebblo-tray",
      "Pebblo助手 - Nibbo",
      {
          {"show_pet", "显示Pebblo"},
          {"reset_pet", "重置Pebblo位置"},
          {"open_dialog", "打开对话"},
          {"open_settings", "设置"},
          {"", ""},
          {"quit", "退出"},
      },
      false,  // the menu opens on a right click; a left click brings the pet back
  };
}

void handle_tray_menu_event(Platform& platform, std::string_view item_id) {
  if (item_id == "quit")
    platform.request_exit(0);
  else if (item_id == "show_pet")
    show_window(platform, "pet");
  else if (item_id == "reset_pet")
    recenter_pet_window(platform);
  else if (item_id == "open_dialog")
    show_dialog_on_chat(platform);
  else if (item_id == "open_settings")
    show_window(platform, "settings");
}

// Acting on the release alone makes one click, a press and a release, show the pet once.
void handle_tray_icon_event(Platform& platform, const TrayIconEvent& event) {
  if (event.kind == TrayIconEventKind::click && event.button == MouseButton::left &&
      event.state == ButtonState::released)
    show_window(platform, "pet");
}

}  // namespace pebblo
