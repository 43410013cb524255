#include "main/screen_capture.hpp"

namespace pebblo {

// Capturing and emitting "screenshot-trigger" arrive with screen capture; until then the
// shortcut does nothing rather than open an empty crop editor.
void send_screenshot_to_dialog(Platform& platform) {}

}  // namespace pebblo
