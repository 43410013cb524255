#include "shell/network_watch.hpp"

#include <glib-unix.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/child_processes.hpp"

namespace pebblo::shell {

namespace {

// The command name as the system shows it, cut to 15 bytes.
constexpr std::string_view kNetworkProcessName = "WebKitNetworkPr";
// The first process starts with the first page, the next one when WebKit is asked for data:
// looked for this often, for at most this long, and only while none is watched.
constexpr guint kLookIntervalMs = 20;
constexpr int kMostLooks = 1500;

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

NetworkProcessWatch::NetworkProcessWatch(WebKitWebsiteDataManager* manager, std::function<void(bool)> back)
    : m_manager(manager), m_back(std::move(back)) {
  look_for_process();
}

NetworkProcessWatch::~NetworkProcessWatch() {
  stop_looking();
  if (m_end_source) g_source_remove(m_end_source);
  if (m_pidfd >= 0) close(m_pidfd);
}

void NetworkProcessWatch::stop_looking() {
  if (m_look_source) g_source_remove(m_look_source);
  m_look_source = 0;
}

void NetworkProcessWatch::look_for_process() {
  m_looks = 0;
  stop_looking();
  m_look_source = g_timeout_add(
      kLookIntervalMs,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<NetworkProcessWatch*>(data);
        for (pid_t pid : running_children(kNetworkProcessName)) {
          if (pid == self->m_pid && self->m_after_end) continue;
          if (!self->watch(pid)) continue;
          self->m_look_source = 0;
          const bool asked = std::exchange(self->m_asked, false);
          if (std::exchange(self->m_after_end, false) && self->m_back) self->m_back(asked);
          return G_SOURCE_REMOVE;
        }
        if (++self->m_looks < kMostLooks) return G_SOURCE_CONTINUE;
        self->m_look_source = 0;
        return G_SOURCE_REMOVE;
      },
      this);
}

bool NetworkProcessWatch::watch(pid_t pid) {
  const int fd = open_pidfd(pid);
  if (fd < 0) return false;
  m_pid = pid;
  m_pidfd = fd;
  // A pidfd turns readable when its process has ended; reaping is left to WebKit.
  m_end_source = g_unix_fd_add(
      fd, G_IO_IN,
      +[](gint, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<NetworkProcessWatch*>(data);
        self->m_end_source = 0;
        self->ended();
        return G_SOURCE_REMOVE;
      },
      this);
  return true;
}

void NetworkProcessWatch::restart() {
  // Only a watched process: one still looked for is the next one, which reads from disk anyway.
  if (m_pidfd < 0) return;
#ifdef SYS_pidfd_send_signal
  // Through the pidfd, so that a pid taken over by another process is never hit.
  m_asked = syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0) == 0;
#endif
}

void NetworkProcessWatch::ended() {
  close(m_pidfd);
  m_pidfd = -1;
  m_after_end = true;
  // Asking for data has WebKit start the next network process now, not at the next page's need.
  webkit_website_data_manager_fetch(
      m_manager, WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr,
      +[](GObject* manager, GAsyncResult* result, gpointer) {
        GList* found = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
        g_list_free_full(found, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
      },
      nullptr);
  look_for_process();
}

}  // namespace pebblo::shell
