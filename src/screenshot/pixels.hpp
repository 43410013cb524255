#pragma once
// Screen pixels to the RGBA the PNG encoder takes, in the capture's own buffer.
#include "platform/screen.hpp"

namespace pebblo {

// Rewrites every pixel as red, green, blue, 255 and sets `rgb_offsets` to {0, 1, 2}.
void to_rgba_in_place(ScreenPixels& pixels);

}  // namespace pebblo
