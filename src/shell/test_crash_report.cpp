#ifdef PEBBLO_TEST_BUILD
// Test builds only: a crash writes its signal and a backtrace to standard error before the
// default action runs, so a suite that loses the program says where it went.
#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "shell/test_control.hpp"

namespace pebblo::shell {
namespace {

void write_text(const char* text) {
  // Only async-signal-safe calls from here on.
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void on_fatal_signal(int number) {
  write_text("pebblo: fatal signal ");
  write_text(sigabbrev_np(number) ? sigabbrev_np(number) : "?");
  write_text(", backtrace:\n");
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  // JavaScriptCore installs its own handler later and passes on to this one, so the default
  // action is put back for the whole process; the signal raised again (or the fault met again)
  // once this returns ends the process as it would have, with its status and core.
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  raise(number);
}

}  // namespace

void report_fatal_signals() {
  // backtrace() loads libgcc on its first call, which is not safe inside the handler.
  void* warm_up[1];
  backtrace(warm_up, 1);
  struct sigaction action{};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  // SIGTRAP is how WebKit's release assertions and GLib's g_error() end the program, and SIGABRT
  // how the C++ runtime and g_assert() do; the line they may print says what, the backtrace where.
  for (int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT}) sigaction(number, &action, nullptr);
}

}  // namespace pebblo::shell
#endif
