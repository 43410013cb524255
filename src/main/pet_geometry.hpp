#pragma once
// Sizes and places of the pet and its speech bubble, in physical pixels. Pure: the window
// work around them lives in pet_window.cpp and commands/pet.cpp.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.hpp"

namespace pebblo {

// The pet's size after a reset; the configured creation size read as physical pixels.
inline constexpr PixelSize kPetResetSize{180, 220};
// Where a pet goes when its monitor cannot be read.
inline constexpr PixelPoint kPetFallbackPosition{80, 120};

// The bubble for a line of `code_points` characters: short, medium or long.
PixelSize speech_size_for(std::size_t code_points);
// The size the bubble's page asks for, kept within 220..360 × 120..280 per unit of the
// window's integer scale: the page asks in physical pixels, so a scaled display needs wider
// limits for the same card.
PixelSize clamp_speech_size(std::uint32_t width, std::uint32_t height, std::uint32_t scale = 1);
// A window's scale factor as the whole number the limits are multiplied by; 1 when unknown.
std::uint32_t integer_scale(double factor);
// The pet `size` wide (kept within 160..220) and 40 px higher, for its mood bar.
PixelSize pet_size_for(std::uint32_t size);

// A reset pet centred on its monitor (the whole monitor, taskbar included).
PixelPoint centred_pet_position(const std::optional<Monitor>& monitor);

// The bubble's top-left beside a pet at `pet` that is `pet_width` wide: right of the pet,
// or left of it when only that side fits; kept on the pet's monitor. Without monitor
// information only negative coordinates are corrected, to 0.
PixelPoint speech_bubble_position(PixelPoint pet, std::uint32_t pet_width, PixelSize bubble,
                                  const std::optional<Monitor>& monitor);

}  // namespace pebblo
