#include "main/pet_window.hpp"

#include "main/windows.hpp"

namespace pebblo {

// The placement rule arrives with the speech bubble; until then the bubble stays put.
void place_speech_bubble(Platform& platform, PixelSize size) {}

// Size and centring arrive with the pet window commands; until then this brings the pet back.
void recenter_pet_window(Platform& platform) { show_window(platform, "pet"); }

}  // namespace pebblo
