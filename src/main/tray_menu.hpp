#pragma once
// The tray icon and its menu: the way back when every window is hidden, and the only quit.
#include <string_view>

#include "main/shell_backend.hpp"

namespace pebblo {

TraySpec tray_spec();
void handle_tray_menu_event(Platform& platform, std::string_view item_id);
void handle_tray_icon_event(Platform& platform, const TrayIconEvent& event);

}  // namespace pebblo
