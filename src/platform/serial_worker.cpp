#include "platform/serial_worker.hpp"

#include <system_error>

namespace pebblo {

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_is_stopping = true;
    m_waiting.clear();
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool SerialWorker::push(std::function<void()> work) {
  std::lock_guard lock(m_mutex);
  if (m_is_stopping) return false;
  // Started with the first piece: most runs never send anything this large.
  if (!m_thread.joinable()) {
    try {
      m_thread = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  m_waiting.push_back(std::move(work));
  m_wake.notify_one();
  return true;
}

void SerialWorker::loop() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_is_stopping || !m_waiting.empty(); });
    if (m_is_stopping) return;
    auto work = std::move(m_waiting.front());
    m_waiting.pop_front();
    lock.unlock();
    try {
      work();
    } catch (...) {  // out of memory in one piece leaves the others to be done
    }
    work = nullptr;  // what it holds is let go off the lock too
    lock.lock();
  }
}

}  // namespace pebblo
