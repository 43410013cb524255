#pragma once
// WebKit's network process holds web storage and writes it to disk a little after each change.
// When it ends unasked (killed, crashed), WebKit starts another one, which reads storage from
// disk: the pages' last writes are missing there, and WebKit says nothing to the program or
// the pages. This watch learns of the end from the process itself (a pidfd, no polling while
// it runs), has the next one started and reports once it runs.
#include <sys/types.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace pebblo::shell {

class NetworkProcessWatch {
 public:
  // `back` runs on the main thread after a network process ended and the next one runs; it is
  // told whether the end was asked for by `restart`.
  NetworkProcessWatch(WebKitWebsiteDataManager* manager, std::function<void(bool asked)> back);
  ~NetworkProcessWatch();
  NetworkProcessWatch(const NetworkProcessWatch&) = delete;
  NetworkProcessWatch& operator=(const NetworkProcessWatch&) = delete;
  // Ends the watched process so that the next one reads storage from disk. A process that
  // opened storage while the data folder refused writes holds it open that way for good.
  void restart();

 private:
  void look_for_process();
  bool watch(pid_t pid);
  void ended();
  void stop_looking();

  WebKitWebsiteDataManager* m_manager;
  std::function<void(bool)> m_back;
  pid_t m_pid = 0;      // the process watched, or the one that ended while the next is looked for
  int m_pidfd = -1;
  guint m_end_source = 0;
  guint m_look_source = 0;
  int m_looks = 0;
  bool m_after_end = false;
  bool m_asked = false;
};

}  // namespace pebblo::shell
