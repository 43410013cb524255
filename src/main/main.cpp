// Process entry: the GTK 3 + WebKitGTK backend runs the program.
#include "main/app.hpp"
#include "shell/gtk_shell.hpp"

int main(int argc, char** argv) {
  pebblo::shell::GtkShell shell(argc, argv);
  return pebblo::run_app(shell);
}
