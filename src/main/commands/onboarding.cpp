#include "main/commands/command.hpp"
#include "main/onboarding_marker.hpp"
#include "main/windows.hpp"

namespace pebblo {

// The pet is shown inside this command while the onboarding close is deferred by the
// shell: the close's destroy event then finds the pet visible and the program keeps running.
result<json> finish_onboarding(Context& ctx, const Args& args) {
  write_onboarding_marker(ctx.platform);
  if (ctx.platform.has_window("onboarding")) (void)ctx.platform.close("onboarding");
  show_window(ctx.platform, "pet");
  return json(nullptr);
}

result<json> reset_onboarding(Context& ctx, const Args& args) {
  delete_onboarding_marker(ctx.platform);
  return json(nullptr);
}

}  // namespace pebblo
