#pragma once
// The build-time description of the application: identity, the six windows, the embedded
// UI assets, the default icon and the page grants. Built once by `build_app_context`.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pebblo {

struct WindowSpec {
  std::string label;
  std::string url;    // entry page plus hash route, resolved against the embedded assets
  std::string title;  // the native title; it never follows the page's document title
  double width = 0;   // logical units at creation
  double height = 0;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  bool resizable = true;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool create = true;
  bool visible = false;
  bool focus = true;
  bool focusable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool drag_drop_enabled = true;
};

// One embedded file: Brotli-compressed bytes, decompressed when a page asks for it.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-….js"
  std::string_view mime;
  std::span<const std::uint8_t> brotli;
};

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
  std::string company;
};

struct AppContext {
  Identity identity;
  std::vector<WindowSpec> windows;  // creation order
  std::span<const EmbeddedAsset> assets;
  std::span<const std::uint8_t> icon_rgba;  // 16 x 16 RGBA
  std::uint32_t icon_width = 16;
  std::uint32_t icon_height = 16;

  const WindowSpec* window(std::string_view label) const {
    for (const auto& w : windows)
      if (w.label == label) return &w;
    return nullptr;
  }
  const EmbeddedAsset* asset(std::string_view path) const {
    for (const auto& a : assets)
      if (a.path == path) return &a;
    return nullptr;
  }
};

// Whether the page grants allow the shell's own operation `facility.operation`.
bool is_granted(std::string_view facility, std::string_view operation);

AppContext build_app_context();

}  // namespace pebblo
