#include "main/pet_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace pebblo {
namespace {

// The bubble overlaps the pet by 8 px on the side it sits and starts 20 px below its top,
// so its tail points at the pet's head.
constexpr std::int32_t kOverlap = 8;
constexpr std::int32_t kDrop = 20;

std::int32_t i32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Like std::clamp, but an empty range (a monitor smaller than the bubble) gives its low end.
std::int32_t keep_within(std::int32_t v, std::int32_t low, std::int32_t high) {
  return std::min(std::max(v, low), std::max(low, high));
}

}  // namespace

PixelSize speech_size_for(std::size_t code_points) {
  if (code_points < 45) return {260, 150};
  if (code_points <= 90) return {300, 180};
  return {340, 210};
}

PixelSize clamp_speech_size(std::uint32_t width, std::uint32_t height, std::uint32_t scale) {
  // Beyond any real display; keeps the limits far from overflowing.
  const std::uint32_t s = std::clamp<std::uint32_t>(scale, 1, 16);
  return {std::clamp<std::uint32_t>(width, 220 * s, 360 * s), std::clamp<std::uint32_t>(height, 120 * s, 280 * s)};
}

std::uint32_t integer_scale(double factor) {
  if (!(factor >= 1.0)) return 1;  // also NaN
  return static_cast<std::uint32_t>(std::lround(std::min(factor, 16.0)));
}

PixelSize pet_size_for(std::uint32_t size) {
  const std::uint32_t side = std::clamp<std::uint32_t>(size, 160, 220);
  return {side, side + 40};
}

PixelPoint centred_pet_position(const std::optional<Monitor>& monitor) {
  if (!monitor) return kPetFallbackPosition;
  const std::int32_t spare_x = std::max(i32(monitor->size.width) - i32(kPetResetSize.width), 0);
  const std::int32_t spare_y = std::max(i32(monitor->size.height) - i32(kPetResetSize.height), 0);
  return {monitor->origin.x + spare_x / 2, monitor->origin.y + spare_y / 2};
}

PixelPoint speech_bubble_position(PixelPoint pet, std::uint32_t pet_width, PixelSize bubble,
                                  const std::optional<Monitor>& monitor) {
  const std::int32_t right = pet.x + i32(pet_width) - kOverlap;
  const std::int32_t top = pet.y + kDrop;
  if (!monitor) return {std::max(right, 0), std::max(top, 0)};
  const std::int32_t mx = monitor->origin.x, my = monitor->origin.y;
  const std::int32_t mw = i32(monitor->size.width), mh = i32(monitor->size.height);
  const std::int32_t w = i32(bubble.width), h = i32(bubble.height);
  const std::int32_t left = pet.x - w + kOverlap;
  const bool right_overflows = right > mx + mw - w;
  const std::int32_t x = right_overflows && left >= mx ? left : right;
  return {keep_within(x, mx, mx + mw - w), keep_within(top, my, my + mh - h)};
}

}  // namespace pebblo
