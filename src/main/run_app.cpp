/*
 * Registers the shell's facilities, builds the application context on a thread of its own, then
 * gives the calling thread to the event loop. The hooks handed to the backend hold references to
 * the platform and to locals of the start-up function, so they must not be called once the
 * backend's run has returned. A context that cannot be built ends the start-up with an exit code,
 * while a thread that cannot be created aborts the process.
 */
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "main/app.hpp"
#include "main/app_startup.hpp"

namespace pebblo {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Shared by two threads without a lock: the new thread fills it in, and the starter reads it only
// after the join.
struct ContextJob {
  std::function<AppContext()> build;
  std::optional<AppContext> context;
  std::string failure;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  // An exception leaving a thread's start function would end the process, so its text travels back
  // in the job.
  try {
    job->context = job->build();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

[[noreturn]] void cannot_start_thread() {
  std::fputs("unable to create thread with 8MiB stack\n", stderr);
  std::abort();
}

// The failure text goes on one line whatever the exception said.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

std::optional<AppContext> build_context_on_thread(const std::function<AppContext()>& build) {
  // The context is built with a generous stack of its own, whatever the main thread got.
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) cannot_start_thread();
  if (pthread_attr_setstacksize(&attr, kContextStack) != 0) cannot_start_thread();
  ContextJob job{build, std::nullopt, {}};
  pthread_t thread;
  const int started = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (started != 0) cannot_start_thread();
  // The job lives in this stack frame, so nothing may return between a successful create and this
  // join.
  pthread_join(thread, nullptr);
  if (!job.context)
    std::cerr << "error while running the application: the application context failed during creation: "
              << one_line(job.failure) << "\n"
              << std::flush;
  return std::move(job.context);
}

int run_app_with(ShellBackend& backend, const std::function<AppContext()>& build) {
  Platform& platform = backend.platform();
  backend.register_single_instance([&platform](std::vector<std::string> argv, std::string cwd) {
    handle_second_launch(platform, std::move(argv), std::move(cwd));
  });
  backend.register_key_value_store();
  backend.register_notifications();
  backend.register_global_shortcuts();
  backend.register_autostart({"--hidden"});  // written into the login entry; nothing reads it
  backend.set_window_event_hook(
      [&platform](std::string_view label, WindowEvent event) { return handle_window_event(platform, label, event); });

  auto app = build_context_on_thread(build);
  if (!app) return kContextFailedExitCode;

  // Both live until the event loop ends, which is when the process ends.
  Context ctx{platform, *app};
  // Set only now because the hook needs the finished context.
  backend.set_command_hook([&ctx](CommandCall&& call) { return handle_call(ctx, std::move(call)); });
  backend.set_setup_hook([&backend] { return setup_app(backend); });
  return backend.run(*app);
}

int run_app(ShellBackend& backend) { return run_app_with(backend, build_app_context); }

}  // namespace pebblo
