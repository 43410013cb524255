// The whole screenshot as the dialog receives it: the data URL of the primary screen's PNG,
// or the failure text, in the "screenshot-trigger" payload.
#include <gtest/gtest.h>

#include "capture/png_reader.hpp"
#include "screen_fake.hpp"
#include "screenshot/capture.hpp"

namespace pebblo::testing {
namespace {

TEST(CaptureScreenDataUrl, IsThePrimaryScreenAsAnOpaqueRgbaPng) {
  ScreenFake platform;
  auto url = capture_screen_data_url(platform);
  ASSERT_TRUE(url) << url.error().message;
  // One read, at the primary screen's own offset and size; a capture that assumed the origin 0,0
  // would log other numbers.
  EXPECT_EQ(platform.log(), (std::vector<std::string>{"capture 600,0 3x2"}));
  ASSERT_TRUE(url->starts_with("data:image/png;base64,"));
  auto bytes = base64_decode(std::string_view(*url).substr(22));
  ASSERT_TRUE(bytes) << "not standard Base64 without line breaks";

  PngFile file = read_png_structure(*bytes);
  EXPECT_EQ(file.header.width, 3u);
  EXPECT_EQ(file.header.height, 2u);
  // Colour type 6 is RGB with alpha in the PNG standard; with a bit depth of 8 a pixel takes four
  // bytes.
  EXPECT_EQ(file.header.colour_type, 6);
  EXPECT_EQ(file.header.bit_depth, 8);
  EXPECT_EQ(file.header.interlace, 0);
  auto picture = decode_png(*bytes);
  ASSERT_TRUE(picture);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 3; ++x) {
      const std::uint8_t* p = picture->at(x, y);
      // Green carries the pixel's index times four, so a swapped row or column shows: the last
      // pixel, x 2 and y 1, has index 5 and green 20. Red 255 and blue 0 reveal exchanged
      // channels, and alpha must be 255 throughout.
      EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{255, int(std::uint8_t((y * 3 + x) * 4)), 0, 255}))
          << "pixel " << x << "," << y;
    }
}

// Makes a zero-filled picture whose stride is taken as given, even when it is too short for the
// width. The shared buffer travels inside the result, because the data pointer is valid only as
// long as the buffer lives.
ScreenPixels pixels_of_size(std::uint32_t width, std::uint32_t height, std::size_t stride) {
  auto buffer = std::make_shared<std::vector<std::uint8_t>>(stride * height + 4);
  return ScreenPixels{width, height, stride, buffer->data(), {2, 1, 0}, buffer};
}

TEST(CaptureScreenDataUrl, FailsWithTheTextOfTheStepThatFailed) {
  struct Case {
    const char* what;
    result<ScreenRect> rect;
    std::function<result<ScreenPixels>(const ScreenRect&)> grab;
    const char* text;
    // Whether the failure comes after the pixels were asked for. An unusable screen size has to be
    // refused before that.
    bool is_grabbed;
  };
  // For the cases that must fail earlier. Were it called, its own text would appear in place of
  // the expected one.
  const auto unreachable = [](const ScreenRect&) -> result<ScreenPixels> { return error{0, "unreachable"}; };
  // A missing screen gets a fixed text in place of the platform's own, while a refused read passes
  // the platform's text on. Four pixels of four bytes need a stride of at least 16, so 15 is
  // refused, as are 3 rows where 4 were asked for.
  const Case cases[] = {
      {"no screen", error{0, "没有可用的 X 显示连接"}, unreachable, "无法获取屏幕 DC", false},
      {"zero width", ScreenRect{0, 0, 0, 1080}, unreachable, "无法读取屏幕尺寸", false},
      {"negative height", ScreenRect{0, 0, 1920, -1}, unreachable, "无法读取屏幕尺寸", false},
      {"read refused", ScreenRect{0, 0, 4, 4},
       [](const ScreenRect&) -> result<ScreenPixels> { return error{0, "截图失败"}; }, "截图失败", true},
      {"other size", ScreenRect{0, 0, 4, 4}, [](const ScreenRect&) { return result(pixels_of_size(4, 3, 16)); },
       "截图像素读取失败", true},
      {"short rows", ScreenRect{0, 0, 4, 4}, [](const ScreenRect&) { return result(pixels_of_size(4, 4, 15)); },
       "截图像素读取失败", true},
      {"no buffer", ScreenRect{0, 0, 4, 4}, [](const ScreenRect&) { return result(ScreenPixels{4, 4, 16, nullptr, {2, 1, 0}, nullptr}); },
       "截图像素读取失败", true},
      // libpng accepts at most a million pixels across by default; its words follow the ASCII colon.
      {"encoder refuses", ScreenRect{0, 0, 1'000'001, 1},
       [](const ScreenRect&) { return result(pixels_of_size(1'000'001, 1, 4'000'004)); },
       "截图编码失败: Invalid IHDR data", true},
  };
  for (const Case& c : cases) {
    ScreenFake platform;
    platform.primary = c.rect;
    platform.grab = c.grab;
    auto url = capture_screen_data_url(platform);
    ASSERT_FALSE(url) << c.what;
    EXPECT_EQ(url.error().message, c.text) << c.what;
    EXPECT_EQ(platform.log().size(), c.is_grabbed ? 1u : 0u) << c.what;
  }
}

// The dialog gets either dataUrl or error, never both, with ok telling which. In byte order
// "dataUrl" and "error" both come before "ok".
TEST(ScreenshotResult, KeysInTheByteOrderOfTheirNames) {
  EXPECT_EQ(screenshot_result(std::string("data:image/png;base64,iVBO")).dump(),
            R"({"dataUrl":"data:image/png;base64,iVBO","ok":true})");
  EXPECT_EQ(screenshot_result(error{0, "截图失败"}).dump(), R"({"error":"截图失败","ok":false})");
}

}  // namespace
}  // namespace pebblo::testing
