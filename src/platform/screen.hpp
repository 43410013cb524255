#pragma once
// The screen and the coordinates of the desktop. Desktop coordinates, in which the program
// reads and writes every position (windows, monitors, the pointer, the capture), put the
// primary monitor's top-left corner at (0, 0), so monitors left of or above it give negative
// values; a backend works in its own coordinates (on X11 the root window's) and the two
// helpers below translate.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace pebblo {

// A rectangle in the backend's own coordinates, physical pixels.
struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Captured pixels as the screen holds them: 4 bytes per pixel, rows top first and `stride`
// bytes apart; red, green and blue sit at `rgb_offsets` within a pixel, the fourth byte is
// unused. `owner` keeps `data` alive (an X image, a shared-memory segment, a vector).
struct ScreenPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
  std::uint8_t* data = nullptr;
  std::array<std::uint8_t, 3> rgb_offsets{2, 1, 0};
  std::shared_ptr<void> owner;
};

// One coordinate of the backend's in desktop coordinates: `primary_origin` is the primary
// monitor's top-left in the backend's coordinates.
inline std::int32_t to_desktop(std::int32_t backend, std::int32_t primary_origin) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{backend} - primary_origin,
                                                            std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// One desktop coordinate in the backend's coordinates. Nothing is clamped to a monitor; only a
// sum beyond the 32-bit range stops at its end instead of wrapping round to the other side.
inline std::int32_t to_backend(std::int32_t desktop, std::int32_t primary_origin) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{desktop} + primary_origin,
                                                            std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace pebblo
