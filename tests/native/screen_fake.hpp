#pragma once
// The fake platform with a screen and a pointer: a primary monitor at a chosen place, pixels
// made on demand in the X server's blue-green-red-unused layout, and a pointer that moves and
// clicks into the log ("capture 600,0 3x2", "move_pointer 700,200", "left_click"). Any step
// can be made to fail.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_platform.hpp"

namespace pebblo::testing {

class ScreenFake : public FakePlatform {
 public:
  // A monitor of 600 px left of the primary screen, so the backend's x 600 is desktop x 0.
  result<ScreenRect> primary = ScreenRect{600, 0, 3, 2};
  PixelPoint pointer{0, 0};  // in the backend's coordinates
  bool pointer_fails = false;
  bool click_fails = false;
  // Red 255, green the byte's index, blue 0 and the unused byte 0, unless replaced.
  std::function<result<ScreenPixels>(const ScreenRect&)> grab = bgrx_screen;

  static result<ScreenPixels> bgrx_screen(const ScreenRect& r) {
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(std::size_t(r.width) * r.height * 4);
    for (std::size_t i = 0; i < buffer->size(); i += 4) {
      (*buffer)[i] = 0;                    // blue
      (*buffer)[i + 1] = std::uint8_t(i);  // green
      (*buffer)[i + 2] = 255;              // red
    }
    return ScreenPixels{std::uint32_t(r.width), std::uint32_t(r.height), std::size_t(r.width) * 4, buffer->data(),
                        {2, 1, 0}, buffer};
  }

 protected:
  result<ScreenRect> primary_screen_rect_impl() override { return primary; }
  result<ScreenPixels> capture_screen_impl(const ScreenRect& r) override {
    record("capture " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height));
    return grab(r);
  }
  result<PixelPoint> pointer_position_impl() override {
    if (pointer_fails) return error{1, "pointer failed"};
    return pointer;
  }
  result<void> move_pointer_impl(PixelPoint at) override {
    record("move_pointer " + std::to_string(at.x) + "," + std::to_string(at.y));
    if (pointer_fails) return error{1, "pointer failed"};
    pointer = at;
    return {};
  }
  result<void> left_click_impl() override {
    record("left_click");
    if (click_fails) return error{1, "click failed"};
    return {};
  }
};

}  // namespace pebblo::testing
