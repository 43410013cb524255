#pragma once
// Window orchestration: the window-event rules and the small helpers every native feature
// uses to touch windows. Nothing here reports a failure: a missing window is skipped and a
// failed window operation is dropped.
#include <string_view>

#include "main/pet_window.hpp"
#include "platform/platform.hpp"

namespace pebblo {

// Moves the speech window beside the pet; `size` is the speech window's outer size.
using PlaceSpeechBubble = void (*)(Platform& platform, PixelSize size);

// The window-event hook. Returns true when a close request was turned into a hide. `place`
// is the bubble placement the move rule runs.
bool handle_window_event(Platform& platform, std::string_view label, WindowEvent event,
                         PlaceSpeechBubble place = place_speech_bubble);

void hide_window(Platform& platform, std::string_view label);
// Pet and speech lose their shadow first; then show, then focus. Never moves, resizes or
// un-minimises the window.
void show_window(Platform& platform, std::string_view label);
void disable_window_shadow(Platform& platform, std::string_view label);
// What a toggle takes for "shown": visible and not minimised. A minimised window is mapped
// for the toolkit but nowhere on the screen, so the toggle brings it back instead of hiding
// it. A visibility that cannot be read counts as hidden; a minimised state that cannot be
// read, as not minimised.
bool is_on_screen(Platform& platform, std::string_view label);
// A toggle's way back: show, un-minimise, focus; each step's error dropped.
void bring_back(Platform& platform, std::string_view label);
// "open-tab" with the tab name as a JSON string ("chat", "todo", "todo-add").
void emit_open_tab(Platform& platform, std::string_view tab);

}  // namespace pebblo
