#pragma once
// When the pages have gone quiet after use, for the one collection of the garbage that use left:
// `quiet` after the last use, with none of the pages' calls outstanding (a streamed reply is one
// call until its end), once per spell. Nothing is due while the pages have not been used since
// the last spell, so a program left alone is never woken for it.
//
// The caller keeps one timer. Each method that returns a time asks it to arm that timer for
// then; none leaves the timer as it is, armed or not. `look` is the timer firing.
#include <chrono>
#include <optional>

namespace pebblo::shell {

class QuietSpell {
 public:
  using clock = std::chrono::steady_clock;
  using time_point = clock::time_point;

  struct Look {
    bool collect = false;             // the spell has come: collect now, then call `collected`
    std::optional<time_point> again;  // not yet: look again then
  };

  explicit QuietSpell(clock::duration quiet) : m_quiet(quiet) {}

  // A call, an event, a window shown or hidden, input into a page.
  std::optional<time_point> used(time_point now);
  std::optional<time_point> call_began(time_point now);
  std::optional<time_point> call_ended(time_point now);
  Look look(time_point now);
  // The collection asked for by `look` has ended, done or not.
  std::optional<time_point> collected();
  int calls_outstanding() const { return m_calls; }

 private:
  std::optional<time_point> arm();

  clock::duration m_quiet;
  std::optional<time_point> m_last_use;  // since the last spell
  int m_calls = 0;
  bool m_is_armed = false;
  bool m_is_collecting = false;
};

}  // namespace pebblo::shell
