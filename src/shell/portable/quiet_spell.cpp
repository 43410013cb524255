/*
 * Merges uses and calls into one pending timer; later use only moves m_last_use, and look re-arms
 * if it fires early.
 */
#include "shell/portable/quiet_spell.hpp"

namespace pebblo::shell {

std::optional<QuietSpell::time_point> QuietSpell::arm() {
  if (m_is_armed || m_is_collecting || m_calls > 0 || !m_last_use) return std::nullopt;
  m_is_armed = true;
  return *m_last_use + m_quiet;
}

std::optional<QuietSpell::time_point> QuietSpell::used(time_point now) {
  m_last_use = now;
  return arm();
}

std::optional<QuietSpell::time_point> QuietSpell::call_began(time_point now) {
  ++m_calls;
  m_last_use = now;
  return std::nullopt;
}

// What the page does with the answer is use too.
std::optional<QuietSpell::time_point> QuietSpell::call_ended(time_point now) {
  if (m_calls > 0) --m_calls;
  m_last_use = now;
  return arm();
}

QuietSpell::Look QuietSpell::look(time_point now) {
  // Cleared first, or arm would refuse below.
  m_is_armed = false;
  if (m_is_collecting || m_calls > 0 || !m_last_use) return {};
  // With a quiet of 10 s, use at 0 and 6 makes the look at 10 ask for 16.
  if (now - *m_last_use < m_quiet) return {false, arm()};
  // Use during the collection sets this again, and collected then arms for it.
  m_last_use.reset();
  m_is_collecting = true;
  return {true, std::nullopt};
}

std::optional<QuietSpell::time_point> QuietSpell::collected() {
  m_is_collecting = false;
  return arm();
}

}  // namespace pebblo::shell
