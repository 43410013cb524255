// Placing the dialog beside the pet arrives with the dialog window; until then the dialog
// opens where it last was.
#include "main/dialog_window.hpp"

#include "main/windows.hpp"

namespace pebblo {

void show_dialog_on_tab(Platform& platform, std::string_view tab) {
  if (!platform.has_window("dialog")) return;
  emit_open_tab(platform, tab);
  (void)platform.show("dialog");
  (void)platform.focus("dialog");
}

void show_dialog_on_chat(Platform& platform) { show_dialog_on_tab(platform, "chat"); }

void toggle_dialog(Platform& platform) {
  if (!platform.has_window("dialog")) return;
  auto visible = platform.is_visible("dialog");
  if (visible && *visible) {
    (void)platform.hide("dialog");
    return;
  }
  (void)platform.show("dialog");
  (void)platform.focus("dialog");
}

}  // namespace pebblo
