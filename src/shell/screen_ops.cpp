// The screen, its monitors and the pointer go through GDK's own Xlib connection, on the main
// thread like every other use of it; under Wayland without XWayland there is none and each
// call says so.
#include <gdk/gdkx.h>

#include <algorithm>

#include "platform/monitor_pick.hpp"
#include "screenshot/x11_screen.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/randr_monitors.hpp"

namespace pebblo::shell {
namespace {

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// GDK counts in logical pixels; the platform in physical ones.
Monitor monitor_record(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const auto physical = [scale](int logical) { return static_cast<std::uint32_t>(std::max(0, logical) * scale); };
  return Monitor{PixelPoint{area.x * scale, area.y * scale}, PixelSize{physical(area.width), physical(area.height)},
                 static_cast<double>(scale)};
}

}  // namespace

result<Monitor> GtkShell::current_monitor_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  auto at = outer_position_impl(label);
  auto size = outer_size_impl(label);
  if (at && size) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET((*w)->window));
    auto monitors = randr_monitors(gdk_display_get_default(), scale);
    if (auto monitor = monitor_of_rect(*at, *size, monitors)) return *monitor;
  }
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET((*w)->window));
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(gdk_display_get_default(), surface) : nullptr;
  if (!monitor) return primary_monitor_impl();
  return monitor_record(monitor);
}

result<Monitor> GtkShell::primary_monitor_impl() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  // RandR's primary, which every position is counted from; GDK may not list it (see
  // randr_monitors.hpp) and then names another one.
  if (auto rect = primary_screen_rect_impl()) {
    const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    return Monitor{PixelPoint{rect->x, rect->y},
                   PixelSize{static_cast<std::uint32_t>(rect->width), static_cast<std::uint32_t>(rect->height)},
                   static_cast<double>(scale)};
  }
  if (!monitor) return error{1, "无法读取显示器信息"};
  return monitor_record(monitor);
}

result<ScreenRect> GtkShell::primary_screen_rect_impl() { return x11::primary_screen_rect(x_display()); }

result<ScreenPixels> GtkShell::capture_screen_impl(const ScreenRect& rect) {
  return x11::capture_rect(x_display(), rect);
}

result<PixelPoint> GtkShell::pointer_position_impl() { return x11::pointer_position(x_display()); }

result<void> GtkShell::move_pointer_impl(PixelPoint at) { return x11::move_pointer(x_display(), at); }

result<void> GtkShell::left_click_impl() { return x11::left_click(x_display()); }

}  // namespace pebblo::shell
