#pragma once
// Opening the dialog window from the tray, the shortcuts, a second launch and the commands.
#include <string_view>

#include "platform/platform.hpp"

namespace pebblo {

// "open-tab" with `tab`, then the dialog shown and focused where it is.
void show_dialog_on_tab(Platform& platform, std::string_view tab);
// "open-tab" with "chat", the dialog placed beside the pet, shown and focused.
void show_dialog_on_chat(Platform& platform);
// A visible dialog is hidden; otherwise it is placed beside the pet, shown and focused.
// No "open-tab": the dialog comes back on the tab it last showed.
void toggle_dialog(Platform& platform);
// The dialog 375 physical pixels left of the pet, never left of x 0, at the pet's height.
// Nothing happens when either window is missing or the pet's position cannot be read.
void place_dialog_beside_pet(Platform& platform);

}  // namespace pebblo
