// Process entry: the GTK 3 + WebKitGTK backend runs the program.
#include "main/app.hpp"
#include "platform/http/http.hpp"
#include "shell/gtk_shell.hpp"

int main(int argc, char** argv) {
  // libcurl's global set-up is not thread-safe: do it before any task thread exists.
  pebblo::http::init_once();
  pebblo::shell::GtkShell shell(argc, argv);
  return pebblo::run_app(shell);
}
