#pragma once
// Holds producers back while too much of what they sent has not been taken in yet. A producer
// `enter`s the size of each piece before sending it and waits while earlier pieces already fill
// the limit; the consumer `leave`s the same size once the piece is taken. One piece is always
// let through when nothing is outstanding, so a piece larger than the limit still moves.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace pebblo {

class BacklogGate {
 public:
  explicit BacklogGate(std::size_t limit) : m_limit(limit) {}

  void enter(std::size_t size) {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [&] { return m_outstanding == 0 || m_outstanding + size <= m_limit; });
    m_outstanding += size;
  }

  void leave(std::size_t size) {
    {
      std::lock_guard lock(m_mutex);
      m_outstanding -= size < m_outstanding ? size : m_outstanding;
    }
    m_room.notify_all();
  }

  std::size_t outstanding() const {
    std::lock_guard lock(m_mutex);
    return m_outstanding;
  }
  std::size_t limit() const { return m_limit; }

 private:
  const std::size_t m_limit;
  mutable std::mutex m_mutex;
  std::condition_variable m_room;
  std::size_t m_outstanding = 0;
};

}  // namespace pebblo
