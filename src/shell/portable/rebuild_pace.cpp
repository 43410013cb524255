#include "shell/portable/rebuild_pace.hpp"

#include <algorithm>

namespace pebblo::shell {

std::optional<std::chrono::milliseconds> RebuildPace::ended(clock::time_point now) {
  if (m_rebuilt_at && now - *m_rebuilt_at >= kHealthyLife) {
    m_in_a_row = 0;
    m_recent_ends.clear();
  }
  while (!m_recent_ends.empty() && now - m_recent_ends.front() >= kWindow) m_recent_ends.pop_front();
  m_recent_ends.push_back(now);
  if (static_cast<int>(m_recent_ends.size()) >= kEndsToGiveUp) return std::nullopt;
  // Doubling from the first wait; the shift stays small enough not to overflow.
  const auto wait = std::min(kFirstWait * (1 << std::min(m_in_a_row, 8)), kLongestWait);
  ++m_in_a_row;
  return wait;
}

}  // namespace pebblo::shell
