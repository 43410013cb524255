#pragma once
// How long the update requests may take and how much they may bring.
#include <cstdint>

#include "platform/http/http.hpp"

namespace pebblo::updater {

inline constexpr std::uint64_t kManifestCapBytes = 64 * 1024;
inline constexpr std::uint64_t kInstallerCapBytes = 262'144'000;  // 250 MiB

// The check connects within 15 s and ends within 30 s; the download connects within 30 s
// and gives up below 1 KiB/s for 60 s, with no overall limit (a slow line may need hours).
http::Limits check_limits();
http::Limits download_limits();

}  // namespace pebblo::updater
