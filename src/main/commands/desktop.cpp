// Screen capture and desktop input; the bodies arrive with screen capture.
#include <cstdint>

#include "main/commands/command.hpp"

namespace pebblo {

result<json> trigger_screenshot(Context& ctx, const Args& args) { return not_yet_available(args); }

result<json> desktop_get_screen_size(Context& ctx, const Args& args) { return not_yet_available(args); }

result<json> desktop_get_cursor_position(Context& ctx, const Args& args) { return not_yet_available(args); }

result<json> desktop_move_mouse(Context& ctx, const Args& args) {
  auto x = args.get<std::int32_t>("x");
  if (!x) return x.error();
  auto y = args.get<std::int32_t>("y");
  if (!y) return y.error();
  return not_yet_available(args);
}

result<json> desktop_left_click(Context& ctx, const Args& args) { return not_yet_available(args); }

}  // namespace pebblo
