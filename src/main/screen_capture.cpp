#include "main/screen_capture.hpp"

#include "screenshot/capture.hpp"

namespace pebblo {

// A failed capture is shown too: the dialog opens with the failure text instead of a picture.
// The dialog is neither moved nor told a tab; its own listener opens the crop editor.
void send_screenshot_to_dialog(Platform& platform) {
  if (!platform.has_window("dialog")) return;
  platform.emit("screenshot-trigger", screenshot_result(capture_screen_data_url(platform)));
  (void)platform.show("dialog");
  (void)platform.focus("dialog");
}

// The platform outlives every wait it runs.
void send_screenshot_when_dialog_drawn(Platform& platform) {
  if (!platform.has_window("dialog")) return;
  platform.when_drawn("dialog", [&platform] { send_screenshot_to_dialog(platform); });
}

}  // namespace pebblo
