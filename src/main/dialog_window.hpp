#pragma once
// Opening the dialog window from the tray, the shortcuts and a second launch.
#include <string_view>

#include "platform/platform.hpp"

namespace pebblo {

// "open-tab" with `tab`, then the dialog shown and focused where it is.
void show_dialog_on_tab(Platform& platform, std::string_view tab);
// "open-tab" with "chat", the dialog placed beside the pet, shown and focused.
void show_dialog_on_chat(Platform& platform);
// A visible dialog is hidden; otherwise it is placed beside the pet, shown and focused.
void toggle_dialog(Platform& platform);

}  // namespace pebblo
