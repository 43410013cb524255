// The screen and the pointer go through GDK's own Xlib connection, on the main thread like
// every other use of it; under Wayland without XWayland there is none and each call says so.
#include <gdk/gdkx.h>

#include "screenshot/x11_screen.hpp"
#include "shell/gtk_shell.hpp"

namespace pebblo::shell {
namespace {

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

}  // namespace

result<ScreenRect> GtkShell::primary_screen_rect_impl() { return x11::primary_screen_rect(x_display()); }

result<ScreenPixels> GtkShell::capture_screen_impl(const ScreenRect& rect) {
  return x11::capture_rect(x_display(), rect);
}

result<PixelPoint> GtkShell::pointer_position_impl() { return x11::pointer_position(x_display()); }

result<void> GtkShell::move_pointer_impl(PixelPoint at) { return x11::move_pointer(x_display(), at); }

result<void> GtkShell::left_click_impl() { return x11::left_click(x_display()); }

}  // namespace pebblo::shell
