#pragma once
// The pieces of run_app that tests drive with their own context builder.
#include <functional>
#include <optional>

#include "main/app_context.hpp"
#include "main/shell_backend.hpp"

namespace pebblo {

inline constexpr int kContextFailedExitCode = 101;

// Builds the context on a thread with an 8 MiB stack and waits for it. A thread that cannot
// start aborts the process; a failing build writes one line to stderr and gives none.
std::optional<AppContext> build_context_on_thread(const std::function<AppContext()>& build);

int run_app_with(ShellBackend& backend, const std::function<AppContext()>& build);

}  // namespace pebblo
