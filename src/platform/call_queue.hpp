#pragma once
// Asynchronous operations carried out one at a time, in the order they were added. Each
// operation is handed a `finished` function to call once when it is done, which starts the
// next. Single-threaded: push and finished are called on one thread (the main loop's).
#include <deque>
#include <functional>
#include <memory>

namespace pebblo {

class CallQueue {
 public:
  using Finished = std::function<void()>;
  using Operation = std::function<void(Finished finished)>;

  void push(Operation operation) {
    m_waiting.push_back(std::move(operation));
    pump();
  }

  bool is_busy() const { return m_is_busy; }
  std::size_t waiting() const { return m_waiting.size(); }

 private:
  // A loop, not recursion: an operation that finishes at once must not grow the stack by one
  // frame per queued call.
  void pump() {
    if (m_is_pumping) return;
    m_is_pumping = true;
    while (!m_is_busy && !m_waiting.empty()) {
      Operation operation = std::move(m_waiting.front());
      m_waiting.pop_front();
      m_is_busy = true;
      auto called = std::make_shared<bool>(false);
      try {
        operation([this, called] {
          if (*called) return;  // a second call would start two operations at once
          *called = true;
          m_is_busy = false;
          pump();
        });
      } catch (...) {
        // An operation that throws never finishes; the queue must still move on.
        *called = true;
        m_is_busy = false;
        m_is_pumping = false;
        throw;
      }
    }
    m_is_pumping = false;
  }

  std::deque<Operation> m_waiting;
  bool m_is_busy = false;
  bool m_is_pumping = false;
};

}  // namespace pebblo
