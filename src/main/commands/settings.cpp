/*
 * Brings the settings window up and replies null, whatever the showing came to.
 */
#include "main/commands/command.hpp"
#include "main/windows.hpp"

namespace pebblo {

result<json> open_settings(Context& ctx, const Args& args) {
  show_window(ctx.platform, "settings");
  return json(nullptr);
}

}  // namespace pebblo
