#pragma once
// The X11 side of the screen and the pointer, on one Xlib connection (the shell passes GDK's;
// the capture benchmark opens its own). Main thread only, like every other use of the
// connection. Coordinates are the root window's.
#include "platform/platform.hpp"
#include "platform/screen.hpp"

struct _XDisplay;

namespace pebblo::x11 {

// RandR's primary monitor, clipped to the root window; the whole root window when no monitor
// is primary. Errors only without a connection.
result<ScreenRect> primary_screen_rect(_XDisplay* display);

// The pixels of `rect` from the root window: through shared memory when the server offers it,
// with a plain GetImage otherwise. Failures give the capture's texts.
result<ScreenPixels> capture_rect(_XDisplay* display, const ScreenRect& rect);

result<PixelPoint> pointer_position(_XDisplay* display);
// Moves the pointer to `at` unclamped (the server keeps it on the screen).
result<void> move_pointer(_XDisplay* display, PixelPoint at);
// A left press and release through XTest, where the pointer is.
result<void> left_click(_XDisplay* display);

}  // namespace pebblo::x11
