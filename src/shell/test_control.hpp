#pragma once
// Test builds only: a Unix-domain socket named by $PEBBLO_TEST_CONTROL through which the
// end-to-end suites evaluate scripts in pages, read the windows and the pages' console, and
// quit the program. Line-delimited JSON, one reply line per request, matched by id.
#ifdef PEBBLO_TEST_BUILD
#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"
#include "shell/glib_handle.hpp"

namespace pebblo::shell {

class GtkShell;
struct ShellWindow;

// Makes a crash write its signal and a backtrace to standard error.
void report_fatal_signals();

// Ends the view's web process when a page starts to load, as often as the environment asks.
void end_web_process_at_load(ShellWindow& w);

class TestControl {
 public:
  // None when the variable is unset or the socket cannot be made (reported on stderr).
  static std::unique_ptr<TestControl> from_environment(GtkShell& shell);
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // Answers the pings that waited for the setup hook.
  void setup_done();
  // Adds the console capture to a window's pages.
  void attach(ShellWindow& w);
  // Lets the tests answer the view's file chooser and its script dialogs.
  void attach_view(ShellWindow& w);

  class Client;

 private:
  TestControl(GtkShell& shell, std::string path);
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data);
  void handle_request(const std::shared_ptr<Client>& client, const std::string& line);
  void drop(const std::shared_ptr<Client>& client);
  json windows() const;
  // The dialog ops ("answer_save_dialog", …); none for any other op.
  std::optional<result<json>> dialog_request(const std::string& op, const json& request);
  void evaluate(const std::shared_ptr<Client>& client, json id, const std::string& label, const std::string& script);

  struct ConsoleLine {
    std::string window, level, text;
  };
  friend void record_console(TestControl& control, const ShellWindow& w, const std::string& message);
  friend struct DialogAnswers;

  // Answers a test has given: each of the first two for the next dialog only, the last for
  // every question until withdrawn. Unset, dialogs behave as in the product.
  std::optional<std::optional<std::string>> m_next_save;
  std::optional<std::optional<std::vector<std::string>>> m_next_files;
  std::optional<bool> m_question_answer;
  json m_questions = json::array();

  GtkShell& m_shell;
  std::string m_path;
  gobject_ptr<GSocketService> m_service;
  std::vector<std::shared_ptr<Client>> m_clients;
  std::vector<std::pair<std::weak_ptr<Client>, json>> m_waiting_pings;
  std::vector<ConsoleLine> m_console;
};

}  // namespace pebblo::shell
#endif
