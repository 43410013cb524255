// Test builds only: $PEBBLO_TEST_WEB_PROCESS_ENDS=N makes each of the first N web processes
// end as soon as the pet's page in it has started to load, as one whose graphics driver fails
// at start does. "always" ends every one. Each end of the pet's process is written to standard
// error with the time, for the tests that measure the pauses between rebuilds.
#ifdef PEBBLO_TEST_BUILD
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/child_processes.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/test_control.hpp"

namespace pebblo::shell {
namespace {

int ends_asked() {
  static const int asked = [] {
    const char* value = g_getenv("PEBBLO_TEST_WEB_PROCESS_ENDS");
    if (!value) return 0;
    if (std::string_view(value) == "always") return std::numeric_limits<int>::max();
    return std::atoi(value);
  }();
  return asked;
}

// The pet's page loads once in each process; every other page shares that process.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static int ended = 0;
  if (event != WEBKIT_LOAD_COMMITTED || ended >= ends_asked()) return;
  ++ended;
  for (pid_t pid : running_children("WebKitWebProces")) kill(pid, SIGKILL);
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
  std::fprintf(stderr, "test control: the pet's web process ended, at %.3f s\n",
               static_cast<double>(g_get_monotonic_time()) / 1e6);
}

}  // namespace

void end_web_process_at_load(ShellWindow& w) {
  if (ends_asked() == 0 || w.spec.label != "pet") return;
  connect_signal(w.view, "load-changed", on_load_changed, nullptr);
  connect_signal(w.view, "web-process-terminated", on_terminated, nullptr);
}

}  // namespace pebblo::shell
#endif
