#pragma once
// The web UI files, generated at build time from the UI build output.
#include <span>

#include "main/app_context.hpp"

namespace pebblo {
std::span<const EmbeddedAsset> embedded_assets();
}
