#pragma once
// When the views come back after their web process has ended without being asked to: at once
// would turn a process that dies at every start (a graphics driver that fails, a page that
// runs out of memory) into a loop that burns a core, so each end in a row waits longer, and
// ends that keep coming within a minute mean the pages cannot be shown at all.
#include <chrono>
#include <deque>
#include <optional>

namespace pebblo::shell {

class RebuildPace {
 public:
  using clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kFirstWait{500};
  static constexpr std::chrono::milliseconds kLongestWait{4000};
  // This many ends within `kWindow` and the program stops rebuilding.
  static constexpr int kEndsToGiveUp = 5;
  static constexpr std::chrono::seconds kWindow{60};
  // A rebuild whose process lives this long has worked: the next end is a first one again.
  static constexpr std::chrono::seconds kHealthyLife{60};

  // The web process ended at `now`: how long to wait before the views are rebuilt, or none
  // when the program should stop rebuilding.
  std::optional<std::chrono::milliseconds> ended(clock::time_point now);
  // The views were rebuilt at `now`, in a new process.
  void rebuilt(clock::time_point now) { m_rebuilt_at = now; }

 private:
  std::deque<clock::time_point> m_recent_ends;  // within `kWindow` of the latest
  int m_in_a_row = 0;
  std::optional<clock::time_point> m_rebuilt_at;
};

}  // namespace pebblo::shell
