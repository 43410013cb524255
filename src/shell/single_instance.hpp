#pragma once
// One running instance per user: GApplication on the session bus, and, when there is no
// usable bus, a lock file with a Unix socket beside it. A second start hands its command
// line to the running instance and ends with exit code 0.
#include <gtk/gtk.h>

#include <string>

#include "shell/glib_handle.hpp"

namespace pebblo::shell {

class GtkShell;

class SingleInstance {
 public:
  SingleInstance(GtkShell& shell, std::string id);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Runs the event loop in the primary instance; forwards and returns 0 in a second one.
  int run(int argc, char** argv);

 private:
  static gint on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer data);
  static gboolean on_incoming(GSocketService* service, GSocketConnection* connection, GObject* source, gpointer data);
  int run_without_display(int argc, char** argv);
  // The fallback without a bus. True when this process is the primary.
  bool claim_lock();
  void forward(int argc, char** argv);
  void listen();

  GtkShell& m_shell;
  std::string m_id;
  gobject_ptr<GtkApplication> m_app;
  std::string m_lock_path, m_socket_path;
  int m_lock_fd = -1;
  gobject_ptr<GSocketService> m_service;
  bool m_is_held = false;
};

}  // namespace pebblo::shell
