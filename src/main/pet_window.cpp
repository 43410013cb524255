/*
 * Reads the pet window's place, size and monitor through the platform and turns the geometry
 * functions' answers into window moves. Without a pet window both entry points do nothing. The
 * results of the moves themselves are dropped.
 */
#include "main/pet_window.hpp"

#include <optional>

#include "main/pet_geometry.hpp"
#include "main/windows.hpp"

namespace pebblo {
namespace {

// A monitor that cannot be read is placed around, never a reason to stop.
std::optional<Monitor> monitor_of(Platform& platform, std::string_view label) {
  auto monitor = platform.current_monitor(label);
  if (!monitor) return std::nullopt;
  return *monitor;
}

}  // namespace

void place_speech_bubble(Platform& platform, PixelSize size) {
  if (!platform.has_window("pet")) return;
  auto at = platform.outer_position("pet");
  if (!at) return;
  auto pet_size = platform.outer_size("pet");
  if (!pet_size) return;
  // With no monitor, a pet 180 wide at (100, 100) puts a 260 by 150 bubble at (272, 120).
  const PixelPoint place = speech_bubble_position(*at, pet_size->width, size, monitor_of(platform, "pet"));
  (void)platform.set_position("speech", place);
}

void recenter_pet_window(Platform& platform) {
  if (!platform.has_window("pet")) return;
  disable_window_shadow(platform, "pet");
  (void)platform.set_size("pet", kPetResetSize);
  (void)platform.set_position("pet", centred_pet_position(monitor_of(platform, "pet")));
  (void)platform.show("pet");
  (void)platform.focus("pet");
}

}  // namespace pebblo
