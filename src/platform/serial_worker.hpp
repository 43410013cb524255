#pragma once
// Work done off the main thread by one thread of its own, a piece at a time in the order it was
// given: however much arrives at once, it costs one thread and the memory of what waits.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pebblo {

class SerialWorker {
 public:
  SerialWorker() = default;
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  // Waits for the piece that is running; the pieces still waiting are dropped unrun.
  ~SerialWorker();

  // False when the thread could not be started; the work is then not taken. A piece that
  // throws ends itself, not the thread.
  bool push(std::function<void()> work);

 private:
  void loop();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_waiting;
  bool m_is_stopping = false;
  std::thread m_thread;
};

}  // namespace pebblo
