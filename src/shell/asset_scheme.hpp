#pragma once
// Serves the embedded web UI from memory on the app scheme.
#include <webkit2/webkit2.h>

#include "main/app_context.hpp"

namespace pebblo::shell {

// Registers the scheme on `context` as secure and CORS-enabled. `app` must outlive it.
void register_asset_scheme(WebKitWebContext* context, const AppContext& app);

}  // namespace pebblo::shell
