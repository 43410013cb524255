// Screen capture and desktop input. Nothing here asks for permission: the web UI's policy
// has decided before a command is called.
#include <cstdint>

#include "main/commands/command.hpp"
#include "main/screen_capture.hpp"

namespace pebblo {

// A failed capture travels in the event, never as a rejection; so does the picture itself,
// which comes after the reply once the dialog has drawn itself anew.
result<json> trigger_screenshot(Context& ctx, const Args& args) {
  send_screenshot_when_dialog_drawn(ctx.platform);
  return json(nullptr);
}

// The same rectangle the capture reads, so the two always agree.
result<json> desktop_get_screen_size(Context& ctx, const Args& args) {
  auto rect = ctx.platform.primary_screen_rect();
  if (!rect) return error{0, "获取屏幕信息失败"};
  if (rect->width <= 0 || rect->height <= 0) return error{0, "屏幕尺寸无效"};
  json size = json::object();
  size["width"] = rect->width;
  size["height"] = rect->height;
  return size;
}

result<json> desktop_get_cursor_position(Context& ctx, const Args& args) {
  auto at = ctx.platform.cursor_position();
  if (!at) return error{0, "获取鼠标位置失败"};
  json position = json::object();
  position["x"] = at->x;
  position["y"] = at->y;
  return position;
}

result<json> desktop_move_mouse(Context& ctx, const Args& args) {
  auto x = args.get<std::int32_t>("x");
  if (!x) return x.error();
  auto y = args.get<std::int32_t>("y");
  if (!y) return y.error();
  if (!ctx.platform.move_mouse(*x, *y)) return error{0, "移动鼠标失败"};
  return json(nullptr);
}

// Where the pointer is: a click at a point is the caller's move followed by this.
result<json> desktop_left_click(Context& ctx, const Args& args) {
  if (!ctx.platform.left_click()) return error{0, "鼠标点击失败"};
  return json(nullptr);
}

}  // namespace pebblo
