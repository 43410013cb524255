// The pace of rebuilds after the web process has ended, for processes that live as long as
// each case says: the wait before each rebuild, and none where the program gives up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/portable/rebuild_pace.hpp"

namespace pebblo::shell {
namespace {

using std::chrono::milliseconds;

struct Case {
  std::string name;
  // How long each rebuilt process lives before it ends too; the first end comes at time 0.
  std::vector<int> lives_ms;
  // Per end, first one first.
  std::vector<std::optional<int>> waits_ms;
};

std::vector<std::optional<int>> run(const Case& c) {
  RebuildPace pace;
  auto now = RebuildPace::clock::time_point{} + std::chrono::hours(1);
  std::vector<std::optional<int>> waits;
  for (std::size_t i = 0;; ++i) {
    const auto wait = pace.ended(now);
    waits.push_back(wait ? std::optional<int>(static_cast<int>(wait->count())) : std::nullopt);
    if (!wait || i == c.lives_ms.size()) return waits;
    now += *wait;
    pace.rebuilt(now);
    now += milliseconds(c.lives_ms[i]);
  }
}

TEST(RebuildPace, WaitsLongerAfterEachEndInARowAndGivesUpAtFiveInAMinute) {
  const std::vector<Case> cases = {
      {"dies at every start", {100, 100, 100, 100}, {500, 1000, 2000, 4000, std::nullopt}},
      {"the fifth end just within the minute", {100, 100, 100, 52199}, {500, 1000, 2000, 4000, std::nullopt}},
      {"the fifth end a minute after the first", {100, 100, 100, 52200}, {500, 1000, 2000, 4000, 4000}},
      {"a rebuild that lives a minute starts the count again", {100, 100, 60000, 100, 100, 100},
       {500, 1000, 2000, 500, 1000, 2000, 4000}},
      {"rebuilds that live just under a minute each keep the longest wait", {59999, 59999, 59999, 59999, 59999},
       {500, 1000, 2000, 4000, 4000, 4000}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c), c.waits_ms) << c.name;
}

}  // namespace
}  // namespace pebblo::shell
