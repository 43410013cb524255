// Process entry: the GTK 3 + WebKitGTK backend runs the program.
#include "main/app.hpp"
#include "platform/http/http.hpp"
#include "platform/process.hpp"
#include "shell/gtk_shell.hpp"

int main(int argc, char** argv) {
  // What the program writes holds the user's chats, memories and settings, and so does what
  // WebKit writes for it (web storage, its journals, the HSTS list); WebKit's processes take
  // the mask from this one when they start.
  pebblo::keep_created_files_private();
  // libcurl's global set-up is not thread-safe: do it before any task thread exists.
  pebblo::http::init_once();
  pebblo::shell::GtkShell shell(argc, argv);
  return pebblo::run_app(shell);
}
