// A round indigo-violet face with two light eyes and a light smile on transparent, drawn
// at compile time with 4 x 4 samples per pixel so the edges are smooth at 16 px.
#include "main/default_icon.hpp"

#include <array>

namespace pebblo {
namespace {

constexpr int kSize = static_cast<int>(kDefaultIconSize);
constexpr int kSamples = 4;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kIndigo{79, 70, 229};   // top of the face
constexpr Rgb kViolet{139, 92, 246};  // bottom of the face
constexpr Rgb kLight{245, 243, 255};  // eyes and smile

constexpr bool in_circle(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

constexpr bool in_face(double x, double y) { return in_circle(x, y, 8, 8, 7.6); }

constexpr bool in_feature(double x, double y) {
  if (in_circle(x, y, 5.4, 6.4, 1.35) || in_circle(x, y, 10.6, 6.4, 1.35)) return true;
  // The smile: a band of a ring below its centre, cut off towards the sides.
  const double dx = x - 8, dy = y - 8.0;
  const double d2 = dx * dx + dy * dy;
  return d2 >= 2.5 * 2.5 && d2 <= 3.7 * 3.7 && dy > 1.2;
}

constexpr std::uint8_t channel(double v) { return static_cast<std::uint8_t>(v + 0.5); }

constexpr std::array<std::uint8_t, kSize * kSize * 4> draw() {
  std::array<std::uint8_t, kSize * kSize * 4> px{};
  for (int py = 0; py < kSize; ++py) {
    for (int pxl = 0; pxl < kSize; ++pxl) {
      int face = 0, feature = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = pxl + (sx + 0.5) / kSamples;
          const double y = py + (sy + 0.5) / kSamples;
          if (!in_face(x, y)) continue;
          ++face;
          if (in_feature(x, y)) ++feature;
        }
      }
      auto* out = &px[(py * kSize + pxl) * 4];
      if (face == 0) continue;  // transparent, colour zero
      const double t = (py + 0.5) / kSize;
      const Rgb base{kIndigo.r + (kViolet.r - kIndigo.r) * t, kIndigo.g + (kViolet.g - kIndigo.g) * t,
                     kIndigo.b + (kViolet.b - kIndigo.b) * t};
      const double f = static_cast<double>(feature) / face;
      out[0] = channel(base.r + (kLight.r - base.r) * f);
      out[1] = channel(base.g + (kLight.g - base.g) * f);
      out[2] = channel(base.b + (kLight.b - base.b) * f);
      out[3] = channel(255.0 * face / (kSamples * kSamples));
    }
  }
  return px;
}

constexpr auto kIcon = draw();

}  // namespace

std::span<const std::uint8_t> default_icon_rgba() { return kIcon; }

}  // namespace pebblo
