// The fixed description of the application, compiled in: nothing here reads the disk.
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "main/app_context.hpp"
#include "main/build_config.hpp"
#include "main/default_icon.hpp"
#include "main/embedded_assets.hpp"

namespace pebblo {
namespace {

struct WindowRow {
  const char* label;
  const char* url;
  const char* title;
  double width, height;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center, resizable, transparent, decorations, always_on_top, skip_taskbar, shadow;
};

// Creation order. The three transparent windows are frameless and float; only pet and
// speech stay out of the taskbar.
const WindowRow kWindows[] = {
    {"pet", "index.html", "Pebblo", 180, 220, 160, 200, 300, 360,
     false, true, true, false, true, true, false},
    {"onboarding", "index.html#/onboarding", "欢迎使用Pebblo", 500, 680, 460, 580, std::nullopt, std::nullopt,
     true, false, false, true, false, false, true},
    {"dialog", "index.html#/dialog", "对话", 360, 520, 300, 400, std::nullopt, std::nullopt,
     false, true, true, false, true, false, false},
    {"speech", "index.html#/speech", "Pebblo提示", 260, 190, 180, 80, 360, 280,
     false, false, true, false, true, true, false},
    {"settings", "index.html#/settings", "设置", 680, 560, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     false, true, false, true, false, false, true},
    {"image-preview", "index.html#/image-preview", "图片预览", 1040, 720, 640, 420, std::nullopt, std::nullopt,
     true, true, false, true, false, false, true},
};

WindowSpec spec_of(const WindowRow& row) {
  WindowSpec w;
  w.label = row.label;
  w.url = row.url;
  w.title = row.title;
  w.width = row.width;
  w.height = row.height;
  w.min_width = row.min_width;
  w.min_height = row.min_height;
  w.max_width = row.max_width;
  w.max_height = row.max_height;
  w.center = row.center;
  w.resizable = row.resizable;
  w.transparent = row.transparent;
  w.decorations = row.decorations;
  w.always_on_top = row.always_on_top;
  w.skip_taskbar = row.skip_taskbar;
  w.shadow = row.shadow;
  return w;  // the remaining flags keep the defaults every window shares
}

bool is_semantic_version(std::string_view v) {
  int parts = 0;
  std::size_t digits = 0;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0 && parts == 2;
}

// The page path a window URL loads: "index.html#/dialog" -> "/index.html".
std::string entry_path(std::string_view url) { return "/" + std::string(url.substr(0, url.find('#'))); }

}  // namespace

AppContext build_app_context() {
#ifdef PEBBLO_TEST_BUILD
  if (const char* fail = std::getenv("PEBBLO_TEST_FAIL_CONTEXT"); fail && std::string_view(fail) == "1")
    throw std::runtime_error("PEBBLO_TEST_FAIL_CONTEXT is set");
#endif
  AppContext ctx;
  ctx.identity = {"Pebblo助手", build_config::kVersion, "com.pebblo.app", "Pebblo全能助手", "pebblo", "Pebblo"};
  for (const auto& row : kWindows) ctx.windows.push_back(spec_of(row));
  ctx.assets = embedded_assets();
  ctx.icon_rgba = default_icon_rgba();
  ctx.icon_width = kDefaultIconSize;
  ctx.icon_height = kDefaultIconSize;

  // Faults of the compiled-in values: caught here rather than as a blank window later.
  if (!is_semantic_version(ctx.identity.version))
    throw std::runtime_error("the version " + ctx.identity.version + " is not a semantic version");
  for (const auto& w : ctx.windows)
    if (!ctx.asset(entry_path(w.url)))
      throw std::runtime_error("window " + w.label + " loads " + w.url + ", which is not among the embedded assets");
  return ctx;
}

}  // namespace pebblo
