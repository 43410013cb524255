// Which part of the root window is the primary monitor.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <optional>

#include "screenshot/x11_screen.hpp"

namespace pebblo::x11 {
namespace {

// RandR 1.5 monitors: what desktops and GDK call monitors, including ones a user defined
// with `xrandr --setmonitor`.
std::optional<ScreenRect> primary_monitor(Display* display, Window root) {
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  if (!monitors) return std::nullopt;
  std::optional<ScreenRect> found;
  for (int i = 0; i < count; ++i) {
    if (!monitors[i].primary) continue;
    found = ScreenRect{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
    break;
  }
  XRRFreeMonitors(monitors);
  return found;
}

// Servers before RandR 1.5: the CRTC that shows the primary output.
std::optional<ScreenRect> primary_output(Display* display, Window root) {
  RROutput output = XRRGetOutputPrimary(display, root);
  if (output == None) return std::nullopt;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return std::nullopt;
  std::optional<ScreenRect> found;
  if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, output)) {
    if (info->crtc != None) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc)) {
        found = ScreenRect{crtc->x, crtc->y, static_cast<std::int32_t>(crtc->width),
                           static_cast<std::int32_t>(crtc->height)};
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(info);
  }
  XRRFreeScreenResources(resources);
  return found;
}

}  // namespace

result<ScreenRect> primary_screen_rect(Display* display) {
  if (!display) return error{0, "没有可用的 X 显示连接"};
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const ScreenRect whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};

  std::optional<ScreenRect> primary;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor)) {
    if (major > 1 || minor >= 5)
      primary = primary_monitor(display, root);
    else if (minor >= 3)
      primary = primary_output(display, root);
  }
  if (!primary) return whole;
  // A monitor reaching past the root window would make GetImage fail; only what is on the
  // screen can be read.
  const std::int32_t left = std::max(primary->x, 0), top = std::max(primary->y, 0);
  const std::int32_t right = std::min(primary->x + primary->width, whole.width);
  const std::int32_t bottom = std::min(primary->y + primary->height, whole.height);
  return ScreenRect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

}  // namespace pebblo::x11
