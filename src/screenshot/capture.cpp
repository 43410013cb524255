#include "screenshot/capture.hpp"

#include <cstring>
#include <span>

#include "screenshot/base64.hpp"
#include "screenshot/capture_errors.hpp"
#include "screenshot/pixels.hpp"
#include "screenshot/png_encode.hpp"

namespace pebblo {

result<std::string> capture_screen_data_url(Platform& platform) {
  auto rect = platform.primary_screen_rect();
  if (!rect) return error{0, capture_error::no_screen};
  if (rect->width <= 0 || rect->height <= 0) return error{0, capture_error::bad_size};
  auto pixels = platform.capture_screen(*rect);
  if (!pixels) return pixels.error();
  // A backend that handed back something else than it was asked for must not be read past.
  if (!pixels->data || pixels->width != static_cast<std::uint32_t>(rect->width) ||
      pixels->height != static_cast<std::uint32_t>(rect->height) || pixels->stride < std::size_t{pixels->width} * 4)
    return error{0, capture_error::read_failed};

  to_rgba_in_place(*pixels);
  auto png = encode_png({pixels->data, pixels->width, pixels->height, pixels->stride});
  // The screen's buffer goes before the text is built: the two together are the peak.
  *pixels = ScreenPixels{};
  if (!png) return error{0, std::string(capture_error::encode_failed) + png.error().message};

  std::string url;
  url.reserve(std::strlen(kPngDataUrlPrefix) + base64_length(png->size()));
  url = kPngDataUrlPrefix;
  append_base64(url, *png);
  return url;
}

json screenshot_result(result<std::string> data_url) {
  json payload = json::object();
  if (data_url) {
    payload["dataUrl"] = std::move(*data_url);
    payload["ok"] = true;
  } else {
    payload["error"] = data_url.error().message;
    payload["ok"] = false;
  }
  return payload;
}

}  // namespace pebblo
