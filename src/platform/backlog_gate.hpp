#pragma once
// Holds producers back while too much of what they sent has not been taken in yet. A producer
// `enter`s the size of each piece before sending it and waits while earlier pieces already fill
// the limit; the consumer `leave`s the same size once the piece is taken. One piece is always
// let through when nothing is outstanding, so a piece larger than the limit still moves.
//
// A consumer that stops answering altogether (a page torn down with pieces on their way, whose
// answers never come) must not hold every producer forever: when nothing at all has been taken
// in for `stall`, what is outstanding is written off and the producer goes on.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace pebblo {

class BacklogGate {
 public:
  explicit BacklogGate(std::size_t limit, std::chrono::milliseconds stall = std::chrono::seconds(2))
      : m_limit(limit), m_stall(stall) {}

  void enter(std::size_t size) {
    std::unique_lock lock(m_mutex);
    const auto fits = [&] { return m_outstanding == 0 || m_outstanding + size <= m_limit; };
    while (!fits()) {
      const std::uint64_t seen = m_taken;
      if (!m_room.wait_for(lock, m_stall, [&] { return fits() || m_taken != seen; })) {
        m_outstanding = 0;
        break;
      }
    }
    m_outstanding += size;
  }

  void leave(std::size_t size) {
    {
      std::lock_guard lock(m_mutex);
      m_outstanding -= size < m_outstanding ? size : m_outstanding;
      ++m_taken;
    }
    m_room.notify_all();
  }

  std::size_t outstanding() const {
    std::lock_guard lock(m_mutex);
    return m_outstanding;
  }

 private:
  const std::size_t m_limit;
  const std::chrono::milliseconds m_stall;
  mutable std::mutex m_mutex;
  std::condition_variable m_room;
  std::size_t m_outstanding = 0;
  std::uint64_t m_taken = 0;  // pieces taken in so far, to tell a slow consumer from a gone one
};

}  // namespace pebblo
