#pragma once
// Start-up and the hooks the shell calls. The process entry builds a ShellBackend and
// returns `run_app(backend)`.
#include <string>
#include <vector>

#include "main/dispatch.hpp"
#include "main/shell_backend.hpp"
#include "main/windows.hpp"
#include "platform/result.hpp"

namespace pebblo {

// Registers the facilities and hooks, builds the application context on its own thread,
// then runs the shell's event loop. Returns the exit code for the process entry to return:
// the event loop's own code, or 101 when the application context failed during creation.
int run_app(ShellBackend& backend);

// The setup hook: the first visible window, the tray and the global shortcuts.
result<void> setup_app(ShellBackend& backend);

// The single-instance callback; the new instance's command line and folder go unread.
void handle_second_launch(Platform& platform, std::vector<std::string> argv, std::string cwd);

}  // namespace pebblo
