/*
 * Reads the X server's own monitor list over GDK's connection and copies it into Monitor records.
 */
#include "shell/randr_monitors.hpp"

#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

namespace pebblo::shell {

std::vector<Monitor> randr_monitors(GdkDisplay* display, int scale) {
  std::vector<Monitor> found;
  if (!display || !GDK_IS_X11_DISPLAY(display)) return found;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(xdisplay, &event_base, &error_base) || !XRRQueryVersion(xdisplay, &major, &minor)) return found;
  // XRRGetMonitors needs 1.5: 1.4 stops here, 1.5 and 2.0 go on.
  if (major < 1 || (major == 1 && minor < 5)) return found;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(xdisplay, DefaultRootWindow(xdisplay), True, &count);
  if (!monitors) return found;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    // Comes before the unsigned casts, where a negative size would wrap to a huge one.
    if (m.width <= 0 || m.height <= 0) continue;
    // RandR's numbers are physical already, so scale is only recorded: 1920 wide at scale 2 stays
    // 1920.
    found.push_back(Monitor{PixelPoint{m.x, m.y},
                            PixelSize{static_cast<std::uint32_t>(m.width), static_cast<std::uint32_t>(m.height)},
                            static_cast<double>(scale)});
  }
  XRRFreeMonitors(monitors);
  return found;
}

}  // namespace pebblo::shell
