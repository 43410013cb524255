// The pointer: where it is, moving it, clicking where it is.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <limits>

#include "screenshot/x11_error_trap.hpp"
#include "screenshot/x11_screen.hpp"

namespace pebblo::x11 {
namespace {

// X carries coordinates as 16-bit values: a larger one would wrap round to the far side of
// the screen. Held at the end of the range, the server stops the pointer at the screen edge.
int wire_coordinate(std::int32_t v) {
  return std::clamp<int>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
}

}  // namespace

result<PixelPoint> pointer_position(Display* display) {
  if (!display) return error{0, "没有可用的 X 显示连接"};
  Window root_return = None, child = None;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  // False when the pointer is on another X screen; the coordinates are then not ours.
  if (!XQueryPointer(display, DefaultRootWindow(display), &root_return, &child, &root_x, &root_y, &win_x, &win_y,
                     &mask))
    return error{0, "鼠标不在当前屏幕上"};
  return PixelPoint{root_x, root_y};
}

// A warp is done once the server has handled it, so the next position read sees it; XTest
// motion is queued as device input and may not be.
result<void> move_pointer(Display* display, PixelPoint at) {
  if (!display) return error{0, "没有可用的 X 显示连接"};
  ErrorTrap trap(display);
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, wire_coordinate(at.x), wire_coordinate(at.y));
  if (trap.failed()) return error{0, "移动指针的请求被拒绝"};
  return {};
}

result<void> left_click(Display* display) {
  if (!display) return error{0, "没有可用的 X 显示连接"};
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
    return error{0, "X 服务器不支持 XTest"};
  ErrorTrap trap(display);
  const bool is_sent = XTestFakeButtonEvent(display, Button1, True, CurrentTime) &&
                       XTestFakeButtonEvent(display, Button1, False, CurrentTime);
  if (trap.failed() || !is_sent) return error{0, "模拟点击的请求被拒绝"};
  return {};
}

}  // namespace pebblo::x11
