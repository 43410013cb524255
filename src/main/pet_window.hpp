#pragma once
// Placing the pet and its speech bubble.
#include "platform/platform.hpp"

namespace pebblo {

// Moves the speech window, whose outer size is `size`, beside the pet.
void place_speech_bubble(Platform& platform, PixelSize size);
// The pet at its default size, centred on its monitor, shown and focused.
void recenter_pet_window(Platform& platform);

}  // namespace pebblo
