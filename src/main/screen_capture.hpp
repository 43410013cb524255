#pragma once
// Handing a screenshot of the primary screen to the dialog.
#include "platform/platform.hpp"

namespace pebblo {

void send_screenshot_to_dialog(Platform& platform);

}  // namespace pebblo
