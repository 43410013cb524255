#pragma once
// The credential store on Linux: the Secret Service through libsecret's asynchronous calls,
// so that an unlock prompt never blocks the main loop. One item per target in the default
// (persistent) collection, found by its "target" attribute whoever wrote it; the secret is
// stored as raw bytes. A locked keyring is asked to unlock (the desktop asks the user); one
// that stays locked fails the call. Calls run one at a time in arrival order, and each fails once its time
// is up, counted from when it was made: a hung keyring must not make the calls queued behind
// the first one wait ten seconds more apiece.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/call_queue.hpp"
#include "platform/platform.hpp"

namespace pebblo::shell {

class Credentials {
 public:
  using Bytes = Platform::CredentialBytes;

  // A call not answered within `limit` of being made fails with the cancellation's code; if
  // it was already running, it is cancelled.
  explicit Credentials(std::chrono::seconds limit = std::chrono::seconds(10)) : m_limit(limit) {}
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;

  void write(std::string target, Bytes secret, std::function<void(result<void>)> done);
  void read(std::string target, std::function<void(result<std::optional<Bytes>>)> done);
  void remove(std::string target, std::function<void(result<void>)> done);

 private:
  std::chrono::seconds m_limit;
  CallQueue m_queue;
};

}  // namespace pebblo::shell
