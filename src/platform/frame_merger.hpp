#pragma once
// Carries one producer's byte frames to the pages as few events as their pace allows. Each event
// costs every page a call however small it is, so a fast source sending thousands of small frames
// would be bound by that fixed cost instead of by its bytes. While one event is on its way (sent
// and not yet taken in by every page), the frames that arrive are kept together and go out as the
// next event the moment the pages are done; a slow source, whose frames find nothing on its way,
// has each one sent at once.
//
// `push` and `flush` belong to the producer's thread; everything else runs on the consumer's (the
// main thread), where `post` queues work in order. What is kept counts against the gate like what
// is on its way, so a producer ahead of the pages waits and memory stays bounded; each event leaves
// exactly the weight its frames entered.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/backlog_gate.hpp"

namespace pebblo {

class FrameMerger : public std::enable_shared_from_this<FrameMerger> {
 public:
  using Post = std::function<void(std::function<void()>)>;
  // Sends the merged bytes as one event and calls `taken` once every page has taken it in.
  using Send = std::function<void(std::string bytes, std::function<void()> taken)>;

  // `event_weight` is what an event weighs beyond its bytes. Pages that took nothing in for
  // `stall` are given up on: what was kept is sent without waiting for them.
  FrameMerger(BacklogGate& gate, Post post, Send send, std::size_t event_weight,
              std::chrono::milliseconds stall = std::chrono::seconds(2))
      : m_gate(gate), m_post(std::move(post)), m_send(std::move(send)), m_event_weight(event_weight),
        m_stall(stall) {}

  void push(std::string_view bytes) {
    if (bytes.empty()) return;
    bool starts_event = false;
    {
      std::lock_guard lock(m_mutex);
      starts_event = m_kept.empty();
    }
    const std::size_t weight = bytes.size() + (starts_event ? m_event_weight : 0);
    m_gate.enter(weight);  // outside the lock: the consumer needs it to send what is kept
    bool schedule = false;
    {
      std::lock_guard lock(m_mutex);
      m_kept.append(bytes);
      m_kept_weight += weight;
      schedule = !m_sending || stalled();
      m_sending = true;
      if (schedule) m_sent_at = std::chrono::steady_clock::now();
    }
    if (schedule) m_post([self = shared_from_this()] { self->deliver(); });
  }

  // Returns once every pushed byte has been handed to `send`, so that what the producer posts
  // next reaches the pages after the last of them.
  void flush() {
    std::unique_lock lock(m_mutex);
    while (!m_kept.empty()) {
      if (m_flushed.wait_for(lock, m_stall, [&] { return m_kept.empty(); })) break;
      if (stalled()) {
        m_sent_at = std::chrono::steady_clock::now();
        lock.unlock();
        m_post([self = shared_from_this()] { self->deliver(); });
        lock.lock();
      }
    }
  }

 private:
  // Consumer thread: sends everything kept as one event, or notes that nothing is on its way.
  void deliver() {
    std::string bytes;
    std::size_t weight = 0;
    {
      std::lock_guard lock(m_mutex);
      if (m_kept.empty()) {
        m_sending = false;
        return;
      }
      bytes.swap(m_kept);
      weight = m_kept_weight;
      m_kept_weight = 0;
      m_sent_at = std::chrono::steady_clock::now();
    }
    m_flushed.notify_all();
    // The next event is posted rather than sent from `taken`: a backend may call it before
    // `send` returns, and a fast producer would then nest one send inside the other.
    m_send(std::move(bytes), [self = shared_from_this(), weight] {
      self->m_gate.leave(weight);
      self->m_post([self] { self->deliver(); });
    });
  }

  bool stalled() const { return m_sending && std::chrono::steady_clock::now() - m_sent_at >= m_stall; }

  BacklogGate& m_gate;
  const Post m_post;
  const Send m_send;
  const std::size_t m_event_weight;
  const std::chrono::milliseconds m_stall;
  std::mutex m_mutex;
  std::condition_variable m_flushed;
  std::string m_kept;
  std::size_t m_kept_weight = 0;
  bool m_sending = false;  // an event is on its way, or a delivery is posted
  std::chrono::steady_clock::time_point m_sent_at;  // when the last event was sent or posted
};

}  // namespace pebblo
