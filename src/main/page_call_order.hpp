#pragma once
// The calls of one window are made in the order the window sent them, however long each took
// to be read: a short get_secret sent right after a long set_secret waits for it, or it would
// read the key from before. Windows do not wait for each other. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

namespace pebblo {

class PageCallOrder {
 public:
  struct Ticket {
    std::string window;
    std::uint64_t number;
  };

  // The place of a message that has just arrived, taken before it is read.
  Ticket take(const std::string& window);
  // Makes `call` (the message's call, or its refusal) once every message the window sent
  // before it has been made; each ticket is given one call. A call made meanwhile by one of
  // these waits for them to return.
  void make(const Ticket& ticket, std::function<void()> call);

  // How many windows have messages that are taken and not yet made.
  std::size_t waiting_windows() const { return m_lines.size(); }

 private:
  struct Line {
    std::uint64_t next_ticket = 0;
    std::uint64_t next_call = 0;
    std::map<std::uint64_t, std::function<void()>> ready;
    bool is_calling = false;
  };

  std::unordered_map<std::string, Line> m_lines;
};

}  // namespace pebblo
