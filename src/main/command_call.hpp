#pragma once
// One call from a page, as the dispatcher receives it from the shell's command bridge.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/json_builder.hpp"
#include "platform/platform.hpp"
#include "platform/result.hpp"

namespace pebblo {

// The reply handle of one call: used exactly once. A value resolves the page's promise,
// an error rejects it with `error.message` as the reason. From a task thread the reply is
// posted to the main thread through the platform's ordered queue.
class Reply {
 public:
  using Sink = std::function<void(result<json>)>;

  Reply(Platform& platform, Sink sink) : m_platform(&platform), m_sink(std::make_shared<Sink>(std::move(sink))) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void send(result<json> value) {
    if (!m_sink) return;
    auto sink = std::move(m_sink);
    if (m_platform->is_main_thread()) {
      (*sink)(std::move(value));
      return;
    }
    m_platform->post([sink, value = std::move(value)]() mutable { (*sink)(std::move(value)); });
  }
  void resolve(json value) { send(std::move(value)); }
  void reject(std::string text) { send(error{0, std::move(text)}); }
  bool is_sent() const { return !m_sink; }

 private:
  Platform* m_platform;
  std::shared_ptr<Sink> m_sink;
};

struct CommandCall {
  std::string name;    // exactly as the page passed it
  json args;           // one JSON object (anything else counts as an empty object)
  std::string window;  // label of the calling window; only the shell's own operations use it
  Reply reply;
  // The objects inside `args` that write a key twice (pointers relative to `args`): a record
  // argument refuses a repeated key, the plain parse would keep its last value.
  std::vector<DuplicateKey> duplicates = {};
};

}  // namespace pebblo
