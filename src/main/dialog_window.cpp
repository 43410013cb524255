#include "main/dialog_window.hpp"

#include <cstdint>

#include "main/windows.hpp"

namespace pebblo {
namespace {

// Whatever the dialog's width and the display scale: at scale 1 the dialog's 360 px leave a
// 15 px gap to the pet.
constexpr std::int64_t kDialogOffset = 375;

}  // namespace

void show_dialog_on_tab(Platform& platform, std::string_view tab) {
  if (!platform.has_window("dialog")) return;
  emit_open_tab(platform, tab);
  (void)platform.show("dialog");
  (void)platform.focus("dialog");
}

void show_dialog_on_chat(Platform& platform) {
  if (!platform.has_window("dialog")) return;
  emit_open_tab(platform, "chat");
  place_dialog_beside_pet(platform);
  (void)platform.show("dialog");
  (void)platform.focus("dialog");
}

void toggle_dialog(Platform& platform) {
  if (!platform.has_window("dialog")) return;
  if (is_on_screen(platform, "dialog")) {
    (void)platform.hide("dialog");
    return;
  }
  place_dialog_beside_pet(platform);
  bring_back(platform, "dialog");
}

void place_dialog_beside_pet(Platform& platform) {
  if (!platform.has_window("dialog") || !platform.has_window("pet")) return;
  auto pet = platform.outer_position("pet");
  if (!pet) return;
  // Only the left limit: no clamping to a monitor, and y is the pet's.
  const std::int64_t x = std::int64_t{pet->x} - kDialogOffset;
  (void)platform.set_position("dialog", PixelPoint{x > 0 ? static_cast<std::int32_t>(x) : 0, pet->y});
}

}  // namespace pebblo
