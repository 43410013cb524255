// The spells after which the pages' garbage is collected, for the uses and calls each case
// lists, with the program's one timer driven as the shell drives it: when the collections
// start, and how often the timer fired in all, up to ten minutes after the last step.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/portable/quiet_spell.hpp"

namespace pebblo::shell {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kQuiet{5000};
// How long the simulated collection takes, so that steps can fall inside it.
constexpr int kCollectionMs = 100;

enum class Step { use, call_begins, call_ends };
struct At {
  int ms;
  Step step;
};

struct Case {
  std::string name;
  std::vector<At> steps;  // in time order
  std::vector<int> collections_ms;
  // Counts every firing of the timer, including those that only arm it again.
  int looks;
};

struct Outcome {
  std::vector<int> collections_ms;
  int looks = 0;
  // Set when a new time is handed out while an earlier one is still pending; the program has one
  // timer, so that would lose a firing.
  bool is_timer_armed_twice = false;
};

// Simulates time by jumping to the next event, without sleeping. QuietSpell only answers with
// times; this loop owns the timer and the end of each collection.
Outcome run(const std::vector<At>& steps) {
  QuietSpell spell(kQuiet);
  // An hour past the clock's epoch, so that a step at 0 ms differs from a default time_point.
  const auto zero = QuietSpell::clock::time_point{} + std::chrono::hours(1);
  auto ms_of = [&](QuietSpell::time_point t) {
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(t - zero).count());
  };
  Outcome out;
  const int end = (steps.empty() ? 0 : steps.back().ms) + 600'000;
  // Lies past the end, so one value means "not scheduled" and also ends the loop when nothing else
  // is due.
  const int never = end + 1;
  int timer = never, collection_ends = never;
  auto arm = [&](std::optional<QuietSpell::time_point> at) {
    if (!at) return;
    if (timer != never) out.is_timer_armed_twice = true;
    timer = ms_of(*at);
  };
  std::size_t next = 0;
  for (;;) {
    const int step_at = next < steps.size() ? steps[next].ms : never;
    // When events coincide, the step goes first, then the end of a collection, then the timer.
    const int now = std::min({step_at, timer, collection_ends});
    if (now > end) return out;
    const auto t = zero + milliseconds(now);
    if (now == step_at) {
      switch (steps[next++].step) {
        case Step::use: arm(spell.used(t)); break;
        case Step::call_begins: arm(spell.call_began(t)); break;
        case Step::call_ends: arm(spell.call_ended(t)); break;
      }
    } else if (now == collection_ends) {
      collection_ends = never;
      arm(spell.collected());
    } else {
      // Cleared before the look, so that arming again from its answer does not count as arming
      // twice.
      timer = never;
      ++out.looks;
      auto look = spell.look(t);
      if (look.collect) {
        out.collections_ms.push_back(now);
        collection_ends = now + kCollectionMs;
      }
      arm(look.again);
    }
  }
}

TEST(QuietSpell, CollectsOnceEachTimeThePagesHaveGoneQuietAfterUse) {
  using enum Step;
  // In the case of uses at 0, 3000 and 6000, the timer armed at 0 fires at 5000, finds the use at
  // 3000 and moves to 8000, then finds the use at 6000 and moves to 11000, where it collects:
  // three looks, one collection.
  const std::vector<Case> cases = {
      {"never used", {}, {}, 0},
      {"one use", {{0, use}}, {5000}, 1},
      {"use that goes on pushes the spell back", {{0, use}, {3000, use}, {6000, use}}, {11000}, 3},
      {"two spells", {{0, use}, {60000, use}}, {5000, 65000}, 2},
      {"a call outstanding holds it off until it ends", {{0, call_begins}, {20000, call_ends}}, {25000}, 1},
      {"a call begun after the timer was armed",
       {{0, use}, {1000, call_begins}, {9000, call_ends}},
       {14000},
       2},
      {"two calls: the spell waits for the later end",
       {{0, call_begins}, {100, call_begins}, {2000, call_ends}, {30000, call_ends}},
       {35000},
       1},
      {"a call that never ends holds collections off", {{0, use}, {1000, call_begins}}, {}, 1},
      {"use during a collection brings another spell", {{0, use}, {5050, use}}, {5000, 10050}, 2},
      {"an end with no begin is use only", {{0, call_ends}, {100, call_begins}, {200, call_ends}}, {5200}, 2},
  };
  for (const auto& c : cases) {
    auto got = run(c.steps);
    EXPECT_EQ(got.collections_ms, c.collections_ms) << c.name;
    EXPECT_EQ(got.looks, c.looks) << c.name;
    EXPECT_FALSE(got.is_timer_armed_twice) << c.name;
  }
}

}  // namespace
}  // namespace pebblo::shell
