#pragma once
// A picture of the primary screen as a PNG data URL, and the "screenshot-trigger" payload.
#include <string>

#include "platform/json.hpp"
#include "platform/platform.hpp"
#include "platform/result.hpp"

namespace pebblo {

inline constexpr const char* kPngDataUrlPrefix = "data:image/png;base64,";

// "data:image/png;base64,…" of the whole primary monitor, or one of the capture's failure
// texts. Runs on the main thread and blocks it for the whole capture and encoding.
result<std::string> capture_screen_data_url(Platform& platform);

// {"dataUrl":…,"ok":true} or {"error":…,"ok":false}: the keys in the byte order of their names.
json screenshot_result(result<std::string> data_url);

}  // namespace pebblo
