#pragma once
// The default window and tray icon: 16 x 16 RGBA, rows top to bottom.
#include <cstdint>
#include <span>

namespace pebblo {

inline constexpr std::uint32_t kDefaultIconSize = 16;

std::span<const std::uint8_t> default_icon_rgba();

}  // namespace pebblo
