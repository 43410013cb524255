#pragma once
// What every command body and shell operation reaches: the desktop through the platform
// layer, and the fixed application description (window specs, identity).
#include "main/app_context.hpp"
#include "platform/platform.hpp"

namespace pebblo {

struct Context {
  Platform& platform;
  const AppContext& app;
};

}  // namespace pebblo
