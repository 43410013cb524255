#pragma once
// Handing a screenshot of the primary screen to the dialog.
#include "platform/platform.hpp"

namespace pebblo {

// Captures at once: for the shortcut, which leaves the dialog as it is.
void send_screenshot_to_dialog(Platform& platform);
// Captures once the dialog has drawn what its page changed before asking: the page closes its
// attach menu and asks in the same click, and a capture before the next frame shows the menu.
void send_screenshot_when_dialog_drawn(Platform& platform);

}  // namespace pebblo
