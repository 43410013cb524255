// The compiled-in description of the application.
#include <gtest/gtest.h>

#include "main/app_context.hpp"

namespace pebblo::testing {
namespace {

// Exact values, so any change to the application's identity has to be made here as well.
TEST(AppConfig, IdentityIsFixed) {
  AppContext app = build_app_context();
  EXPECT_EQ(app.identity.product_name, "Pebblo助手");
  EXPECT_EQ(app.identity.version, "0.1.4");
  EXPECT_EQ(app.identity.identifier, "com.pebblo.app");
  EXPECT_EQ(app.identity.description, "Pebblo全能助手");
  EXPECT_EQ(app.identity.package_name, "pebblo");
  EXPECT_EQ(app.identity.company, "Pebblo");
}

// One row per window, in creation order, with every value that differs between windows.
std::string row(const WindowSpec& w) {
  // An absent limit prints as "-", which keeps it apart from a limit of 0. The cast drops
  // fractions, so 180.5 would print like 180.
  auto opt = [](const std::optional<double>& v) { return v ? std::to_string(static_cast<int>(*v)) : "-"; };
  auto yn = [](bool b) { return b ? "y" : "n"; };
  return w.label + " " + w.url + " " + w.title + " " + std::to_string(static_cast<int>(w.width)) + "x" +
         std::to_string(static_cast<int>(w.height)) + " min " + opt(w.min_width) + "x" + opt(w.min_height) +
         " max " + opt(w.max_width) + "x" + opt(w.max_height) + " " + yn(w.center) + yn(w.resizable) +
         yn(w.transparent) + yn(w.decorations) + yn(w.always_on_top) + yn(w.skip_taskbar) + yn(w.shadow);
}

// Comparing the whole list checks the number of windows and their order along with the values.
// Each row is one string, so a mismatch shows the window's label beside the value that differs.
TEST(AppConfig, SixWindowsInCreationOrder) {
  AppContext app = build_app_context();
  std::vector<std::string> rows;
  for (const auto& w : app.windows) rows.push_back(row(w));
  // flags: center resizable transparent decorations always-on-top skip-taskbar shadow
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "pet index.html Pebblo 180x220 min 160x200 max 300x360 nyynyyn",
                      "onboarding index.html#/onboarding 欢迎使用Pebblo 500x680 min 460x580 max -x- ynnynny",
                      "dialog index.html#/dialog 对话 360x520 min 300x400 max -x- nyynynn",
                      "speech index.html#/speech Pebblo提示 260x190 min 180x80 max 360x280 nnynyyn",
                      "settings index.html#/settings 设置 680x560 min -x- max -x- nynynny",
                      "image-preview index.html#/image-preview 图片预览 1040x720 min 640x420 max -x- yynynny",
                  }));
  // Values common to all windows are checked here, which keeps them out of the rows above.
  for (const auto& w : app.windows) {
    SCOPED_TRACE(w.label);
    // shared by all six: created at start, hidden, focusable, every frame button, drops intercepted
    EXPECT_TRUE(w.create && !w.visible && w.focus && w.focusable && w.maximizable && w.minimizable && w.closable &&
                !w.fullscreen && !w.maximized && w.drag_drop_enabled);
    // The part from '#' on is a route inside the page, not part of the asset's name:
    // "index.html#/dialog" is looked up as "/index.html". A url without '#' makes find return
    // npos, and substr then takes it whole.
    EXPECT_NE(app.asset("/" + w.url.substr(0, w.url.find('#'))), nullptr);
  }
}

TEST(AppConfig, DefaultIconIsARoundFaceOnTransparent) {
  AppContext app = build_app_context();
  // 16 x 16 pixels of four bytes each. This has to hold before px() below may index the icon.
  ASSERT_EQ(app.icon_rgba.size(), 1024u);
  EXPECT_EQ(app.icon_width, 16u);
  EXPECT_EQ(app.icon_height, 16u);
  // Rows follow each other without padding: px(8, 13) starts at byte (13 * 16 + 8) * 4 = 864.
  auto px = [&](int x, int y) { return &app.icon_rgba[(y * 16 + x) * 4]; };
  // Byte 3 is alpha, so 0 in all four corners leaves the square's edges invisible.
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) EXPECT_EQ(px(x, y)[3], 0) << x << "," << y;
  const auto* face = px(8, 13);
  EXPECT_EQ(face[3], 255);
  EXPECT_GT(face[2], face[0]);  // indigo-violet: blue leads, green trails
  EXPECT_GT(face[0], face[1]);
  // Blue already leads in the face colour, so the light spots are recognised by high red and
  // green. Lower bounds rather than exact colours leave room for blended edges.
  for (auto [x, y] : {std::pair{5, 6}, {10, 6}, {7, 11}}) {  // both eyes and the middle of the smile
    const auto* light = px(x, y);
    EXPECT_GT(light[0], 160) << x << "," << y;
    EXPECT_GT(light[1], 160) << x << "," << y;
  }
}

}  // namespace
}  // namespace pebblo::testing
