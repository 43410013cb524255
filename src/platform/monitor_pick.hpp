#pragma once
// Which monitor a window is on: the one holding most of its area, or, for a window wholly off
// every monitor, the nearest one. Rectangles in physical pixels.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "platform/platform.hpp"

namespace pebblo {

inline std::optional<Monitor> monitor_of_rect(PixelPoint at, PixelSize size, std::span<const Monitor> monitors) {
  const auto span_of = [](std::int64_t lo, std::int64_t length) { return std::pair{lo, lo + length}; };
  const auto overlap = [](std::pair<std::int64_t, std::int64_t> a, std::pair<std::int64_t, std::int64_t> b) {
    return std::max<std::int64_t>(0, std::min(a.second, b.second) - std::max(a.first, b.first));
  };
  // How far a range lies outside another: 0 when they touch or overlap.
  const auto gap = [](std::pair<std::int64_t, std::int64_t> a, std::pair<std::int64_t, std::int64_t> b) {
    return std::max<std::int64_t>({0, b.first - a.second, a.first - b.second});
  };
  const auto wx = span_of(at.x, size.width), wy = span_of(at.y, size.height);
  std::optional<Monitor> best;
  std::int64_t best_area = 0, best_distance = std::numeric_limits<std::int64_t>::max();
  for (const Monitor& m : monitors) {
    const auto mx = span_of(m.origin.x, m.size.width), my = span_of(m.origin.y, m.size.height);
    const std::int64_t area = overlap(wx, mx) * overlap(wy, my);
    if (area > best_area) {
      best_area = area;
      best = m;
      continue;
    }
    if (best_area > 0) continue;
    const std::int64_t dx = gap(wx, mx), dy = gap(wy, my), distance = dx * dx + dy * dy;
    if (distance < best_distance) {
      best_distance = distance;
      best = m;
    }
  }
  return best;
}

}  // namespace pebblo
