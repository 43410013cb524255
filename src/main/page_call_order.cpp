#include "main/page_call_order.hpp"

namespace pebblo {

PageCallOrder::Ticket PageCallOrder::take(const std::string& window) {
  return {window, m_lines[window].next_ticket++};
}

void PageCallOrder::make(const Ticket& ticket, std::function<void()> call) {
  auto found = m_lines.find(ticket.window);
  if (found == m_lines.end()) return;
  Line& line = found->second;  // stays where it is while other windows' lines come and go
  line.ready.emplace(ticket.number, std::move(call));
  if (line.is_calling) return;
  line.is_calling = true;
  struct Done {
    Line& line;
    ~Done() { line.is_calling = false; }
  };
  {
    Done done{line};
    while (!line.ready.empty() && line.ready.begin()->first == line.next_call) {
      auto next = std::move(line.ready.begin()->second);
      line.ready.erase(line.ready.begin());
      ++line.next_call;
      next();
    }
  }
  // By name: a call that took another window's first ticket may have moved the iterators.
  if (line.next_call == line.next_ticket) m_lines.erase(ticket.window);
}

}  // namespace pebblo
